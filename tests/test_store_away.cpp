// A knowledge base that cannot be written or read for a while, with the real
// programs: a full disk under an import and a rebuild, and data.db locked by
// another program while the robot starts and while it learns.
#include "ChatsimSupport.h"
#include "HeadlessRobot.h"
#include "TestSupport.h"

#include "answer/IndexBuilder.h"
#include "answer/IndexLayout.h"
#include "base/CodePage.h"
#include "base/IniFile.h"
#include "kb/Exchange.h"
#include "kb/KnowledgeBase.h"
#include "testing/RecordingSinks.h"
#include "text/WordDictionary.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QMap>
#include <QRegularExpression>
#include <QStorageInfo>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>

#include <sqlite3.h>
#include <sys/resource.h>

using namespace testsupport;

namespace {

const QString kShipping = QStringLiteral("全店满59元包邮");

// A home folder on a file system of its own that fills up: a small tmpfs
// where the test may mount one, else a limit on the size of every file the
// programs write (RLIMIT_FSIZE), which fails their writes the same way.
class SmallDisk {
public:
    // `spareBytes`: room left once a home with the sample is set up in it.
    explicit SmallDisk(qint64 spareBytes) {
        const RunResult init = runProgram(QStringLiteral("sabeli-admin"),
                                          {QStringLiteral("--home=") + m_plain.path(), QStringLiteral("init"),
                                           QStringLiteral("--sample")});
        if (init.exitCode != 0) {
            m_problem = QStringLiteral("init failed: ") + init.err;
            return;
        }
        const qint64 used = bytesIn(m_plain.path());
        const qint64 pages = (used + spareBytes) / 4096 + 64;
        QProcess mount;
        mount.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                              QStringLiteral("size=%1k").arg(pages * 4),
                                              QStringLiteral("tmpfs"), m_mountPoint.path()});
        m_mounted = mount.waitForFinished(10000) && mount.exitStatus() == QProcess::NormalExit &&
                    mount.exitCode() == 0;
        if (m_mounted) {
            m_home = m_mountPoint.path() + QLatin1Char('/');
            copyTree(m_plain.path(), m_home);
        } else {
            // Every file may grow by the spare room, no more.
            m_home = m_plain.path();
            m_fileLimit = QFileInfo(sabeli::localDatabasePath(m_home)).size() + spareBytes;
        }
    }
    ~SmallDisk() {
        if (m_mounted) {
            QProcess umount;
            umount.start(QStringLiteral("umount"), {m_mountPoint.path()});
            umount.waitForFinished(10000);
        }
    }

    const QString &problem() const { return m_problem; }
    bool mounted() const { return m_mounted; }
    const QString &home() const { return m_home; }

    // sabeli-admin on this home, its writes bounded as the disk is.
    RunResult admin(const QStringList &args) const {
        QProcess p;
        const qint64 limit = m_fileLimit;
        if (limit > 0)
            p.setChildProcessModifier([limit] {
                // The write fails with EFBIG instead of the signal killing it.
                ::signal(SIGXFSZ, SIG_IGN);
                const rlimit l{rlim_t(limit), rlim_t(limit)};
                ::setrlimit(RLIMIT_FSIZE, &l);
            });
        p.start(binPath(QStringLiteral("sabeli-admin")), QStringList{QStringLiteral("--home=") + m_home} + args);
        RunResult r;
        if (!p.waitForStarted(10000))
            return r;
        p.closeWriteChannel();
        p.waitForFinished(120000);
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    // Takes up all but `leftBytes` of the disk; on a limited home, no file
    // may grow beyond `leftBytes` from now on.
    void fill(qint64 leftBytes) {
        if (!m_mounted) {
            m_fileLimit = leftBytes;
            return;
        }
        const qint64 free = QStorageInfo(m_home).bytesAvailable();
        QFile filler(m_home + QStringLiteral("filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(64 * 1024, 'x');
        for (qint64 left = free - leftBytes; left > 0; left -= block.size())
            filler.write(block.left(qMin<qint64>(left, block.size())));
    }
    // No file may grow beyond `bytes`, while the disk itself still shows
    // room: writes fail part-way, as when another program fills the disk
    // in the middle of them.
    void limitFiles(qint64 bytes) { m_fileLimit = bytes; }
    // Room again.
    void unfill() {
        QFile::remove(m_home + QStringLiteral("filler"));
        m_fileLimit = 0;
    }

private:
    static qint64 bytesIn(const QString &folder) {
        qint64 total = 0;
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            total += QFileInfo(it.next()).size() + 4096;
        return total;
    }
    static void copyTree(const QString &from, const QString &to) {
        QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString target = to + QDir(from).relativeFilePath(path);
            if (it.fileInfo().isDir())
                QDir().mkpath(target);
            else
                QFile::copy(path, target);
        }
    }

    QTemporaryDir m_plain;
    QTemporaryDir m_mountPoint;
    bool m_mounted = false;
    qint64 m_fileLimit = 0;
    QString m_home;
    QString m_problem;
};

// Every file of a folder with a digest of its bytes.
QMap<QString, QByteArray> folderDigest(const QString &folder) {
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path),
                     QCryptographicHash::hash(readAll(path), QCryptographicHash::Sha1));
    }
    return files;
}

// What is under `folder` that a rebuild must never leave behind.
QStringList leftovers(const QString &folder) {
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileName().contains(QStringLiteral(".new-")) || it.fileName().endsWith(QStringLiteral("write.lock")))
            found << path;
    }
    return found;
}

QByteArray recordsFile(int count) {
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += sabeli::toAnsi(sabeli::recordLine(0, 1, QStringLiteral("满盘问题%1").arg(i),
                                                   QStringLiteral("满盘答案%1，").repeated(3).arg(i)) +
                                QStringLiteral("\r\n"));
    return bytes;
}

class FullDisk : public ::testing::Test {};

// The disk fills during an import: the import stops, says where and why,
// exits 1, and what it reports stored is what is stored, in whole batches.
TEST_F(FullDisk, AnImportStopsWithWholeBatchesAndSaysSo) {
    SmallDisk disk(1024 * 1024);
    ASSERT_TRUE(disk.problem().isEmpty()) << disk.problem().toStdString();
    const QString db = sabeli::localDatabasePath(disk.home());
    int before = 0;
    {
        sabeli::KnowledgeBase kb;
        ASSERT_TRUE(kb.openLocal(db));
        before = kb.selectForExport(QString(), sabeli::QaScope::everything()).count();
    }
    // The file itself lies outside the small disk.
    TempHome outside;
    const QString file = outside.file(QStringLiteral("big.txt"));
    writeAll(file, recordsFile(sabeli::kImportBatchStatements * 10));

    const RunResult r = disk.admin({QStringLiteral("import"), file});
    EXPECT_EQ(r.exitCode, 1) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("导入在第"))) << r.err.right(2000).toStdString();
    if (disk.mounted()) {
        EXPECT_TRUE(r.err.contains(QStringLiteral("full")) || r.err.contains(QStringLiteral("已满")))
            << r.err.right(2000).toStdString();
    }
    const QRegularExpressionMatch reported =
        QRegularExpression(QStringLiteral("成功导入 (\\d+) 条记录")).match(r.out);
    ASSERT_TRUE(reported.hasMatch()) << r.out.toStdString();

    sabeli::KnowledgeBase kb;
    ASSERT_TRUE(kb.openLocal(db)) << kb.openError().toStdString();
    const sabeli::RowSet check = kb.query(QStringLiteral("PRAGMA integrity_check"));
    ASSERT_EQ(check.count(), 1);
    EXPECT_EQ(check.at(0).text(u"integrity_check"), QStringLiteral("ok"));
    const int added = kb.selectForExport(QString(), sabeli::QaScope::everything()).count() - before;
    EXPECT_EQ(added, reported.captured(1).toInt());
    EXPECT_EQ(added % sabeli::kImportBatchStatements, 0);
    EXPECT_LT(added, sabeli::kImportBatchStatements * 10);
}

// The largest file under `folder`, in bytes.
qint64 largestFile(const QString &folder) {
    qint64 largest = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        largest = qMax(largest, QFileInfo(it.next()).size());
    return largest;
}

// A rebuild that runs out of room keeps the index it had, says why, and
// leaves neither its folder nor a lock; with room again it succeeds. The
// room is gone before the rebuild starts, or runs out part-way through its
// writes although the disk showed room when it started.
TEST_F(FullDisk, ARebuildKeepsTheIndexAndLeavesNothingBehind) {
    struct Shortage {
        const char *name;
        std::function<void(SmallDisk &, const QString &index)> apply;
        QString reason;
        bool needsSmallDisk;  // a file size limit is not a full disk
    };
    const Shortage shortages[] = {
        {"disk full before", [](SmallDisk &disk, const QString &) { disk.fill(64 * 1024); },
         QStringLiteral("磁盘已满"), true},
        {"room runs out part-way",
         [](SmallDisk &disk, const QString &index) { disk.limitFiles(largestFile(index) / 2); },
         QStringLiteral("文件超过了允许的大小"), false},
    };
    for (const Shortage &shortage : shortages) {
        SCOPED_TRACE(shortage.name);
        SmallDisk disk(4 * 1024 * 1024);
        ASSERT_TRUE(disk.problem().isEmpty()) << disk.problem().toStdString();
        if (shortage.needsSmallDisk && !disk.mounted()) {
            std::cout << "[ SKIPPED  ] " << shortage.name << ": no small file system could be mounted here\n";
            continue;
        }
        TempHome outside;
        const QString file = outside.file(QStringLiteral("more.txt"));
        writeAll(file, recordsFile(3000));
        ASSERT_EQ(disk.admin({QStringLiteral("import"), file}).exitCode, 0);
        ASSERT_EQ(disk.admin({QStringLiteral("index"), QStringLiteral("rebuild")}).exitCode, 0);
        const QString index = sabeli::indexFolderOf(disk.home());
        const auto digest = folderDigest(index);
        ASSERT_FALSE(digest.isEmpty());

        shortage.apply(disk, index);
        const RunResult failed = disk.admin({QStringLiteral("index"), QStringLiteral("rebuild")});
        EXPECT_EQ(failed.exitCode, 1) << failed.out.toStdString() << failed.err.toStdString();
        EXPECT_TRUE(failed.out.contains(QStringLiteral("建立索引失败")))
            << failed.out.toStdString() << failed.err.toStdString();
        EXPECT_TRUE(failed.out.contains(shortage.reason)) << failed.out.toStdString();
        EXPECT_EQ(folderDigest(index), digest);
        EXPECT_EQ(leftovers(disk.home()), QStringList());
        disk.unfill();

        // The old index still answers.
        const RunResult ask = disk.admin({QStringLiteral("ask"), QStringLiteral("包邮吗")});
        EXPECT_TRUE(ask.out.contains(kShipping)) << ask.out.toStdString();
        const RunResult again = disk.admin({QStringLiteral("index"), QStringLiteral("rebuild")});
        EXPECT_EQ(again.exitCode, 0) << again.out.toStdString() << again.err.toStdString();
        EXPECT_EQ(leftovers(disk.home()), QStringList());
    }
}

// A record added to the index of a nearly full disk is refused with the
// reason, and the index stays as it was.
TEST_F(FullDisk, AnAdditionToTheIndexOfAFullDiskIsRefused) {
    SmallDisk disk(1024 * 1024);
    ASSERT_TRUE(disk.problem().isEmpty()) << disk.problem().toStdString();
    if (!disk.mounted())
        GTEST_SKIP() << "no small file system could be mounted here";
    const QString index = sabeli::indexFolderOf(disk.home());
    const auto digest = folderDigest(index);
    sabeli::KnowledgeBase kb;
    ASSERT_TRUE(kb.openLocal(sabeli::localDatabasePath(disk.home())));
    sabeli::Lexicon lexicon;
    RecordingMessages messages;
    sabeli::IndexBuilder builder(kb, index, messages, lexicon);

    disk.fill(8 * 1024);
    EXPECT_FALSE(builder.addToIndex(QStringLiteral("9999"), QStringLiteral("满盘新问题"), QStringLiteral("满盘新答案")));
    EXPECT_TRUE(messages.lines.join(QLatin1Char('|')).contains(QStringLiteral("磁盘已满")))
        << messages.lines.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(messages.lines.last(), QStringLiteral("添加索引失败!"));
    EXPECT_EQ(folderDigest(index), digest);
    EXPECT_EQ(leftovers(disk.home()), QStringList());

    disk.unfill();
    messages.lines.clear();
    EXPECT_TRUE(builder.addToIndex(QStringLiteral("9999"), QStringLiteral("满盘新问题"), QStringLiteral("满盘新答案")))
        << messages.lines.join(QLatin1Char('|')).toStdString();
}

// A home whose index is gone, on a full disk: making the empty index fails
// with the reason and leaves nothing behind; with room again it is made.
TEST_F(FullDisk, ANewIndexOnAFullDiskIsRefused) {
    SmallDisk disk(1024 * 1024);
    ASSERT_TRUE(disk.problem().isEmpty()) << disk.problem().toStdString();
    if (!disk.mounted())
        GTEST_SKIP() << "no small file system could be mounted here";
    const QString index = sabeli::indexFolderOf(disk.home());
    ASSERT_TRUE(QDir(index).removeRecursively());
    disk.fill(0);
    const RunResult failed = disk.admin({QStringLiteral("init")});
    EXPECT_NE(failed.exitCode, 0) << failed.out.toStdString();
    EXPECT_TRUE(failed.err.contains(QStringLiteral("磁盘已满"))) << failed.err.toStdString();
    EXPECT_EQ(leftovers(disk.home()), QStringList());
    disk.unfill();

    const RunResult made = disk.admin({QStringLiteral("init")});
    EXPECT_EQ(made.exitCode, 0) << made.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(index + QStringLiteral("/segments.gen")));
}

// Another program holding a lock on data.db, as a maintenance tool or a
// copy in progress would, until release(). `Everyone`: no other connection
// may read or write (it can be had only while no other program has the file
// open, the file being in WAL mode); `Writers`: others may still read.
class HeldLock {
public:
    enum class Kind { Everyone, Writers };
    HeldLock(const QString &path, Kind kind) {
        if (sqlite3_open(path.toUtf8().constData(), &m_db) != SQLITE_OK)
            return;
        sqlite3_busy_timeout(m_db, 10000);
        const char *sql = kind == Kind::Everyone
                              ? "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; SELECT count(*) FROM t_qa;"
                              : "BEGIN IMMEDIATE;";
        m_held = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~HeldLock() { release(); }
    bool held() const { return m_held; }
    void release() {
        if (m_db)
            sqlite3_close(m_db);
        m_db = nullptr;
        m_held = false;
    }

private:
    sqlite3 *m_db = nullptr;
    bool m_held = false;
};

class StoreAway : public ::testing::Test {
protected:
    void SetUp() override {
        const RunResult r = runProgram(QStringLiteral("sabeli-admin"),
                                       {QStringLiteral("--home=") + home.path(), QStringLiteral("init"),
                                        QStringLiteral("--sample")});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        setting("setup", "tick", QStringLiteral("100"));
        setting("deploy", "subaccounts", QStringLiteral("客服1,客服2"));
        setting("deploy", "replies", kFallback);
        setting("kefu", kAutomatic, QStringLiteral("1"));
        setting("kefu", kAssisted, QStringLiteral("0"));
        setting("setup", "learn", QStringLiteral("1"));
    }
    void setting(const QString &section, const QString &key, const QString &value) {
        sabeli::IniFile(home.file(QStringLiteral("config/sys.ini"))).write(section, key, value);
    }
    void say(const QString &buyer, const QString &account, const QString &text) {
        chatsim.run({QStringLiteral("say"), buyer, account, text});
    }
    QString learned() {
        return runProgram(QStringLiteral("sabeli-admin"), {QStringLiteral("--home=") + home.path(), QStringLiteral("learned")})
            .out;
    }
    static QString repliedTo(const QString &account, const QString &buyer) {
        return account + QStringLiteral(" 对 ") + buyer + QStringLiteral(" 说道：");
    }

    const QString kFallback = QStringLiteral("亲，请稍等");
    const QString kAutomatic = QStringLiteral("小店:客服1");
    const QString kAssisted = QStringLiteral("小店:客服2");
    ChatsimProcess chatsim;
    TempHome home;
};

// Locked at start-up: the robot says so, runs on without answers from the
// knowledge base, and takes it up once the lock is gone.
TEST_F(StoreAway, ARobotStartedWhileTheKnowledgeBaseIsLockedAnswersOnceItIsFree) {
    HeldLock lock(sabeli::localDatabasePath(home.path()), HeldLock::Kind::Everyone);
    ASSERT_TRUE(lock.held());
    HeadlessRobot robot(home.path());
    ASSERT_TRUE(robot.start({QStringLiteral("tbid=小店")})) << robot.output().toStdString();
    EXPECT_TRUE(robot.waitFor(QStringLiteral("知识库没有打开"))) << robot.output().toStdString();
    EXPECT_TRUE(robot.waitFor(QStringLiteral("被其他程序锁定"))) << robot.output().toStdString();

    say(QStringLiteral("甲"), kAutomatic, QStringLiteral("包邮吗"));
    EXPECT_TRUE(robot.waitFor(repliedTo(kAutomatic, QStringLiteral("甲")) + kFallback, 60000))
        << robot.output().toStdString();

    lock.release();
    EXPECT_TRUE(robot.waitFor(QStringLiteral("知识库已打开"), 60000)) << robot.output().toStdString();
    // A new buyer's first message gets the greeting (and its own answer in
    // the same tick), the next one its answer.
    say(QStringLiteral("乙"), kAutomatic, QStringLiteral("在吗"));
    ASSERT_TRUE(robot.waitFor(repliedTo(kAutomatic, QStringLiteral("乙")), 60000)) << robot.output().toStdString();
    ASSERT_TRUE(chatsim.waitReads(QStringLiteral("乙"), kAutomatic, 1));
    say(QStringLiteral("乙"), kAutomatic, QStringLiteral("包邮吗"));
    EXPECT_TRUE(robot.waitFor(repliedTo(kAutomatic, QStringLiteral("乙")) + kShipping, 60000))
        << robot.output().toStdString();
    EXPECT_EQ(robot.stop(SIGTERM, 30000), 0) << robot.output().toStdString();
}

// Locked while the robot learns: the seller's answer waits in the journal
// of the home folder and goes in once the lock is gone.
TEST_F(StoreAway, ALearnedAnswerWaitsInTheJournalWhileTheKnowledgeBaseIsLocked) {
    HeadlessRobot robot(home.path());
    ASSERT_TRUE(robot.start({QStringLiteral("tbid=小店")})) << robot.output().toStdString();
    say(QStringLiteral("丁"), kAssisted, QStringLiteral("能便宜点吗"));
    ASSERT_TRUE(chatsim.waitReads(QStringLiteral("丁"), kAssisted, 2));

    const QString journal = home.file(QStringLiteral("learned-journal.txt"));
    {
        HeldLock lock(sabeli::localDatabasePath(home.path()), HeldLock::Kind::Writers);
        ASSERT_TRUE(lock.held());
        chatsim.run({QStringLiteral("seller"), QStringLiteral("丁"), kAssisted, QStringLiteral("已经是最低价了")});
        EXPECT_TRUE(robot.waitFor(QStringLiteral("知识库暂时无法写入"), 60000)) << robot.output().toStdString();
        EXPECT_TRUE(QString::fromUtf8(readAll(journal)).contains(QStringLiteral("已经是最低价了")));
    }
    EXPECT_TRUE(robot.waitFor(QStringLiteral("条等待中的自学内容已写入"), 60000)) << robot.output().toStdString();
    EXPECT_FALSE(QFileInfo::exists(journal));
    EXPECT_EQ(robot.stop(SIGTERM, 30000), 0) << robot.output().toStdString();
    const QString records = learned();
    EXPECT_TRUE(records.contains(QStringLiteral("1 self-learned record(s)"))) << records.toStdString();
    EXPECT_TRUE(records.contains(QStringLiteral(" => 已经是最低价了"))) << records.toStdString();
}


// A robot running on the home folder answers with an edit made by
// `sabeli-admin qa` at once and stops sending a deleted record, whichever
// engine sends.
void editsReachTheRunningRobot(const QString &home, ChatsimProcess &chatsim, const QString &account,
                               const char *engine) {
    sabeli::IniFile(home + QStringLiteral("config/sys.ini")).write("answer", "engine", QString::fromUtf8(engine));
    auto admin = [&](const QStringList &args) {
        return runProgram(QStringLiteral("sabeli-admin"), QStringList{QStringLiteral("--home=") + home} + args);
    };
    HeadlessRobot robot(home);
    ASSERT_TRUE(robot.start({QStringLiteral("tbid=小店")})) << robot.output().toStdString();
    // What the robot said to a new buyer after a greeting.
    auto replyTo = [&](const QString &buyer, const QString &message) {
        const QString said = account + QStringLiteral(" 对 ") + buyer + QStringLiteral(" 说道：");
        chatsim.run({QStringLiteral("say"), buyer, account, QStringLiteral("在吗")});
        EXPECT_TRUE(robot.waitFor(said, 60000)) << robot.output().toStdString();
        // A first message the robot is sure about is answered right after the
        // greeting, in the same tick: the next read of the conversation comes
        // after both.
        EXPECT_TRUE(chatsim.waitReads(buyer, account, 1));
        robot.waitFor(QStringLiteral("\u0001"), 200);
        const qsizetype greeted = robot.output().lastIndexOf(said);
        chatsim.run({QStringLiteral("say"), buyer, account, message});
        // The output is read while waiting for a text it never holds.
        for (int i = 0; i < 600 && robot.output().lastIndexOf(said) == greeted; ++i)
            robot.waitFor(QStringLiteral("\u0001"), 100);
        const QString out = robot.output();
        const qsizetype at = out.lastIndexOf(said);
        EXPECT_NE(at, greeted) << out.toStdString();
        // The editor's stored answer ends with a blank, as the chat client receives it.
        return out.mid(at + said.size()).section('\n', 0, 0).trimmed();
    };
    QString id;
    const QString shipping = QStringLiteral("全店满59元包邮");
    EXPECT_TRUE(replyTo(QStringLiteral("甲"), QStringLiteral("包邮吗")).startsWith(shipping));
    for (const QString &line : admin({QStringLiteral("qa"), QStringLiteral("list")}).out.split('\n'))
        if (line.section('\t', 4).startsWith(shipping))
            id = line.section('\t', 0, 0);
    ASSERT_FALSE(id.isEmpty());

    const QString edited = QStringLiteral("全店满99元包邮，偏远地区除外。");
    ASSERT_EQ(admin({QStringLiteral("qa"), QStringLiteral("edit"), id, QStringLiteral("--answer=") + edited}).exitCode, 0);
    EXPECT_EQ(replyTo(QStringLiteral("乙"), QStringLiteral("包邮吗")), edited);

    ASSERT_EQ(admin({QStringLiteral("qa"), QStringLiteral("delete"), id}).exitCode, 0);
    const QString after = replyTo(QStringLiteral("丙"), QStringLiteral("包邮吗"));
    EXPECT_FALSE(after.contains(QStringLiteral("满99元包邮"))) << after.toStdString();
    EXPECT_FALSE(after.startsWith(shipping)) << after.toStdString();
    EXPECT_EQ(robot.stop(SIGTERM, 30000), 0) << robot.output().toStdString();
}

TEST_F(StoreAway, AnEditByAnotherProgramReachesTheRankedEngineAtOnce) {
    editsReachTheRunningRobot(home.path(), chatsim, kAutomatic, "ranked");
}

TEST_F(StoreAway, AnEditByAnotherProgramReachesTheClassicEngineAtOnce) {
    editsReachTheRunningRobot(home.path(), chatsim, kAutomatic, "classic");
}

} // namespace
