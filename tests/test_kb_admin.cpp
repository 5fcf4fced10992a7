// sabeli-admin kb open / kb upgrade and init's knowledge base, run as a
// seller would run them.
#include "KbSupport.h"
#include "TestSupport.h"
#include "base/IniFile.h"
#include "kb/Backup.h"
#include "kb/KnowledgeBase.h"
#include "settings/HomeFolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <csignal>

#include <QFileInfo>
#include <QRegularExpression>
#include <QTcpServer>

#include <gtest/gtest.h>

using namespace sabeli;
using testsupport::runProgram;

namespace {

// Step 7 opens the word dictionary with its own event.
const QString kDictionary = QStringLiteral("event: 初始化字典");
// Printed in place of kDictionary when the dictionary cannot be opened. After an upgrade both
// events appear, because this home folder has no dict.db.
const QString kDictionaryError = QStringLiteral("event: 初始化字典错误");

// Each test gets its own temporary home folder. admin() points every sabeli-admin run at it, so
// tests do not share settings or a knowledge base.
struct AdminKb : ::testing::Test {
    testsupport::TempHome home;
    testsupport::RunResult admin(QStringList args) {
        // The --home option goes in front of the subcommand. args is taken by value, so the
        // caller's list stays as it was.
        args.prepend(QStringLiteral("--home=") + home.path());
        return runProgram("sabeli-admin", args);
    }
    // The lines of `kb open` or `kb upgrade`, joined by "|" for readable failures.
    std::string kbLines(const QString &what) {
        // The exit code is checked with EXPECT, not ASSERT, so a failed run still returns its
        // output for the comparison.
        const auto r = admin({"kb", what});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        // Empty lines are dropped, so a trailing newline adds nothing. For example, output
        // "a\nb\n" becomes "a|b".
        return r.out.split('\n', Qt::SkipEmptyParts).join('|').toStdString();
    }
    // Builds the expected side in the same a|b form, so EXPECT_EQ compares two std::string values
    // and a mismatch prints every line.
    static std::string lines(const QStringList &l) { return l.join('|').toStdString(); }
    void setServer(const QString &server) {
        // Writes deploy/server into config/sys.ini of the temporary home; the next kb open then
        // uses it.
        IniFile(home.file("config/sys.ini")).write("deploy", "server", server);
    }
};

// Runs init twice. The first run creates data.db and says so. The second must neither report
// creating it again nor lose a topic added in between.
TEST_F(AdminKb, InitCreatesTheKnowledgeBaseOnce) {
    auto r = admin({"init"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString db = localDatabasePath(home.path());
    ASSERT_TRUE(QFileInfo::exists(db));
    EXPECT_TRUE(r.out.contains("created " + db));
    {
        // The block ends kb before the second init runs.
        KnowledgeBase kb;
        ASSERT_TRUE(kb.openLocal(db));
        ASSERT_TRUE(kb.insertTopic("mine", "", 0));
    }
    r = admin({"init"});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_FALSE(r.out.contains("created " + db));
    KnowledgeBase kb;
    ASSERT_TRUE(kb.openLocal(db));
    // The count includes the added topic "mine". A file recreated by the second init would not
    // have it.
    EXPECT_EQ(kb.selectTopicsOrdered().count(), 6);
    // On a fresh home, kb open prints only the dictionary event, with no error and no message.
    EXPECT_EQ(kbLines("open"), lines({kDictionary}));
}

TEST_F(AdminKb, LegacyFileOpenUpgradeOpen) {
    // Builds data.db by hand in the old layout: t_qa has no PARENT, KU or RTF column, a text TYPE
    // instead, and there is no t_topic table.
    ASSERT_TRUE(testsupport::sqliteExec(
        localDatabasePath(home.path()),
        "CREATE TABLE t_qa (ID INTEGER PRIMARY KEY AUTOINCREMENT, QUESTION TEXT, ANSWER TEXT, TYPE TEXT);"
        "INSERT INTO t_qa(QUESTION, ANSWER, TYPE) VALUES ('q1', 'a1', '物流相关'), ('q2', 'a2', '自学内容'),"
        "('q3', 'a3', '旧类别');"));
    // After the event, the file and the reason: the file lacks PARENT.
    const QString legacyReason = QStringLiteral("event: 知识库 %1 出错：no such column: parent")
                                     .arg(localDatabasePath(home.path()));
    // Before the upgrade, opening fails on the missing column. It shows the error event, the file
    // with the reason, and one message line.
    EXPECT_EQ(kbLines("open"), lines({kDictionaryError, legacyReason,
                                      "message: 问题答案现在可以设置：字体，颜色，大小，粗体，斜体，下划线等..."}));
    // A second upgrade at the end prints "up to date", so repeating it changes nothing.
    EXPECT_EQ(kbLines("upgrade"), "upgraded");
    // No message any more; the unit now reaches the dictionary, which this
    // home folder does not have.
    EXPECT_EQ(kbLines("open"),
              lines({kDictionary, kDictionaryError,
                     QStringLiteral("event: 词典 %1dict.db 不存在").arg(home.path())}));
    EXPECT_EQ(kbLines("upgrade"), "up to date");

    KnowledgeBase kb;
    ASSERT_TRUE(kb.openLocal(localDatabasePath(home.path())));
    // 5 topics: the upgrade seeded a topic table into a file that had none.
    EXPECT_EQ(kb.selectTopicsOrdered().count(), 5);
    const RowSet rows = kb.query("SELECT * FROM t_qa order by id");
    ASSERT_EQ(rows.count(), 3);
    // TYPE is carried into PARENT and KU. The first text gives parent 5 and ku 0, the second gives
    // 99999 and 1. A TYPE the upgrade does not map leaves both NULL.
    EXPECT_EQ(rows.at(0).integer(u"parent"), 5);
    EXPECT_EQ(rows.at(0).integer(u"ku"), 0);
    EXPECT_EQ(rows.at(1).integer(u"parent"), 99999);
    EXPECT_EQ(rows.at(1).integer(u"ku"), 1);
    EXPECT_TRUE(rows.at(2).isNull(u"parent"));
    EXPECT_TRUE(rows.at(2).isNull(u"ku"));
}

TEST_F(AdminKb, UnusableServerStringsOpenTheLocalFile) {
    ASSERT_EQ(admin({"init"}).exitCode, 0);
    // The first two strings give Server a non-ASCII value and the third is only 9 characters long.
    // Each one is passed over and data.db is opened, so the output matches a home with no server.
    for (const QString &server : {QStringLiteral("Server=服务器;Database=kb;Uid=u;Pwd=p;"),
                                  QStringLiteral("Server=用户名;Port=1"), QStringLiteral("Server=h;") /* 9 characters */}) {
        SCOPED_TRACE(server.toStdString());
        setServer(server);
        EXPECT_EQ(kbLines("open"), lines({kDictionary}));
    }
    setServer("Server=::1");  // 10 characters: the server is tried
    // The message text comes from the connection attempt, so only the prefix up to "message: " is
    // checked.
    EXPECT_TRUE(QString::fromStdString(kbLines("open")).startsWith("event: 链接Mysql数据库|message: "));
}

TEST_F(AdminKb, ServerThatCannotBeReachedShowsTwoMessagesAndNeverThePassword) {
    ASSERT_EQ(admin({"init"}).exitCode, 0);
    // A port that was free a moment ago: nothing listens there.
    QTcpServer probe;
    // Listening with no port lets the system pick a free one. Closing frees it, so a connection
    // there finds nothing listening.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    const QString password = QStringLiteral("Hunter2-secret");
    // The password also serves as Uid, so neither field may appear in any output.
    setServer(QStringLiteral("Server=127.0.0.1;Port=%1;Database=kb;Uid=%2;Pwd=%2;").arg(port).arg(password));
    const auto r = admin({"kb", "open"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    // Exactly four lines: the connect event, the driver's message, the open error and the
    // dictionary error.
    ASSERT_EQ(lines.size(), 4) << r.out.toStdString();
    EXPECT_EQ(lines[0], "event: 链接Mysql数据库");
    // "message: " is 9 characters. A size above 12 therefore means at least 4 characters of reason
    // follow it.
    EXPECT_TRUE(lines[1].startsWith("message: ") && lines[1].size() > 12) << lines[1].toStdString();
    EXPECT_EQ(lines[2], "message: 打开数据库错误! 请检查是否存在");
    EXPECT_EQ(lines[3], "event: 初始化字典错误");
    // Both stdout and stderr are searched for the password.
    EXPECT_FALSE(r.out.contains(password));
    EXPECT_FALSE(r.err.contains(password));
}

int countRecords(const QString &file) {
    KnowledgeBase kb;
    // -1 when the file cannot be opened, so a failed open is not mistaken for an empty table,
    // which gives 0.
    return kb.openLocal(file) ? kb.query(QStringLiteral("SELECT * FROM t_qa")).count() : -1;
}

bool wholeKnowledgeBase(const QString &file) {
    QString error;
    // The error text is discarded; callers only need pass or fail of the full-depth check.
    return checkKnowledgeBaseFile(file, CheckDepth::Full, error);
}

TEST_F(AdminKb, BackupAndRestoreFromTheTerminal) {
    ASSERT_EQ(admin({"init"}).exitCode, 0);
    const QString db = localDatabasePath(home.path());
    // Three records, so a copy can be told apart from the emptied table by its count.
    ASSERT_TRUE(testsupport::sqliteExec(db, "INSERT INTO t_qa(QUESTION, ANSWER, PARENT, KU) VALUES ('q1','a1',1,0),"
                                            "('q2','a2',1,0),('q3','a3',1,0);"));
    auto r = admin({"kb", "backup"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Without a path, the backup goes into the backup folder under a name starting with data-.
    ASSERT_TRUE(r.out.startsWith("backup: " + backupFolderOf(home.path()) + "/data-")) << r.out.toStdString();
    const QString copy = home.file("copy.db");
    r = admin({"kb", "backup", copy});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(countRecords(copy), 3);

    ASSERT_TRUE(testsupport::sqliteExec(db, "DELETE FROM t_qa;"));
    // After t_qa is emptied, restore brings back the 3 records of the copy.
    r = admin({"kb", "restore", copy});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(countRecords(db), 3);
    // The replaced file is kept beside data.db with a before-restore- suffix and still holds its 0
    // records.
    const QStringList aside = QDir(home.path()).entryList({"data.db.before-restore-*"});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(r.out.contains("kept as " + home.file(aside.first()))) << r.out.toStdString();
    EXPECT_EQ(countRecords(home.file(aside.first())), 0);

    // A damaged copy is refused and the knowledge base stays as it is.
    {
        QFile f(copy);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Overwrites the last 4096 bytes with a fill byte. The size stays the same; only the
        // content is damaged.
        f.seek(f.size() - 4096);
        f.write(QByteArray(4096, '\x5a'));
    }
    // One record is deleted first. A restore that went through anyway would show 3 records instead
    // of the expected 2.
    ASSERT_TRUE(testsupport::sqliteExec(db, "DELETE FROM t_qa WHERE ID = 1;"));
    r = admin({"kb", "restore", copy});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("没有恢复")) << r.err.toStdString();
    EXPECT_EQ(countRecords(db), 2);
    // Still one before-restore file, so the refused restore moved nothing aside.
    EXPECT_EQ(QDir(home.path()).entryList({"data.db.before-restore-*"}).size(), 1);
}

// A backup killed half-way leaves the copies made before it and the
// knowledge base whole, and the next backup goes through.
TEST_F(AdminKb, AKilledBackupLeavesTheEarlierCopiesAndTheKnowledgeBaseWhole) {
    ASSERT_EQ(admin({"init"}).exitCode, 0);
    const QString db = localDatabasePath(home.path());
    // Large enough that copying it takes a while: some 80 MB of answers.
    ASSERT_TRUE(testsupport::sqliteExec(
        db, "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 80000) "
            "INSERT INTO t_qa(QUESTION, ANSWER, PARENT, KU) SELECT 'q' || x, hex(randomblob(500)), 1, 0 FROM n;"));
    // Two ordinary backups first, so there are earlier copies to check afterwards.
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(admin({"kb", "backup"}).exitCode, 0);
    const QString folder = backupFolderOf(home.path());
    // Only *.db files count as copies. Sorting by name keeps the lists comparable.
    const QStringList before = QDir(folder).entryList({"*.db"}, QDir::Files, QDir::Name);
    ASSERT_EQ(before.size(), 2);

    QProcess p;
    // QProcess gives the pid needed to kill the run while it is in progress.
    p.start(testsupport::binPath("sabeli-admin"), {"--home=" + home.path(), "kb", "backup"});
    ASSERT_TRUE(p.waitForStarted(10000));
    QElapsedTimer waited;
    waited.start();
    // Polls every 200 µs until a .part file appears, the process ends by itself, or 30 s pass. The
    // kill is sent in every one of these cases.
    while (QDir(folder).entryList({"*.part"}, QDir::Files).isEmpty() && p.state() == QProcess::Running &&
           waited.elapsed() < 30000)
        QThread::usleep(200);
    ::kill(pid_t(p.processId()), SIGKILL);
    p.waitForFinished(10000);

    // The earlier copies are there and whole; whatever the killed run left is
    // no copy, and the knowledge base was only read.
    const QStringList after = QDir(folder).entryList({"*.db"}, QDir::Files, QDir::Name);
    for (const QString &name : before) {
        EXPECT_TRUE(after.contains(name)) << name.toStdString();
        EXPECT_TRUE(wholeKnowledgeBase(QDir(folder).filePath(name))) << name.toStdString();
    }
    // Every *.db present afterwards must pass the full check too. A half-written copy may
    // therefore only exist under another name.
    for (const QString &name : after)
        EXPECT_TRUE(wholeKnowledgeBase(QDir(folder).filePath(name))) << name.toStdString();
    EXPECT_TRUE(wholeKnowledgeBase(db));
    // All 80000 rows remain.
    EXPECT_EQ(countRecords(db), 80000);

    ASSERT_EQ(admin({"kb", "backup"}).exitCode, 0);
    // After the next backup no *.part* file is left, including anything the killed run left.
    EXPECT_TRUE(QDir(folder).entryList({"*.part*"}, QDir::Files).isEmpty());
}

// Settings hold the server's password and the logs what buyers wrote: made
// for the owner alone, and loose ones from before are tightened with a note.
TEST_F(AdminKb, HomeFilesAreTheOwnersAlone) {
    // The home folder does not exist yet. The trailing slash lets names be appended directly, with
    // "" standing for the folder itself.
    const QString fresh = home.file("new-home/");
    auto r = runProgram("sabeli-admin", {"--home=" + fresh, "init"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // 0x0077 masks the group and other bits of QFile::Permissions. 0 means neither group nor
    // others have any right.
    auto mode = [](const QString &path) { return int(QFileInfo(path).permissions()) & 0x0077; };
    for (const char *name : {"", "config", "config/sys.ini", "log", "data.db"})
        EXPECT_EQ(mode(fresh + name), 0) << name;

    ASSERT_EQ(admin({"init"}).exitCode, 0);
    testsupport::writeAll(home.file("log/chatlog-2026-1-2.txt"), "buyer words\r\n");
    const QStringList loose = {"config/sys.ini", "data.db", "log/chatlog-2026-1-2.txt"};
    for (const QString &name : loose)
        QFile::setPermissions(home.file(name), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    r = admin({"init"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    for (const QString &name : loose) {
        EXPECT_EQ(mode(home.file(name)), 0) << name.toStdString();
        // init tightens each file back to owner-only and prints one note per file, in
        // restrictedNote's wording.
        EXPECT_TRUE(r.out.contains("note: " + restrictedNote(name))) << r.out.toStdString();
    }
    // Said once: nothing is loose any more.
    EXPECT_FALSE(admin({"init"}).out.contains("note: "));
}

// `qa list`'s line of one record, split at its tabs.
QStringList listed(AdminKb &t, const QString &id, const QStringList &extra = {}) {
    // Runs qa list, with any filter in extra, and returns the fields of the line for id. It
    // returns an empty list when there is none, which tests use to show a record is gone or
    // filtered out.
    const testsupport::RunResult r = t.admin(QStringList{"qa", "list"} + extra);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    for (const QString &line : r.out.split('\n'))
        if (line.startsWith(id + '\t'))
            return line.split('\t');
    return {};
}

TEST_F(AdminKb, QaAddEditListAndDeleteARecordAsTheEditorSavesIt) {
    ASSERT_EQ(admin({"init"}).exitCode, 0);
    // Arguments: topic 5, question, answer, then the keywords.
    testsupport::RunResult r = admin({"qa", "add", "5", "包邮吗", "满59元包邮", "--keywords=免邮,运费"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString id = r.out.trimmed();
    // add prints only the new id: a positive integer with no leading zero.
    ASSERT_TRUE(QRegularExpression(QStringLiteral("^[1-9][0-9]*$")).match(id).hasMatch()) << r.out.toStdString();
    // list gives the fields in the order id, topic, question, keywords, answer.
    EXPECT_EQ(listed(*this, id), (QStringList{id, "5", "包邮吗", "免邮,运费", "满59元包邮"}));
    // The robot's own answer already uses it.
    EXPECT_TRUE(admin({"ask", "--engine=classic", "包邮吗"}).out.contains(QStringLiteral("plain: 满59元包邮")));

    // An apostrophe is stored as the editor stores it; unnamed fields stay.
    r = admin({"qa", "edit", id, "--answer=满99元包邮, it's", "--topic=2"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
    // The ASCII apostrophe comes back as U+275C.
    EXPECT_EQ(listed(*this, id), (QStringList{id, "2", "包邮吗", "免邮,运费", QStringLiteral("满99元包邮, it\u275Cs")}));
    // Filtering by the old topic 5 no longer finds the record.
    EXPECT_TRUE(listed(*this, id, {"--topic=5"}).isEmpty());
    // Both answer engines must pick up the edit.
    for (const char *engine : {"--engine=classic", "--engine=ranked"}) {
        const QString out = admin({"ask", engine, "包邮吗"}).out;
        EXPECT_TRUE(out.contains(QStringLiteral("plain: 满99元包邮"))) << engine << out.toStdString();
    }

    ASSERT_EQ(admin({"qa", "delete", id}).exitCode, 0);
    // After delete, neither list nor either engine returns the record.
    EXPECT_TRUE(listed(*this, id).isEmpty());
    for (const char *engine : {"--engine=classic", "--engine=ranked"})
        EXPECT_FALSE(admin({"ask", engine, "包邮吗"}).out.contains(QStringLiteral("满99元包邮"))) << engine;
}

TEST_F(AdminKb, QaRichTextComesFromAFileAndANewPlainAnswerDropsTheOldOne) {
    const QString rtf = home.file("answer.rtf");
    ASSERT_EQ(admin({"init"}).exitCode, 0);
    // The RTF content is not inspected; only that the reply starts with {\rtf1.
    testsupport::writeAll(rtf, "{\\rtf1\\ansi {\\b \\'c2\\'fa} 59}");
    testsupport::RunResult r = admin({"qa", "add", "5", "包邮吗", "满59元包邮", "--rtf=" + rtf});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString id = r.out.trimmed();
    EXPECT_TRUE(admin({"ask", "--fontcolor", "包邮吗"}).out.contains(QStringLiteral("reply: {\\rtf1")));
    // A plain --answer edit drops the stored RTF, so the reply becomes the plain text.
    ASSERT_EQ(admin({"qa", "edit", id, "--answer=满99元包邮"}).exitCode, 0);
    const QString out = admin({"ask", "--fontcolor", "包邮吗"}).out;
    EXPECT_TRUE(out.contains(QStringLiteral("reply: 满99元包邮"))) << out.toStdString();
}

TEST_F(AdminKb, QaAFailureSaysWhyWithExitCodeOne) {
    ASSERT_EQ(admin({"init"}).exitCode, 0);
    // One good record to aim the edits at, and to show afterwards that it is unchanged.
    const QString id = admin({"qa", "add", "1", "在吗", "在的亲"}).out.trimmed();
    testsupport::writeAll(home.file("plain.txt"), "not rich text");
    // Code 1 is for failures on the knowledge base or on input content; code 2 is for wrong usage
    // such as missing arguments or a bad id.
    struct Case {
        QStringList args;
        int code;
        const char *says;
    } cases[] = {
        {{"qa", "edit", "999999", "--answer=x"}, 1, "no record 999999"},
        {{"qa", "delete", "999999"}, 1, "no record 999999"},
        {{"qa", "add", "77", "q", "a"}, 1, "no topic 77"},
        {{"qa", "edit", id, "--topic=77"}, 1, "no topic 77"},
        {{"qa", "add", "1", "", "a"}, 1, "请输入问题和答案及类别"},
        {{"qa", "edit", id, "--answer="}, 1, "请输入问题和答案及类别"},
        {{"qa", "add", "1", "q", "a", "--rtf=" + home.file("missing.rtf")}, 1, "cannot read"},
        {{"qa", "add", "1", "q", "a", "--rtf=" + home.file("plain.txt")}, 1, "not an RTF file"},
        {{"qa", "add", "1", "q"}, 2, "qa add needs"},
        {{"qa", "edit", "abc"}, 2, "not a record id"},
        {{"qa", "list", "--topic=x"}, 2, "not a topic id"},
        {{"qa", "rename"}, 2, "unknown qa command"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const testsupport::RunResult r = admin(c.args);
        EXPECT_EQ(r.exitCode, c.code);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
        // Failures with code 1 print nothing on stdout; usage errors with code 2 may.
        EXPECT_TRUE(r.out.isEmpty() || c.code == 2) << r.out.toStdString();
    }
    // Nothing of the failed commands reached the knowledge base.
    EXPECT_EQ(listed(*this, id), (QStringList{id, "1", "在吗", "", "在的亲"}));
    // One line in the whole list: no failed add left a record behind.
    EXPECT_EQ(admin({"qa", "list"}).out.count('\n'), 1);
}

} // namespace
