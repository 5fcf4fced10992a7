// The knowledge base on a real MariaDB server started by the test itself.
#include "ChatsimSupport.h"
#include "HeadlessRobot.h"
#include "KbSupport.h"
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
        QString error;
        s_ready = s_server->start(error);
        s_error = error;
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
    CSabeliApp app;
    testsupport::TempHome home;
    app.home = home.path();
    app.deploy.server = connectionString();
    {
        RecordingLog r;
        KnowledgeBase kb;
        kb.OpenKnowledgeBase(app.home, app.deploy.server, r, r);
        EXPECT_EQ(r.lines.join('|').toStdString(), "event: 链接Mysql数据库");
        ASSERT_TRUE(kb.isOpen());
        EXPECT_EQ(kb.dialect(), Dialect::MariaDB);
        EXPECT_FALSE(QFileInfo::exists(localDatabasePath(home.path())));

        // The server tables exist with the columns of the server schema.
        const RowSet topics = kb.selectTopicsOrdered();
        ASSERT_TRUE(topics.ok()) << topics.error().toStdString();
        EXPECT_EQ(topics.count(), 0);
        EXPECT_EQ(kb.selectQuestionsForIndex().columnNames(),
                  (QStringList{"ID", "QUESTION", "ANSWER", "PARENT", "KU", "RTF"}));
        // Schema steps fail harmlessly on the server's tables.
        EXPECT_TRUE(kb.probeTopicTable());
        EXPECT_FALSE(kb.addRtfColumn());
        EXPECT_FALSE(kb.addTopicPrimaryKey());
        EXPECT_FALSE(kb.UpgradeLegacySchema());
        EXPECT_EQ(kb.seedTopics(), 5);
        EXPECT_EQ(kb.seedTopics(), 0);
        EXPECT_EQ(kb.selectTopicsOrdered().count(), 5);
        ASSERT_TRUE(kb.ExecuteSql("delete from t_topic"));

        testsupport::expectValuesRoundTrip(kb);
        ASSERT_TRUE(kb.ExecuteSql("delete from t_qa"));
        ASSERT_TRUE(kb.ExecuteSql("delete from t_topic"));
        testsupport::expectSearches(kb);

        // Characters outside the server's gbk are dropped, never a failed insert.
        ASSERT_TRUE(kb.insertSelfLearned(QString::fromUtf8("价格€100好评\xF0\x9F\x98\x80，多谢❜"), "x"));
        const RowSet reduced = kb.selectQuestion(int(kb.lastInsertId()));
        ASSERT_EQ(reduced.count(), 1);
        EXPECT_EQ(reduced.at(0).text(u"question"), "价格100好评，多谢");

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
        EXPECT_FALSE(kb.UpgradeLegacySchema());
    }
    {
        // A second start shows nothing new; the tables are kept as they are.
        RecordingLog r;
        KnowledgeBase kb;
        kb.OpenKnowledgeBase(app.home, app.deploy.server, r, r);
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

    QString error;
    ASSERT_TRUE(s_server->restart(error)) << error.toStdString();
    EXPECT_TRUE(robot.waitFor(QStringLiteral("条等待中的自学内容已写入"), 60000)) << robot.output().toStdString();
    EXPECT_FALSE(QFileInfo::exists(journal));
    EXPECT_EQ(robot.stop(SIGTERM, 30000), 0) << robot.output().toStdString();
    const QString records = admin({"learned"}).out;
    EXPECT_TRUE(records.contains(QStringLiteral(" => 已经是最低价了"))) << records.toStdString();
    EXPECT_FALSE(robot.output().contains(kPassword));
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
