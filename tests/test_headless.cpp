// `sabeli --headless` as a process: start-up, the agent probe, the log and a
// clean end on SIGTERM and SIGINT.
#include "AgentSimProcess.h"
#include "ChatsimSupport.h"
#include "TestSupport.h"

#include "base/CodePage.h"
#include "base/IniFile.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>

#include <csignal>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

class Headless : public ::testing::Test {
protected:
    void SetUp() override {
        const RunResult r = runProgram(QStringLiteral("sabeli-admin"),
                                       {QStringLiteral("--home=") + home.path(), QStringLiteral("init")});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        // A brisk pace: the tests wait for what the robot does, not for its ticks.
        setting("setup", "tick", QStringLiteral("100"));
    }
    void setting(const char *section, const char *key, const QString &value) {
        sabeli::IniFile(home.file(QStringLiteral("config/sys.ini"))).write(section, key, value);
    }
    // Starts the robot and waits until it watches; returns its output so far.
    bool start(QProcess &p, const QStringList &extra = {}) {
        p.start(binPath(QStringLiteral("sabeli")),
                QStringList{QStringLiteral("--headless"), QStringLiteral("--home=") + home.path()} + extra);
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 30000 && p.state() != QProcess::NotRunning) {
            p.waitForReadyRead(100);
            err += QString::fromUtf8(p.readAllStandardError());
            out += QString::fromUtf8(p.readAllStandardOutput());
            if (err.contains(QStringLiteral("sabeli: watching for")))
                return true;
        }
        return false;
    }
    int stop(QProcess &p, int signal) {
        ::kill(pid_t(p.processId()), signal);
        if (!p.waitForFinished(10000)) {
            p.kill();
            p.waitForFinished(5000);
            return -1;
        }
        out += QString::fromUtf8(p.readAllStandardOutput());
        err += QString::fromUtf8(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    TempHome home;
    QString out, err;
};

TEST_F(Headless, StartsPrintsItsEventsAndEndsCleanlyOnEitherSignal) {
    AgentSimProcess agent(QStringLiteral("[/run.txt]\nrunning\n"));
    ASSERT_TRUE(agent.running());
    setting("agent", "agenturl", agent.base());
    setting("agent", "agenturl2", QStringLiteral("http://127.0.0.1:1/fallback"));
    setting("deploy", "help", QStringLiteral("请直接提问"));
    setting("deploy", "replies", QStringLiteral("一||二"));
    for (int signal : {SIGTERM, SIGINT}) {
        out.clear();
        err.clear();
        QProcess p;
        ASSERT_TRUE(start(p, {QStringLiteral("tbid=小店")})) << err.toStdString();
        EXPECT_EQ(stop(p, signal), 0) << err.toStdString();
        // The start-up notes, first to last from the top of the list.
        EXPECT_TRUE(out.contains(QStringLiteral("帮助信息=请直接提问\n回复方式=顺序回复\n默认回复=二\n默认回复=一\n")))
            << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("--初始化字典\n"))) << out.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("agent ") + agent.base())) << err.toStdString();
    }
    const QString log = sabeli::fromAnsi(readAll(
        home.file(QStringLiteral("log/chatlog-%1.txt").arg(QDate::currentDate().toString(QStringLiteral("yyyy-M-d"))))));
    EXPECT_EQ(log.count(QStringLiteral(" : 机器人启动\r\n")), 2) << log.toStdString();
}

TEST_F(Headless, AnAgentThatIsNotRunningSwitchesToTheFallback) {
    AgentSimProcess agent(QStringLiteral("[/run.txt]\nstopped\n"));
    ASSERT_TRUE(agent.running());
    setting("agent", "agenturl", agent.base());
    setting("agent", "agenturl2", QStringLiteral("http://127.0.0.1:1/fallback"));
    setting("setup", "tbid", QStringLiteral("小店"));
    QProcess p;
    ASSERT_TRUE(start(p)) << err.toStdString();
    EXPECT_EQ(stop(p, SIGTERM), 0);
    EXPECT_TRUE(err.contains(QStringLiteral("agent http://127.0.0.1:1/fallback"))) << err.toStdString();
}

TEST_F(Headless, AStopSignalDoesNotWaitForAParcelQueryInFlight) {
    ChatsimProcess chatsim;
    AgentSimProcess agent(QStringLiteral("[/run.txt]\nrunning\n[/wuliu.jsp]\n已发出\n"));
    ASSERT_TRUE(agent.running());
    setting("agent", "agenturl", agent.base());
    setting("deploy", "subaccounts", QStringLiteral("客服1"));
    setting("kefu", "小店:客服1", QStringLiteral("1"));
    QProcess p;
    ASSERT_TRUE(start(p, {QStringLiteral("tbid=小店")})) << err.toStdString();
    // The agent stops answering; the buyer asks for the parcel.
    ASSERT_EQ(agent.control(QStringLiteral("mode hang")), QStringLiteral("ok"));
    chatsim.run({QStringLiteral("say"), QStringLiteral("买家"), QStringLiteral("小店:客服1"), QStringLiteral("查件")});
    QElapsedTimer waited;
    waited.start();
    while (!out.contains(QStringLiteral("买家 说道：查件")) && waited.elapsed() < 20000) {
        p.waitForReadyRead(100);
        out += QString::fromUtf8(p.readAllStandardOutput());
    }
    ASSERT_TRUE(out.contains(QStringLiteral("买家 说道：查件"))) << out.toStdString();
    // The request would wait out its 60 s time-out; the signal ends it now.
    ::kill(pid_t(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(40000));
    EXPECT_EQ(p.exitCode(), 0);
    out += QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_FALSE(out.contains(QStringLiteral("对 买家 说道：已发出")));
}

TEST_F(Headless, RefusesToRunWithoutAShopAccount) {
    const RunResult r = runProgram(QStringLiteral("sabeli"),
                                   {QStringLiteral("--headless"), QStringLiteral("--home=") + home.path()});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("no shop account"))) << r.err.toStdString();
}

} // namespace
