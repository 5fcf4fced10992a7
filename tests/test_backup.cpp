// Copies of the local knowledge base: whole copies, the newest kept per
// reason, restores that refuse a damaged copy and keep the current file, and
// when the start-up's steps are preceded by a copy.
#include "KbSupport.h"
#include "TestSupport.h"
#include "testing/RecordingSinks.h"

#include "answer/AnswerCore.h"
#include "kb/Backup.h"
#include "kb/KnowledgeBase.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

#include <gtest/gtest.h>

using namespace sabeli;
using testsupport::TempHome;

namespace {

// A fixed moment shifted by addDays and addSecs, so each copy's time and the order of the copies
// are known in advance.
const QDateTime kMonday(QDate(2026, 12, 14), QTime(9, 0));

// SHA-256 of the whole file; a file that cannot be opened gives an empty array, so two such files
// compare equal.
QByteArray digestOf(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Counts t_qa rows through a connection that closes on return; a file that will not open gives -1,
// which fails any expected count.
int recordCount(const QString &path) {
    KnowledgeBase kb;
    if (!kb.openLocal(path))
        return -1;
    return kb.query(QStringLiteral("SELECT * FROM t_qa")).count();
}

struct KbBackup : ::testing::Test {
    TempHome home;
    QString db() const { return localDatabasePath(home.path()); }

    // A knowledge base of `records` records with answers long enough to fill
    // many pages, so that a cut or an overwritten page hits records.
    void fill(int records) {
        // Adds to whatever is already there: fill(1) after fill(50) leaves 51 records.
        KnowledgeBase kb;
        ASSERT_TRUE(kb.openLocal(db()));
        kb.beginBatch();
        // Each answer repeats one character chosen by i % 50, so records 1 and 51 share it. An
        // ASSERT here only leaves fill; the test goes on, already failed.
        for (int i = 0; i < records; ++i)
            ASSERT_TRUE(kb.insertQuestion(QStringLiteral("问题%1").arg(i), QString(300, QChar(0x7B54 + i % 50)), 1, 0,
                                          QString()));
        ASSERT_TRUE(kb.endBatch());
    }
    QString backup(BackupReason reason, const QDateTime &when) {
        QString made, error;
        EXPECT_TRUE(backupKnowledgeBase(home.path(), reason, when, made, error)) << error.toStdString();
        return made;
    }
};

TEST_F(KbBackup, CopiesAreWholeAndEachReasonKeepsItsNewestSeven) {
    fill(50);
    QStringList daily;
    // Prepending keeps the list newest first, the order listBackups returns. So mid(0,
    // kKeptBackups) are the copies kept, and last() is the oldest, which must be gone.
    for (int day = 0; day < 9; ++day)
        daily.prepend(backup(BackupReason::Daily, kMonday.addDays(day)));
    // Both imports are older than eight of the daily copies yet both stay, so keeping is counted
    // within each reason.
    const QString import1 = backup(BackupReason::Import, kMonday.addSecs(60));
    const QString import2 = backup(BackupReason::Import, kMonday.addSecs(120));

    EXPECT_EQ(listBackups(home.path(), BackupReason::Daily), daily.mid(0, kKeptBackups));
    EXPECT_FALSE(QFileInfo::exists(daily.last()));
    EXPECT_EQ(listBackups(home.path(), BackupReason::Import), (QStringList{import2, import1}));
    for (const QString &copy : listBackups(home.path(), BackupReason::Daily) + QStringList{import1}) {
        QString error;
        EXPECT_TRUE(checkKnowledgeBaseFile(copy, CheckDepth::Full, error)) << error.toStdString();
        EXPECT_EQ(recordCount(copy), 50) << copy.toStdString();
    }
    // Nothing half-made is left beside them.
    EXPECT_EQ(QDir(backupFolderOf(home.path())).entryList({QStringLiteral("*.part*")}, QDir::Files).join(' ').toStdString(),
              "");
}

TEST_F(KbBackup, WithoutAKnowledgeBaseThereIsNothingToCopy) {
    // made starts non-empty to show that the call clears it. With no knowledge base the call still
    // succeeds, and a daily copy is due.
    QString made = QStringLiteral("x"), error;
    EXPECT_TRUE(backupKnowledgeBase(home.path(), BackupReason::Daily, kMonday, made, error));
    EXPECT_TRUE(made.isEmpty());
    EXPECT_TRUE(dailyBackupDue(home.path(), kMonday));
}

TEST_F(KbBackup, TheDailyCopyIsDueOnceTheNewestIsADayOld) {
    fill(1);
    const QDateTime now = QDateTime::currentDateTime();
    const QString made = backup(BackupReason::Daily, now);
    // An hour after a daily copy, none is due; one second past kDailyBackupSeconds, one is.
    EXPECT_FALSE(dailyBackupDue(home.path(), now.addSecs(3600)));
    EXPECT_TRUE(dailyBackupDue(home.path(), now.addSecs(kDailyBackupSeconds + 1)));
    // A copy of another reason does not stand in for the daily one.
    fill(1);
    // With the daily copy gone, only an import copy remains, and a daily copy is due at that very
    // moment.
    QFile::remove(made);
    backup(BackupReason::Import, now);
    EXPECT_TRUE(dailyBackupDue(home.path(), now));
}

struct Damage {
    const char *name;
    std::function<void(const QString &file)> apply;
};

TEST_F(KbBackup, ARestoreOfADamagedCopyIsRefusedAndChangesNothing) {
    // 400 records make the file big enough that halving it or overwriting spots hits record data.
    // fill(1) then makes the live file differ from the copy, so any restore would change its
    // digest.
    fill(400);
    const QString good = backup(BackupReason::Manual, kMonday);
    fill(1);
    const QByteArray before = digestOf(db());
    const QList<Damage> damages = {
        {"cut in half",
         [](const QString &f) {
             QFile file(f);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             ASSERT_TRUE(file.resize(file.size() / 2));
         }},
        {"pages overwritten",
         [](const QString &f) {
             QFile file(f);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             // From byte 12288 on, every 28672 bytes, 512 bytes are overwritten; the file's size
             // and its first 12288 bytes stay as they were.
             for (qint64 at = 4096 * 3; at < file.size(); at += 4096 * 7) {
                 file.seek(at);
                 file.write(QByteArray(512, '\x5a'));
             }
         }},
        {"empty", [](const QString &f) { testsupport::writeAll(f, QByteArray()); }},
        {"not a database", [](const QString &f) { testsupport::writeAll(f, QByteArray(8192, 'x')); }},
        {"another database",
         [](const QString &f) {
             // A readable SQLite file without the knowledge base's tables, so a restore must check
             // what the file holds and not only whether it reads.
             QFile::remove(f);
             ASSERT_TRUE(testsupport::sqliteExec(f, QStringLiteral("CREATE TABLE other(x); INSERT INTO other VALUES(1);")));
         }},
    };
    for (const Damage &d : damages) {
        const QString copy = home.file(QStringLiteral("copy.db"));
        // Removed first because QFile::copy does not overwrite an existing file.
        QFile::remove(copy);
        ASSERT_TRUE(QFile::copy(good, copy));
        d.apply(copy);
        QString aside, error;
        // Each damage must fail with the phrase below, set nothing aside, keep the live digest and
        // leave no before-restore file.
        EXPECT_FALSE(restoreKnowledgeBase(home.path(), copy, kMonday, aside, error)) << d.name;
        EXPECT_TRUE(error.contains(QStringLiteral("没有恢复"))) << d.name << ": " << error.toStdString();
        EXPECT_TRUE(aside.isEmpty()) << d.name;
        EXPECT_EQ(digestOf(db()), before) << d.name;
        EXPECT_TRUE(QDir(home.path()).entryList({QStringLiteral("data.db.before-restore-*")}).isEmpty()) << d.name;
    }
}

TEST_F(KbBackup, ARestoreKeepsTheCurrentFileAsideAndBringsTheCopyBack) {
    fill(30);
    const QString copy = backup(BackupReason::Manual, kMonday);
    {
        KnowledgeBase kb;
        ASSERT_TRUE(kb.openLocal(db()));
        // The block closes this connection before the restore. Deleting ids above 10 leaves 10 of
        // the 30 records, the count the aside file must then hold.
        ASSERT_TRUE(kb.executeSql(QStringLiteral("DELETE FROM t_qa WHERE id > 10")));
    }
    // A robot holds the knowledge base open meanwhile and sees the records come back.
    KnowledgeBase robot;
    ASSERT_TRUE(robot.openLocal(db()));
    QString aside, error;
    ASSERT_TRUE(restoreKnowledgeBase(home.path(), copy, kMonday.addSecs(5), aside, error)) << error.toStdString();
    EXPECT_EQ(robot.query(QStringLiteral("SELECT * FROM t_qa")).count(), 30);
    EXPECT_EQ(recordCount(aside), 10);
    EXPECT_TRUE(aside.startsWith(db() + QStringLiteral(".before-restore-"))) << aside.toStdString();
}

TEST_F(KbBackup, ADamagedKnowledgeBaseIsMovedAsideWithItsJournalAndReplaced) {
    fill(30);
    const QString copy = backup(BackupReason::Manual, kMonday);
    // Even a live file of 10000 bytes of 'x' is replaced, and the aside file keeps those bytes
    // unchanged.
    testsupport::writeAll(db(), QByteArray(10000, 'x'));
    testsupport::writeAll(db() + QStringLiteral("-journal"), QByteArray("stale journal"));
    QString aside, error;
    ASSERT_TRUE(restoreKnowledgeBase(home.path(), copy, kMonday, aside, error)) << error.toStdString();
    EXPECT_EQ(recordCount(db()), 30);
    EXPECT_EQ(QFileInfo(aside).size(), 10000);
    // The journal moves with the damaged file, so none is left beside the restored one for SQLite
    // to take as its own.
    EXPECT_TRUE(QFileInfo::exists(aside + QStringLiteral("-journal")));
    EXPECT_FALSE(QFileInfo::exists(db() + QStringLiteral("-journal")));
}

TEST_F(KbBackup, StepsThatChangeTheLayoutAreKnownBeforeTheyRun) {
    struct Case {
        const char *name;
        QString sql;
        bool schema;
        bool upgrade;
    };
    // The current layout needs nothing. A t_qa without t_topic needs both steps. A t_topic whose
    // ID is not a primary key needs schema steps only.
    const QList<Case> cases = {
        {"current", QString(), false, false},
        {"before topics",
         QStringLiteral("CREATE TABLE t_qa (ID INTEGER PRIMARY KEY, QUESTION TEXT, ANSWER TEXT, TYPE TEXT);"), true, true},
        {"topics without their key",
         QStringLiteral("CREATE TABLE t_qa (ID INTEGER PRIMARY KEY, QUESTION TEXT, ANSWER TEXT, RTF TEXT);"
                        "CREATE TABLE t_topic (ID INTEGER, NAME TEXT, KEYWORD TEXT, PARENT INTEGER);"),
         true, false},
    };
    for (const Case &c : cases) {
        TempHome h;
        const QString file = localDatabasePath(h.path());
        if (c.sql.isEmpty()) {
            const Status made = createLocalDatabase(file);
            ASSERT_TRUE(made.ok()) << made.reason().toStdString();
        } else {
            ASSERT_TRUE(testsupport::sqliteExec(file, c.sql));
        }
        EXPECT_EQ(schemaStepsPending(file), c.schema) << c.name;
        EXPECT_EQ(legacyUpgradePending(file), c.upgrade) << c.name;
    }
}

// The robot's start-up copies a knowledge base before its schema steps
// change it, and only then.
TEST_F(KbBackup, TheStartUpCopiesBeforeASchemaStep) {
    // An old layout that still needs schema steps, as the check on the copy below shows; its one
    // record lets the copy's content be counted.
    ASSERT_TRUE(testsupport::sqliteExec(
        db(), QStringLiteral("CREATE TABLE t_qa (ID INTEGER PRIMARY KEY, QUESTION TEXT, ANSWER TEXT, PARENT INTEGER,"
                             " KU INTEGER);"
                             "CREATE TABLE t_topic (ID INTEGER, NAME TEXT, KEYWORD TEXT, PARENT INTEGER);"
                             "INSERT INTO t_qa VALUES (1, 'q', 'a', 1, 0);")));
    testsupport::RecordingLog r;
    {
        // The block destroys the core before the files are inspected; one RecordingLog serves as
        // both sinks.
        AnswerCore core;
        core.start(home.path(), QString(), StartupSteps::Everything, r, r);
    }
    const QStringList copies = listBackups(home.path(), BackupReason::Schema);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_FALSE(schemaStepsPending(db()));
    // The copy keeps the old layout and its record, so it was taken before the steps ran.
    EXPECT_TRUE(schemaStepsPending(copies.first()));
    EXPECT_EQ(recordCount(copies.first()), 1);
    // Steps already made are not made again, nor copied for.
    AnswerCore again;
    again.start(home.path(), QString(), StartupSteps::Everything, r, r);
    // A second start on the updated file adds no schema copy.
    EXPECT_EQ(listBackups(home.path(), BackupReason::Schema).size(), 1);
}

} // namespace
