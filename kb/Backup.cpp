/*
 * Keeps time-stamped copies of the local SQLite knowledge base in a backup folder beside it,
 * checks such files and restores one. Every copy goes through copyKnowledgeBase, which builds it
 * with SQLite's backup under a ".part" name and gives it the target's name only after it was
 * checked and synced. backupFile names each copy by time and reason and removes older copies of
 * the same reason. listBackups and dailyBackupDue read those names back, newest first.
 * restoreKnowledgeBase checks the backup fully and sets the current knowledge base aside before
 * overwriting it.
 */
#include "kb/Backup.h"

#include "base/Sqlite.h"
#include "kb/KnowledgeBase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace sabeli {

namespace {

// The knowledge base may be busy with a robot's write for a moment.
constexpr int kBusyWaitMs = 10000;

// The name written into backup file names and matched by listBackups; a value outside the enum
// falls back to "daily".
const char *reasonName(BackupReason reason) {
    switch (reason) {
    case BackupReason::Daily: return "daily";
    case BackupReason::Import: return "import";
    case BackupReason::Upgrade: return "upgrade";
    case BackupReason::Schema: return "schema";
    case BackupReason::Manual: return "manual";
    }
    return "daily";
}

// Paths in the file system's own encoding, for the POSIX calls and SQLite's open.
QByteArray fileName(const QString &path) { return QFile::encodeName(path); }

// Forces the file's bytes to the disk, so that a rename after it never
// names a file whose content is still only in memory.
bool syncFile(const QString &path) {
    const int fd = ::open(fileName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Syncs the folder itself so that a rename made in it is on the disk too; failures are ignored,
// since the copy is already complete.
void syncFolder(const QString &folder) {
    const int fd = ::open(fileName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Moves a file with whatever SQLite keeps beside it.
bool moveWithJournals(const QString &from, const QString &to) {
    if (::rename(fileName(from).constData(), fileName(to).constData()) != 0)
        return false;
    // The side files move on a best-effort basis: a failed rename of one does not undo the move or
    // change the result.
    for (const char *suffix : {"-journal", "-wal", "-shm"}) {
        const QString side = from + QLatin1String(suffix);
        if (QFileInfo::exists(side))
            ::rename(fileName(side).constData(), fileName(to + QLatin1String(suffix)).constData());
    }
    return true;
}

// Always 19 characters, and its text order is its time order, so names sort by age; dailyBackupDue
// reads these 19 characters back after the 5 of "data-".
QString stamp(const QDateTime &now) { return now.toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")); }

// Refuses a missing path up front with an error naming it; the busy timeout lets a statement wait
// up to kBusyWaitMs for a robot's lock instead of failing at once.
bool openExisting(SqliteDatabase &db, const QString &path, int flags, QString &error) {
    if (!QFileInfo(path).isFile()) {
        error = QStringLiteral("%1 不存在").arg(QDir::toNativeSeparators(path));
        return false;
    }
    if (!db.open(fileName(path), flags)) {
        error = db.errorMessage();
        return false;
    }
    db.setBusyTimeout(kBusyWaitMs);
    return true;
}

} // namespace

QString backupFolderOf(const QString &home) { return QDir(home).filePath(QStringLiteral("backup")); }

bool checkKnowledgeBaseFile(const QString &path, CheckDepth depth, QString &error) {
    // SQLite takes an empty file for an empty database.
    if (QFileInfo(path).isFile() && QFileInfo(path).size() == 0) {
        error = QStringLiteral("文件是空的（0 字节）");
        return false;
    }
    SqliteDatabase db;
    if (!openExisting(db, path, SqliteDatabase::ReadOnly, error))
        return false;
    // Full runs integrity_check, Quick the faster quick_check; the first row is "ok" when nothing
    // was found, otherwise the first problem, which becomes the error.
    SqliteStatement check = db.prepare(depth == CheckDepth::Full ? "PRAGMA integrity_check" : "PRAGMA quick_check");
    if (!check || check.step() != SqliteStatement::Step::Row) {
        error = db.errorMessage();
        return false;
    }
    const QString verdict = check.columnText(0);
    if (verdict != QLatin1String("ok")) {
        error = verdict;
        return false;
    }
    check.finalize();
    // The records' table; a knowledge base from before topics has no other.
    SqliteStatement count = db.prepare("SELECT count(*) FROM t_qa");
    // Preparing fails when t_qa does not exist, so a sound SQLite file that holds no knowledge
    // base is refused too.
    if (!count || count.step() != SqliteStatement::Step::Row) {
        error = db.errorMessage();
        return false;
    }
    return true;
}

bool copyKnowledgeBase(const QString &source, const QString &target, QString &error) {
    SqliteDatabase from;
    if (!openExisting(from, source, SqliteDatabase::ReadOnly, error))
        return false;
    // The copy is built under the target's name plus ".part" and renamed only after it was closed,
    // checked and synced, so an interruption never leaves a half copy under the target name; a
    // leftover part is removed first.
    const QString part = target + QStringLiteral(".part");
    QFile::remove(part);
    bool ok;
    {
        // This block closes the destination connection before the file is checked and renamed.
        SqliteDatabase to;
        ok = to.open(fileName(part), SqliteDatabase::ReadWrite | SqliteDatabase::Create);
        if (!ok)
            error = to.errorMessage();
        // The backup runs only when the open worked, so the open's error is kept.
        ok = ok && from.backupTo(to, &error);
        // The copy takes the source's write-ahead logging; a copy is one
        // file on its own, read by connections that cannot clean up after it.
        if (ok && !to.exec("PRAGMA journal_mode=DELETE", &error))
            ok = false;
        if (!to.close() && ok) {
            ok = false;
            error = QStringLiteral("cannot close %1").arg(part);
        }
    }
    from.close();
    ok = ok && checkKnowledgeBaseFile(part, CheckDepth::Quick, error);
    if (ok && !syncFile(part)) {
        ok = false;
        error = QStringLiteral("cannot write %1 to the disk").arg(part);
    }
    if (ok && ::rename(fileName(part).constData(), fileName(target).constData()) != 0) {
        ok = false;
        error = QStringLiteral("cannot rename %1").arg(part);
    }
    // On any failure the partial file and whatever SQLite kept beside it are removed; the target,
    // if it existed, is untouched.
    if (!ok) {
        for (const char *suffix : {"", "-journal", "-wal", "-shm"})
            QFile::remove(part + QLatin1String(suffix));
        return false;
    }
    syncFolder(QFileInfo(target).absolutePath());
    return true;
}

QStringList listBackups(const QString &home, BackupReason reason) {
    const QDir folder(backupFolderOf(home));
    const QString pattern = QStringLiteral("data-*-%1.db").arg(QLatin1String(reasonName(reason)));
    // Newest first: the time stamp in each name sorts in time order, and the list is reversed.
    QStringList names = folder.entryList({pattern}, QDir::Files, QDir::Name | QDir::Reversed);
    QStringList paths;
    for (const QString &name : names)
        paths << folder.filePath(name);
    return paths;
}

namespace {

// A copy of the knowledge base at `source` in the backup folder beside it.
bool backupFile(const QString &source, BackupReason reason, const QDateTime &now, QString &made, QString &error) {
    made.clear();
    // A knowledge base not yet created needs no backup: success, with `made` left empty.
    if (!QFileInfo::exists(source))
        return true;
    const QString folder = backupFolderOf(QFileInfo(source).absolutePath());
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("cannot create %1").arg(folder);
        return false;
    }
    // What an interrupted copy left behind is of no use.
    const QDir dir(folder);
    for (const QString &stale : dir.entryList({QStringLiteral("*.part"), QStringLiteral("*.part-*")}, QDir::Files))
        QFile::remove(dir.filePath(stale));
    const QString target = dir.filePath(QStringLiteral("data-%1-%2.db").arg(stamp(now), QLatin1String(reasonName(reason))));
    if (!copyKnowledgeBase(source, target, error))
        return false;
    made = target;
    const QStringList kept = listBackups(QFileInfo(source).absolutePath(), reason);
    // `kept` is newest first and includes the copy just made, so with two files more than
    // kKeptBackups the last two, the oldest, are removed; copies of other reasons are never
    // touched.
    for (qsizetype i = kKeptBackups; i < kept.size(); ++i)
        QFile::remove(kept[i]);
    return true;
}

} // namespace

bool backupKnowledgeBase(const QString &home, BackupReason reason, const QDateTime &now, QString &made,
                         QString &error) {
    return backupFile(localDatabasePath(home), reason, now, made, error);
}

bool dailyBackupDue(const QString &home, const QDateTime &now) {
    const QStringList daily = listBackups(home, BackupReason::Daily);
    if (daily.isEmpty())
        return true;
    // The time the copy was made is in its name; the file's own time may
    // have been changed by whoever copied it.
    QDateTime newest = QDateTime::fromString(QFileInfo(daily.first()).fileName().mid(5, 19),
                                             QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    // For a name "data-" + stamp + "-daily.db", mid(5, 19) is exactly the stamp; a renamed file
    // whose name does not parse falls back to its modification time.
    if (!newest.isValid())
        newest = QFileInfo(daily.first()).lastModified();
    // Due after kDailyBackupSeconds, or when the newest copy lies more than a minute in the
    // future, as after the clock was set back; otherwise no daily copy would be made until the
    // clock caught up.
    return newest.secsTo(now) >= kDailyBackupSeconds || newest > now.addSecs(60);
}

bool restoreKnowledgeBase(const QString &home, const QString &backup, const QDateTime &now, QString &aside,
                          QString &error) {
    aside.clear();
    QString why;
    // A full check, so a damaged backup is refused before anything is touched.
    if (!checkKnowledgeBaseFile(backup, CheckDepth::Full, why)) {
        error = QStringLiteral("备份 %1 不完整或已损坏，没有恢复：%2").arg(QDir::toNativeSeparators(backup), why);
        return false;
    }
    const QString current = localDatabasePath(home);
    // A current file that does not exist has an empty canonical path and never matches.
    if (QFileInfo(current).canonicalFilePath() == QFileInfo(backup).canonicalFilePath()) {
        error = QStringLiteral("%1 就是现在的知识库").arg(QDir::toNativeSeparators(backup));
        return false;
    }
    const QString keep = current + QStringLiteral(".before-restore-") + stamp(now);
    bool replaceInPlace = false;
    if (QFileInfo::exists(current)) {
        QString damage;
        // A healthy current knowledge base is copied aside and then overwritten in place; a
        // damaged one is moved aside with its journals, and the backup is copied to its path as a
        // new file.
        if (checkKnowledgeBaseFile(current, CheckDepth::Quick, damage)) {
            if (!copyKnowledgeBase(current, keep, error)) {
                error = QStringLiteral("没有恢复：现在的知识库无法先保存到 %1：%2").arg(keep, error);
                return false;
            }
            replaceInPlace = true;
        } else if (!moveWithJournals(current, keep)) {
            error = QStringLiteral("没有恢复：损坏的知识库无法移到 %1").arg(keep);
            return false;
        }
        aside = keep;
    }
    // Also reached when no current knowledge base existed; `aside` stays empty then.
    if (!replaceInPlace)
        return copyKnowledgeBase(backup, current, error);
    // Written into the knowledge base itself, in one transaction of SQLite's,
    // so that a robot using it meanwhile sees either the old records or the
    // restored ones, and an interruption leaves the old ones.
    SqliteDatabase from;
    SqliteDatabase to;
    if (!openExisting(from, backup, SqliteDatabase::ReadOnly, error) ||
        !openExisting(to, current, SqliteDatabase::ReadWrite, error))
        return false;
    if (!from.backupTo(to, &error)) {
        error = QStringLiteral("没有恢复：%1（原来的知识库保存在 %2）").arg(error, keep);
        return false;
    }
    return true;
}

bool legacyUpgradePending(const QString &path) {
    SqliteDatabase db;
    QString error;
    if (!openExisting(db, path, SqliteDatabase::ReadOnly, error))
        return false;
    // No row means no t_topic table: a knowledge base from before topics. A file that cannot be
    // opened counts as not pending.
    SqliteStatement topics = db.prepare("SELECT 1 FROM sqlite_master WHERE lower(name) = 't_topic'");
    return topics && topics.step() == SqliteStatement::Step::Done;
}

QString backupBeforeStep(const KnowledgeBase &kb, BackupReason reason, const QDateTime &now, bool *failed) {
    if (failed)
        *failed = false;
    // Only a local SQLite knowledge base is copied; anything else gives an empty message and no
    // failure.
    if (!kb.isOpen() || kb.dialect() != Dialect::SQLite)
        return QString();
    QString made;
    QString error;
    // The returned text is a message for the user, naming either the copy's path or the error.
    if (!backupFile(kb.store(), reason, now, made, error)) {
        if (failed)
            *failed = true;
        return QStringLiteral("知识库没有备份成功：%1").arg(error);
    }
    return QStringLiteral("知识库已备份到 %1").arg(QDir::toNativeSeparators(made));
}

bool schemaStepsPending(const QString &path) {
    SqliteDatabase db;
    QString error;
    if (!openExisting(db, path, SqliteDatabase::ReadOnly, error))
        return false;
    bool hasRtf = false;
    {
        // The block ends this statement before the next query; column 1 of table_info is the
        // column's name, compared without case.
        SqliteStatement columns = db.prepare("PRAGMA table_info(t_qa)");
        while (columns && columns.step() == SqliteStatement::Step::Row)
            hasRtf = hasRtf || columns.columnText(1).compare(QLatin1String("rtf"), Qt::CaseInsensitive) == 0;
    }
    bool hasTopics = false;
    bool hasTopicKey = false;
    SqliteStatement objects = db.prepare("SELECT type, name FROM sqlite_master");
    while (objects && objects.step() == SqliteStatement::Step::Row) {
        const QString name = objects.columnText(1);
        hasTopics = hasTopics || name.compare(QLatin1String("t_topic"), Qt::CaseInsensitive) == 0;
        hasTopicKey = hasTopicKey || name.compare(QLatin1String("PK_id"), Qt::CaseInsensitive) == 0;
    }
    // Pending when t_qa lacks its rtf column, or when t_topic exists without an object named
    // PK_id; a file that cannot be opened is not pending.
    return !hasRtf || (hasTopics && !hasTopicKey);
}

} // namespace sabeli
