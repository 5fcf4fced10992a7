// The knowledge base on a real MariaDB server started by the test itself.
#include "ChatsimSupport.h"
#include "HeadlessRobot.h"
#include "KbSupport.h"
#include "StatisticsChecks.h"
#include "TestSupport.h"
#include "base/IniFile.h"
#include "kb/KnowledgeBase.h"
#include "settings/SabeliApp.h"
#include "testing/MariaDbServer.h"
#include "testing/RecordingSinks.h"

#include <gtest/gtest.h>

using namespace sabeli;
using testsupport::RecordingLog;

namespace {

const QString kPassword = QStringLiteral("Rob0t;pw'}");

class KbServer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (testsupport::MariaDbServer::serverProgram().isEmpty())
            return;
        s_server = new testsupport::MariaDbServer;
        const sabeli::Status started = s_server->start();
        s_ready = started.ok();
        s_error = started.reason();
        if (s_ready)
            s_ready = s_server->sql(QStringLiteral(
                "CREATE DATABASE sabeli; CREATE USER robot@localhost IDENTIFIED BY 'Rob0t;pw''}';"
                "GRANT ALL ON sabeli.* TO robot@localhost;"));
    }
    static void TearDownTestSuite() {
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override {
        if (testsupport::MariaDbServer::serverProgram().isEmpty())
            GTEST_SKIP() << "mariadbd is not installed";
        ASSERT_TRUE(s_ready) << s_error.toStdString();
    }

    static QString connectionString(const QString &password = kPassword) {
        // Braces let the password hold ";" and "}".
        QString braced = password;
        braced.replace(QLatin1Char('}'), QLatin1String("}}"));
        return QStringLiteral("Driver={MySQL};Socket=%1;Database=sabeli;Uid=robot;Pwd={%2};")
            .arg(s_server->socket(), braced);
    }

    static testsupport::MariaDbServer *s_server;
    static bool s_ready;
    static QString s_error;
};

testsupport::MariaDbServer *KbServer::s_server = nullptr;
bool KbServer::s_ready = false;
QString KbServer::s_error;

TEST_F(KbServer, StartUpCreatesTheTablesAndValuesRoundTrip) {
    SabeliApp app;
    testsupport::TempHome home;
    app.home = home.path();
    app.deploy.server = connectionString();
    {
        RecordingLog r;
        KnowledgeBase kb;
        kb.openKnowledgeBase(app.home, app.deploy.server, r, r);
        EXPECT_EQ(r.lines.join('|').toStdString(), "event: 链接Mysql数据库");
        ASSERT_TRUE(kb.isOpen());
        EXPECT_EQ(kb.dialect(), Dialect::MariaDB);
        EXPECT_FALSE(QFileInfo::exists(localDatabasePath(home.path())));

        // The server tables exist with the columns of the server schema,
        // InnoDB and utf8mb4, and the topics a new data.db has.
        const RowSet topics = kb.selectTopicsOrdered();
        ASSERT_TRUE(topics.ok()) << topics.error().toStdString();
        EXPECT_EQ(topics.count(), 5);
        EXPECT_EQ(topics.at(0).text(u"name"), seededTopicNames().at(0));
        EXPECT_TRUE(kb.serverTablesToUpgrade().empty());
        ASSERT_EQ(kb.serverTables().size(), 2u);
        for (const KnowledgeBase::ServerTable &t : kb.serverTables()) {
            EXPECT_EQ(t.engine, QStringLiteral("InnoDB")) << t.name.toStdString();
            EXPECT_TRUE(t.collation.startsWith(QStringLiteral("utf8mb4"))) << t.collation.toStdString();
        }
        ASSERT_TRUE(kb.executeSql("delete from t_topic"));
        EXPECT_EQ(kb.selectQuestionsForIndex().columnNames(),
                  (QStringList{"ID", "QUESTION", "ANSWER", "PARENT", "KU", "RTF"}));
        // Schema steps fail harmlessly on the server's tables.
        EXPECT_TRUE(kb.probeTopicTable());
        EXPECT_FALSE(kb.addRtfColumn());
        EXPECT_FALSE(kb.addTopicPrimaryKey());
        EXPECT_FALSE(kb.upgradeLegacySchema());
        EXPECT_EQ(kb.seedTopics(), 5);
        EXPECT_EQ(kb.seedTopics(), 0);
        EXPECT_EQ(kb.selectTopicsOrdered().count(), 5);
        ASSERT_TRUE(kb.executeSql("delete from t_topic"));

        testsupport::expectValuesRoundTrip(kb);
        ASSERT_TRUE(kb.executeSql("delete from t_qa"));
        ASSERT_TRUE(kb.executeSql("delete from t_topic"));
        testsupport::expectSearches(kb);

        // Every character a seller types is kept, emoji included.
        const QString typed = QString::fromUtf8("价格€100好评\xF0\x9F\x98\x80，多谢❜");
        ASSERT_TRUE(kb.insertSelfLearned(typed, "x"));
        const RowSet kept = kb.selectQuestion(int(kb.lastInsertId()));
        ASSERT_EQ(kept.count(), 1);
        EXPECT_EQ(kept.at(0).text(u"question"), typed);
        // 255 characters fit, an emoji counting as one.
        EXPECT_TRUE(kb.questionLengthProblem(QString(254, QChar(0x4E2D)) + QString::fromUtf8("\xF0\x9F\x98\x80")).isEmpty());
        EXPECT_FALSE(kb.questionLengthProblem(QString(256, QChar(0x4E2D))).isEmpty());

        // Deleting a topic takes its records along.
        ASSERT_TRUE(kb.beginBatch()) << kb.lastError().toStdString();
        ASSERT_TRUE(kb.insertTopicWithId(40, "t", "", 0));
        EXPECT_FALSE(kb.insertTopicWithId(40, "again", "", 0));
        ASSERT_TRUE(kb.endBatch()) << kb.lastError().toStdString();
        ASSERT_TRUE(kb.insertImportedQuestion("in 40", "a", 40, 0));
        ASSERT_TRUE(kb.deleteTopic(40));
        EXPECT_EQ(kb.selectTrainingList("", QaScope::topic(40)).count(), 0);
    }
    {
        // A connection the server has dropped: the statement that meets the
        // loss fails (it is not repeated: the server may have run it),
        // nothing crashes, no password leaks; the next one connects anew.
        KnowledgeBase kb;
        ASSERT_TRUE(kb.openServer(ServerConnection::parse(connectionString())));
        const RowSet id = kb.query("SELECT CONNECTION_ID() AS id");
        ASSERT_EQ(id.count(), 1);
        ASSERT_TRUE(s_server->sql(QStringLiteral("KILL %1").arg(id.at(0).integer(u"id"))));
        EXPECT_FALSE(kb.insertSelfLearned("q", "a"));
        EXPECT_FALSE(kb.lastError().isEmpty());
        EXPECT_FALSE(kb.lastError().contains(kPassword));
        const RowSet again = kb.query("SELECT CONNECTION_ID() AS id");
        ASSERT_EQ(again.count(), 1) << again.error().toStdString();
        EXPECT_NE(again.at(0).integer(u"id"), id.at(0).integer(u"id"));
        EXPECT_TRUE(kb.insertSelfLearned("after the loss", "a")) << kb.lastError().toStdString();
        EXPECT_FALSE(kb.upgradeLegacySchema());
    }
    {
        // A second start shows nothing new; the tables are kept as they are.
        RecordingLog r;
        KnowledgeBase kb;
        kb.openKnowledgeBase(app.home, app.deploy.server, r, r);
        EXPECT_EQ(r.lines.join('|').toStdString(), "event: 链接Mysql数据库");
        EXPECT_GT(kb.selectQuestionsForWordList().count(), 0);
    }
}

TEST_F(KbServer, AdminOpensTheServerAndHidesThePassword) {
    testsupport::TempHome home;
    auto admin = [&](const QStringList &args) {
        return testsupport::runProgram("sabeli-admin", QStringList{"--home=" + home.path()} + args);
    };
    ASSERT_EQ(admin({"init"}).exitCode, 0);
    const IniFile ini(home.file("config/sys.ini"));

    struct Case {
        const char *name;
        QString password;
        QStringList lines;
    } cases[] = {
        {"right password", kPassword, {"event: 链接Mysql数据库", "event: 初始化字典"}},
        {"wrong password", "Wr0ng-Secret-42",
         {"event: 链接Mysql数据库", "message: *", "message: 打开数据库错误! 请检查是否存在", "event: 初始化字典错误"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ini.write("deploy", "server", connectionString(c.password)));
        const auto r = admin({"kb", "open"});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), c.lines.size()) << r.out.toStdString();
        for (int i = 0; i < lines.size(); ++i)
            if (c.lines[i].endsWith('*'))
                EXPECT_TRUE(lines[i].startsWith(c.lines[i].chopped(1))) << lines[i].toStdString();
            else
                EXPECT_EQ(lines[i], c.lines[i]);
        EXPECT_FALSE(r.out.contains(c.password)) << r.out.toStdString();
        EXPECT_FALSE(r.err.contains(c.password));
        const auto config = admin({"config"});
        EXPECT_FALSE(config.out.contains(c.password)) << config.out.toStdString();
    }
    ASSERT_TRUE(ini.write("deploy", "server", connectionString()));
    const auto upgrade = admin({"kb", "upgrade"});
    EXPECT_EQ(upgrade.out.split('\n', Qt::SkipEmptyParts), (QStringList{"event: 链接Mysql数据库", "up to date"}));
}

// A server knowledge base made by an older version (MyISAM, gbk) is used as
// it is, and converted on request after a copy of each table.
TEST_F(KbServer, AnOldMyIsamGbkKnowledgeBaseIsUsedAsItIsAndUpgradedOnRequest) {
    ASSERT_TRUE(s_server->sql(QStringLiteral(
        "CREATE DATABASE old; GRANT ALL ON old.* TO robot@localhost;"
        "CREATE TABLE old.t_qa (ID int(11) NOT NULL auto_increment, QUESTION varchar(255) NOT NULL,ANSWER text "
        "NOT NULL,PARENT int(11) default '0', KU int(11) default '0',RTF text, PRIMARY KEY  (ID,QUESTION)) "
        "ENGINE=MyISAM DEFAULT CHARSET=gbk;"
        "CREATE TABLE old.t_topic (ID int(11) NOT NULL auto_increment,NAME varchar(255) NOT NULL,  KEYWORD text "
        "NOT NULL,  PARENT int(11) default '0', PRIMARY KEY  (ID)  ) ENGINE=MyISAM DEFAULT CHARSET=gbk;"
        "INSERT INTO old.t_qa (QUESTION, ANSWER, PARENT, KU) VALUES ('包邮吗', '满59元包邮', 5, 0);")));
    QString server = connectionString();
    server.replace(QStringLiteral("Database=sabeli"), QStringLiteral("Database=old"));
    {
        RecordingLog r;
        KnowledgeBase kb;
        kb.openKnowledgeBase(QString(), server, r, r);
        ASSERT_TRUE(kb.isOpen());
        EXPECT_EQ(kb.serverTablesToUpgrade().size(), 2u);
        // Its tables are not touched: no topics are seeded into them.
        EXPECT_EQ(kb.selectTopicsOrdered().count(), 0);
        // Text it cannot hold is left out, never a failed write.
        ASSERT_TRUE(kb.insertSelfLearned(QString::fromUtf8("好评\xF0\x9F\x98\x80"), "x"));
        EXPECT_EQ(kb.selectQuestion(int(kb.lastInsertId())).at(0).text(u"question"), QStringLiteral("好评"));
    }
    testsupport::TempHome home;
    auto admin = [&](const QStringList &args) {
        return testsupport::runProgram("sabeli-admin", QStringList{"--home=" + home.path()} + args);
    };
    ASSERT_EQ(admin({"init"}).exitCode, 0);
    ASSERT_TRUE(IniFile(home.file("config/sys.ini")).write("deploy", "server", server));
    const auto upgrade = admin({"kb", "upgrade"});
    EXPECT_EQ(upgrade.exitCode, 0) << upgrade.err.toStdString();
    const QStringList lines = upgrade.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << upgrade.out.toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("t_qa: MyISAM/gbk_chinese_ci -> InnoDB/utf8mb4，原表已备份到 t_qa_backup_")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("（2 行）"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("t_topic: MyISAM/gbk_chinese_ci -> InnoDB/utf8mb4")));
    EXPECT_EQ(lines[3], QStringLiteral("upgraded"));
    EXPECT_EQ(admin({"kb", "upgrade"}).out.split('\n', Qt::SkipEmptyParts).last(), QStringLiteral("up to date"));

    KnowledgeBase kb;
    ASSERT_TRUE(kb.openServer(ServerConnection::parse(server)));
    EXPECT_TRUE(kb.serverTablesToUpgrade().empty());
    const QString emoji = QString::fromUtf8("好评\xF0\x9F\x98\x80");
    ASSERT_TRUE(kb.insertSelfLearned(emoji, "x"));
    EXPECT_EQ(kb.selectQuestion(int(kb.lastInsertId())).at(0).text(u"question"), emoji);
    EXPECT_EQ(kb.query("SELECT ANSWER FROM t_qa where QUESTION = ?", {QStringLiteral("包邮吗")}).at(0).text(u"ANSWER"),
              QStringLiteral("满59元包邮"));
    // A batch now really rolls back, journal rows with it.
    const qint64 end = kb.journalEnd();
    const int before = kb.selectQuestionsForIndex().count();
    ASSERT_TRUE(kb.beginBatch());
    ASSERT_TRUE(kb.insertImportedQuestion("q1", "a1", 1, 0));
    ASSERT_TRUE(kb.insertImportedQuestion("q2", "a2", 1, 0));
    kb.abandonBatch();
    EXPECT_EQ(kb.selectQuestionsForIndex().count(), before);
    EXPECT_EQ(kb.journalEnd(), end);
}

// Two connections, as two seats: one numbering of the journal in commit
// order, and a reader of the other seat sees each change once.
TEST_F(KbServer, TheJournalNumbersTheWritesOfEverySeatInOneSequence) {
    KnowledgeBase a, b;
    ASSERT_TRUE(a.openServer(ServerConnection::parse(connectionString())));
    a.createServerTables();
    ASSERT_TRUE(b.openServer(ServerConnection::parse(connectionString())));
    a.setSeat(QStringLiteral("seat-a"));
    b.setSeat(QStringLiteral("seat-b"));
    const qint64 start = a.journalEnd();
    ASSERT_GE(start, 0);
    // b's transaction waits for a's to commit: the sequences follow commits.
    ASSERT_TRUE(a.beginBatch());
    ASSERT_TRUE(a.insertImportedQuestion("from a", "x", 1, 0));
    const int fromA = int(a.lastInsertId());
    ASSERT_TRUE(a.endBatch());
    ASSERT_TRUE(b.insertImportedQuestion("from b", "y", 1, 0));
    const int fromB = int(b.lastInsertId());
    ASSERT_TRUE(a.deleteQuestion(fromB));
    const JournalRead read = b.readJournal(start, 100);
    ASSERT_TRUE(read.ok) << read.error.toStdString();
    EXPECT_FALSE(read.gap);
    ASSERT_EQ(read.changes.size(), 3u);
    EXPECT_EQ(read.changes[0].id, fromA);
    EXPECT_EQ(read.changes[1].id, fromB);
    EXPECT_EQ(read.changes[2].action, ChangeAction::Deleted);
    for (size_t i = 0; i < read.changes.size(); ++i)
        EXPECT_EQ(read.changes[i].sequence, start + 1 + qint64(i));
    EXPECT_EQ(b.readJournal(read.last, 100).changes.size(), 0u);
}

// A team sharing the server sees one set of figures: two seats counting at
// once lose nothing, and the tables are InnoDB and utf8mb4.
TEST_F(KbServer, SeatsCountUnansweredQuestionsAndUsageTogether) {
    KnowledgeBase admin;
    ASSERT_TRUE(admin.openServer(ServerConnection::parse(connectionString())));
    admin.createServerTables();
    for (const char *table : {"t_unanswered", "t_usage", "t_negative"})
        admin.executeUncounted(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QLatin1String(table)));
    testsupport::expectSeatsCountTogether([this] {
        auto kb = std::make_unique<KnowledgeBase>();
        if (!kb->openServer(ServerConnection::parse(connectionString())))
            return std::unique_ptr<KnowledgeBase>();
        return kb;
    });
    const RowSet tables = admin.query(QStringLiteral(
        "SELECT TABLE_NAME AS name, ENGINE AS engine, TABLE_COLLATION AS collation FROM information_schema.TABLES"
        " WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME IN ('t_unanswered', 't_usage', 't_negative')"));
    ASSERT_EQ(tables.count(), 3);
    for (const Row &row : tables) {
        EXPECT_EQ(row.text(u"engine"), QStringLiteral("InnoDB"));
        EXPECT_TRUE(row.text(u"collation").startsWith(QLatin1String("utf8mb4")));
    }
    KbStatistics stats(admin);
    ASSERT_TRUE(stats.forgetUnanswered(QStringLiteral("包邮吗")));
    testsupport::expectUnansweredRoundTrip(admin);
}

// The robot on the server: a seller's answer learned while the server is
// down waits in the journal and goes in once the server is back, on a new
// connection.
class KbServerRobot : public KbServer {
protected:
    void SetUp() override {
        KbServer::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(admin({"init"}).exitCode, 0);
        const IniFile ini(home.file("config/sys.ini"));
        ini.write("setup", "tick", "100");
        ini.write("setup", "learn", "1");
        ini.write("deploy", "subaccounts", QStringLiteral("客服2"));
        ini.write("kefu", kAccount, "0");
        ini.write("deploy", "server", connectionString());
    }
    testsupport::RunResult admin(const QStringList &args) {
        return testsupport::runProgram("sabeli-admin", QStringList{"--home=" + home.path()} + args);
    }
    // A buyer asks and the robot has read it; the seller's answer is next.
    void buyerAsks(testsupport::HeadlessRobot &robot) {
        chatsim.run({"say", QStringLiteral("丁"), kAccount, QStringLiteral("能便宜点吗")});
        ASSERT_TRUE(chatsim.waitReads(QStringLiteral("丁"), kAccount, 2)) << robot.output().toStdString();
    }
    void sellerAnswers() { chatsim.run({"seller", QStringLiteral("丁"), kAccount, QStringLiteral("已经是最低价了")}); }

    const QString kAccount = QStringLiteral("小店:客服2");
    testsupport::TempHome home;
    testsupport::ChatsimProcess chatsim;
};

TEST_F(KbServerRobot, ALearnedAnswerOutlivesAServerRestart) {
    testsupport::HeadlessRobot robot(home.path());
    ASSERT_TRUE(robot.start({QStringLiteral("tbid=小店")})) << robot.output().toStdString();
    buyerAsks(robot);
    s_server->stop();
    sellerAnswers();
    EXPECT_TRUE(robot.waitFor(QStringLiteral("知识库暂时无法写入"), 60000)) << robot.output().toStdString();
    const QString journal = home.file("learned-journal.txt");
    EXPECT_TRUE(QString::fromUtf8(testsupport::readAll(journal)).contains(QStringLiteral("已经是最低价了")));

    const sabeli::Status restarted = s_server->restart();
    ASSERT_TRUE(restarted.ok()) << restarted.reason().toStdString();
    EXPECT_TRUE(robot.waitFor(QStringLiteral("条等待中的自学内容已写入"), 60000)) << robot.output().toStdString();
    EXPECT_FALSE(QFileInfo::exists(journal));
    EXPECT_EQ(robot.stop(SIGTERM, 30000), 0) << robot.output().toStdString();
    const QString records = admin({"learned"}).out;
    EXPECT_TRUE(records.contains(QStringLiteral(" => 已经是最低价了"))) << records.toStdString();
    EXPECT_FALSE(robot.output().contains(kPassword));
}

// Two seats on one server knowledge base: what one seat changes is answered
// by the robot of the other within a few ticks, across a restart of the
// server; what the robot learns is offered to the other seat.
TEST_F(KbServerRobot, AnEditOnAnotherSeatIsAnsweredAndAServerRestartLosesNothing) {
    const QString automatic = QStringLiteral("小店:客服1");
    const IniFile ini(home.file("config/sys.ini"));
    ini.write("deploy", "subaccounts", QStringLiteral("客服1,客服2"));
    ini.write("kefu", automatic, "1");
    ini.write("deploy", "replies", QStringLiteral("亲，请稍等"));
    testsupport::TempHome otherHome;
    auto seat2 = [&](const QStringList &args) {
        return testsupport::runProgram("sabeli-admin", QStringList{"--home=" + otherHome.path()} + args);
    };
    ASSERT_EQ(seat2({"init"}).exitCode, 0);
    ASSERT_TRUE(IniFile(otherHome.file("config/sys.ini")).write("deploy", "server", connectionString()));
    testsupport::RunResult r = seat2({"qa", "add", "5", "包邮吗", "满59元包邮"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString id = r.out.trimmed();

    testsupport::HeadlessRobot robot(home.path());
    ASSERT_TRUE(robot.start({QStringLiteral("tbid=小店")})) << robot.output().toStdString();
    int buyer = 0;
    // The reply to a new buyer's question, after the greeting.
    auto reply = [&](const QString &message) {
        const QString name = QStringLiteral("买家%1").arg(++buyer);
        const QString said = automatic + QStringLiteral(" 对 ") + name + QStringLiteral(" 说道：");
        chatsim.run({"say", name, automatic, QStringLiteral("在吗")});
        EXPECT_TRUE(robot.waitFor(said, 60000)) << robot.output().toStdString();
        const qsizetype greeted = robot.output().lastIndexOf(said);
        chatsim.run({"say", name, automatic, message});
        for (int i = 0; i < 600 && robot.output().lastIndexOf(said) == greeted; ++i)
            robot.waitFor(QStringLiteral("\u0001"), 100);
        // The editor's stored answer ends with a blank.
        return robot.output().mid(robot.output().lastIndexOf(said) + said.size()).section('\n', 0, 0).trimmed();
    };
    EXPECT_EQ(reply(QStringLiteral("包邮吗")), QStringLiteral("满59元包邮"));
    ASSERT_EQ(seat2({"qa", "edit", id, "--answer=满99元包邮"}).exitCode, 0);
    EXPECT_EQ(reply(QStringLiteral("包邮吗")), QStringLiteral("满99元包邮"));

    // The server goes away in the middle: the other seat's edit fails whole.
    s_server->stop();
    r = seat2({"qa", "edit", id, "--answer=满0元包邮"});
    EXPECT_EQ(r.exitCode, 1);
    const sabeli::Status restarted = s_server->restart();
    ASSERT_TRUE(restarted.ok()) << restarted.reason().toStdString();
    ASSERT_EQ(seat2({"qa", "edit", id, "--answer=满199元包邮"}).exitCode, 0);
    EXPECT_EQ(reply(QStringLiteral("包邮吗")), QStringLiteral("满199元包邮"));

    // What the robot learns reaches the other seat's answer panel.
    buyerAsks(robot);
    sellerAnswers();
    bool offered = false;
    for (int i = 0; i < 100 && !offered; ++i) {
        offered = seat2({"candidates", "能便宜点吗"}).out.contains(QStringLiteral("已经是最低价了"));
        if (!offered)
            QThread::msleep(100);
    }
    EXPECT_TRUE(offered);
    EXPECT_EQ(robot.stop(SIGTERM, 30000), 0) << robot.output().toStdString();

    // The journal holds the record's changes once each, in order.
    KnowledgeBase kb;
    ASSERT_TRUE(kb.openServer(ServerConnection::parse(connectionString())));
    QStringList actions;
    for (const Row &row : kb.query(QStringLiteral("SELECT ACTION FROM t_change where KIND = 0 and ITEM = %1 order by SEQ").arg(id)))
        actions << row.text(u"ACTION");
    EXPECT_EQ(actions, (QStringList{"1", "2", "2"}));
}

// A server that hangs (stopped, connections open) holds the robot in a
// statement; a stop signal still ends it within seconds.
TEST_F(KbServerRobot, AStopSignalEndsTheRobotWhileTheServerHangs) {
    testsupport::HeadlessRobot robot(home.path());
    ASSERT_TRUE(robot.start({QStringLiteral("tbid=小店")})) << robot.output().toStdString();
    buyerAsks(robot);
    s_server->pause();
    sellerAnswers();
    // The robot reads the answer within a few ticks and waits on the server.
    QThread::msleep(1500);
    const int code = robot.stop(SIGTERM, 15000);
    s_server->resume();
    EXPECT_TRUE(code == 0 || code == 1) << code << robot.output().toStdString();
}

} // namespace
