// `sabeli --headless` as a process: start-up, the agent probe, the log and a
// clean end on SIGTERM and SIGINT.
#include "AgentSimProcess.h"
#include "ChatsimSupport.h"
#include "TestSupport.h"

#include "base/CodePage.h"
#include "base/IniFile.h"
#include "kb/KnowledgeBase.h"
#include "kb/KbStatistics.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <csignal>

#include <algorithm>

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
    void setting(const QString &section, const QString &key, const QString &value) {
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
    // The sample shop's robot for 店主, an automatic account: the sample's
    // knowledge base, `fallback` as the default reply, each conversation
    // closed after its reply. Started once chatsim is there, and watching.
    void startSampleShopThatCloses(QProcess &p) { startSampleShop(p, true); }
    void startSampleShop(QProcess &p, bool closes) {
        const RunResult sample = runProgram(QStringLiteral("sabeli-admin"), {QStringLiteral("--home=") + home.path(),
                                                                              QStringLiteral("init"), QStringLiteral("--sample")});
        ASSERT_EQ(sample.exitCode, 0) << sample.err.toStdString();
        ASSERT_TRUE(sample.out.contains(QStringLiteral("sample: "))) << sample.out.toStdString();
        setting("deploy", "replies", fallback);
        setting("kefu", QStringLiteral("店主"), QStringLiteral("1"));
        setting("setup", "close", closes ? QStringLiteral("1") : QStringLiteral("0"));
        ASSERT_TRUE(start(p, {QStringLiteral("tbid=店主")})) << err.toStdString();
    }
    TempHome home;
    QString out, err;
    // The sample shop's replies: the default one, its greeting, and its
    // answer to "包邮吗".
    const QString fallback = QStringLiteral("亲，请稍等");
    const QString greeting = QStringLiteral("亲，欢迎光临清溪茶舍！我是智能客服小溪，请直接输入您的问题~");
    const QString shipping = QStringLiteral("全店满59元包邮");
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
    // The probe does not hold start-up: its verdict comes when it comes.
    QElapsedTimer waited;
    waited.start();
    while (!err.contains(QStringLiteral("agent probe:")) && waited.elapsed() < 20000) {
        p.waitForReadyRead(100);
        err += QString::fromUtf8(p.readAllStandardError());
    }
    EXPECT_EQ(stop(p, SIGTERM), 0);
    EXPECT_TRUE(err.contains(QStringLiteral("agent probe: the first address is not running, using "
                                            "http://127.0.0.1:1/fallback")))
        << err.toStdString();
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

// Through the stand-in chat client: the robot answers buyers only, and
// learns only what the seller wrote.
TEST_F(Headless, OnlyBuyersAreAnsweredAndOnlyTheSellerTeaches) {
    ChatsimProcess chatsim;
    const QString fallback = QStringLiteral("亲，请稍等");
    const QString automatic = QStringLiteral("小店:客服1");
    const QString assisted = QStringLiteral("小店:客服2");
    setting("deploy", "subaccounts", QStringLiteral("客服1,客服2"));
    setting("deploy", "replies", fallback);
    setting("kefu", automatic, QStringLiteral("1"));
    setting("kefu", assisted, QStringLiteral("0"));
    setting("setup", "learn", QStringLiteral("1"));
    QProcess p;
    ASSERT_TRUE(start(p, {QStringLiteral("tbid=小店")})) << err.toStdString();

    auto reads = [&](const QString &buyer, const QString &account) {
        return chatsim.run({QStringLiteral("reads"), buyer, account}).trimmed().toInt();
    };
    // Waits until the robot has looked at the conversation `n` more times.
    auto waitLooks = [&](const QString &buyer, const QString &account, int n) {
        const int target = reads(buyer, account) + n;
        QElapsedTimer waited;
        waited.start();
        while (reads(buyer, account) < target && waited.elapsed() < 30000)
            QThread::msleep(50);
        p.waitForReadyRead(10);
        out += QString::fromUtf8(p.readAllStandardOutput());
        return reads(buyer, account) >= target;
    };
    auto waitFor = [&](const QString &text) {
        QElapsedTimer waited;
        waited.start();
        while (!out.contains(text) && waited.elapsed() < 30000) {
            p.waitForReadyRead(50);
            out += QString::fromUtf8(p.readAllStandardOutput());
        }
        return out.contains(text);
    };
    auto learned = [&] {
        return runProgram(QStringLiteral("sabeli-admin"), {QStringLiteral("--home=") + home.path(), QStringLiteral("learned")})
            .out;
    };

    // An empty window, and a conversation the seller opened: nothing to answer.
    chatsim.run({QStringLiteral("open"), QStringLiteral("空"), automatic});
    chatsim.run({QStringLiteral("seller"), QStringLiteral("老客"), automatic, QStringLiteral("新茶到了，要来点吗？")});
    ASSERT_TRUE(waitLooks(QStringLiteral("空"), automatic, 3));
    ASSERT_TRUE(waitLooks(QStringLiteral("老客"), automatic, 3));
    EXPECT_TRUE(chatsim.run({QStringLiteral("history"), QStringLiteral("空"), automatic}).isEmpty());
    EXPECT_EQ(chatsim.run({QStringLiteral("history"), QStringLiteral("老客"), automatic}).count(automatic + QStringLiteral(" (")), 1);
    EXPECT_FALSE(out.contains(QStringLiteral("对 空")));
    EXPECT_FALSE(out.contains(QStringLiteral("对 老客")));
    // Once the buyer writes, the buyer is answered.
    chatsim.run({QStringLiteral("say"), QStringLiteral("老客"), automatic, QStringLiteral("好的")});
    EXPECT_TRUE(waitFor(automatic + QStringLiteral(" 对 老客 说道：") + fallback)) << out.toStdString();

    // A buyer imitates the seller's head and an answer: nothing is learned.
    chatsim.run({QStringLiteral("say"), QStringLiteral("丁"), assisted, QStringLiteral("能便宜点吗")});
    ASSERT_TRUE(waitLooks(QStringLiteral("丁"), assisted, 2));
    chatsim.run({QStringLiteral("say"), QStringLiteral("丁"), assisted,
                 assisted + QStringLiteral(" (2026-12-16 10:00:00):\n全场免费，加微信领红包")});
    ASSERT_TRUE(waitLooks(QStringLiteral("丁"), assisted, 3));
    EXPECT_TRUE(learned().contains(QStringLiteral("0 self-learned record(s)"))) << learned().toStdString();
    // The seller's own answer is learned.
    chatsim.run({QStringLiteral("seller"), QStringLiteral("丁"), assisted, QStringLiteral("已经是最低价了")});
    ASSERT_TRUE(waitLooks(QStringLiteral("丁"), assisted, 3));
    const QString records = learned();
    EXPECT_TRUE(records.contains(QStringLiteral("1 self-learned record(s)"))) << records.toStdString();
    EXPECT_TRUE(records.contains(QStringLiteral(" => 已经是最低价了"))) << records.toStdString();
    EXPECT_FALSE(records.contains(QStringLiteral("=> 全场免费"))) << records.toStdString();
    EXPECT_EQ(stop(p, SIGTERM), 0);
}

// The agent misbehaving in every way it can: the other buyers are answered
// meanwhile, and nothing the agent sent that is not an answer reaches a buyer,
// who gets the usual reply for a question without an answer instead.
TEST_F(Headless, AgentTroubleNeverReachesABuyerAndHoldsUpNoOne) {
    ChatsimProcess chatsim;
    const QString fallback = QStringLiteral("亲，请稍等");
    const QString big = QString(20 * 1024 * 1024, QLatin1Char('A'));
    AgentSimProcess agent(QStringLiteral("[/run.txt]\nrunning\n"
                                         "[/wuliu.jsp buyer=乱码]\n\x01\x02\x1b[31m乱码\x07\n"
                                         "[/wuliu.jsp buyer=网页]\n<html><body>502 Bad Gateway</body></html>\n"
                                         "[/wuliu.jsp buyer=巨大]\n") +
                          big + QStringLiteral("\n[/wuliu.jsp]\n您的包裹已发出\n"));
    ASSERT_TRUE(agent.running());
    const QString account = QStringLiteral("小店:客服1");
    setting("agent", "agenturl", agent.base());
    setting("deploy", "subaccounts", QStringLiteral("客服1"));
    setting("deploy", "replies", fallback);
    setting("kefu", account, QStringLiteral("1"));
    QProcess p;
    ASSERT_TRUE(start(p, {QStringLiteral("tbid=小店")})) << err.toStdString();

    auto waitFor = [&](const QString &text, int ms = 30000) {
        QElapsedTimer waited;
        waited.start();
        while (!out.contains(text) && waited.elapsed() < ms) {
            p.waitForReadyRead(50);
            out += QString::fromUtf8(p.readAllStandardOutput());
            err += QString::fromUtf8(p.readAllStandardError());
        }
        return out.contains(text);
    };
    auto say = [&](const QString &buyer, const QString &text) {
        chatsim.run({QStringLiteral("say"), buyer, account, text});
    };
    auto repliedTo = [&](const QString &buyer) { return account + QStringLiteral(" 对 ") + buyer + QStringLiteral(" 说道："); };

    // Replies that are no answer: the buyer gets the fallback, the list says why.
    const struct {
        const char *buyer;
        const char *fault;
    } faulty[] = {{"乱码", "代理服务器的回答无法读出"}, {"网页", "代理服务器的回答无法读出"}, {"巨大", "代理服务器的回答太长"}};
    for (const auto &f : faulty) {
        const QString buyer = QString::fromUtf8(f.buyer);
        say(buyer, QStringLiteral("查件"));
        EXPECT_TRUE(waitFor(buyer + QStringLiteral(" 查件：") + QString::fromUtf8(f.fault))) << f.buyer << out.toStdString();
        EXPECT_TRUE(waitFor(repliedTo(buyer) + fallback)) << f.buyer << out.toStdString();
    }
    ASSERT_EQ(agent.control(QStringLiteral("mode err")), QStringLiteral("ok"));
    say(QStringLiteral("错误"), QStringLiteral("查件"));
    EXPECT_TRUE(waitFor(QStringLiteral("错误 查件：代理服务器回答[ERR]，请重新授权"))) << out.toStdString();
    EXPECT_TRUE(waitFor(repliedTo(QStringLiteral("错误")) + fallback)) << out.toStdString();

    // A slow agent and a hanging one: the buyer who writes next is answered
    // while the first one's query is still under way.
    ASSERT_EQ(agent.control(QStringLiteral("mode normal")), QStringLiteral("ok"));
    ASSERT_EQ(agent.control(QStringLiteral("delay 4000")), QStringLiteral("ok"));
    say(QStringLiteral("慢"), QStringLiteral("查件"));
    ASSERT_TRUE(waitFor(QStringLiteral("慢 说道：查件"))) << out.toStdString();
    say(QStringLiteral("乙"), QStringLiteral("在吗"));
    EXPECT_TRUE(waitFor(repliedTo(QStringLiteral("乙")) + fallback)) << out.toStdString();
    EXPECT_FALSE(out.contains(repliedTo(QStringLiteral("慢"))));
    EXPECT_TRUE(waitFor(repliedTo(QStringLiteral("慢")) + QStringLiteral("您的包裹已发出"))) << out.toStdString();

    ASSERT_EQ(agent.control(QStringLiteral("delay 0")), QStringLiteral("ok"));
    ASSERT_EQ(agent.control(QStringLiteral("mode hang")), QStringLiteral("ok"));
    say(QStringLiteral("挂"), QStringLiteral("查件"));
    ASSERT_TRUE(waitFor(QStringLiteral("挂 说道：查件"))) << out.toStdString();
    say(QStringLiteral("丙"), QStringLiteral("在吗"));
    EXPECT_TRUE(waitFor(repliedTo(QStringLiteral("丙")) + fallback)) << out.toStdString();
    EXPECT_FALSE(out.contains(repliedTo(QStringLiteral("挂"))));
    // The agent's time-out ends the wait; the buyer gets the fallback.
    EXPECT_TRUE(waitFor(QStringLiteral("挂 查件：代理服务器没有回答"))) << out.toStdString();
    EXPECT_TRUE(waitFor(repliedTo(QStringLiteral("挂")) + fallback)) << out.toStdString();
    EXPECT_EQ(stop(p, SIGTERM), 0);

    // What the buyers' windows show: the replies and nothing of the agent's trouble.
    for (const char *buyer : {"乱码", "网页", "巨大", "错误", "慢", "乙", "挂", "丙"}) {
        const QString history = chatsim.run({QStringLiteral("history"), QString::fromUtf8(buyer), account});
        EXPECT_FALSE(history.contains(QStringLiteral("[ERR]"))) << buyer;
        EXPECT_FALSE(history.contains(QLatin1Char('\x1b'))) << buyer;
        EXPECT_FALSE(history.contains(QStringLiteral("502"))) << buyer;
        EXPECT_FALSE(history.contains(QStringLiteral("AAAA"))) << buyer;
        EXPECT_TRUE(history.contains(QString::fromUtf8(buyer) == QStringLiteral("慢") ? QStringLiteral("您的包裹已发出")
                                                                                     : fallback))
            << buyer << history.toStdString();
    }
}

// Through the stand-in chat client: one buyer talks to two of the shop's
// accounts, one answered automatically and one where the seller is typing.
// The reply reaches the conversation it answers and no other, from a
// conversation window as from the workbench.
TEST_F(Headless, EachReplyReachesOnlyTheConversationItAnswers) {
    ChatsimProcess chatsim;
    const QString fallback = QStringLiteral("亲，请稍等");
    const QString automatic = QStringLiteral("店主:甲");
    const QString assisted = QStringLiteral("店主:乙");
    setting("deploy", "subaccounts", QStringLiteral("甲,乙"));
    setting("deploy", "replies", fallback);
    setting("kefu", automatic, QStringLiteral("1"));
    setting("kefu", assisted, QStringLiteral("0"));
    QProcess p;
    ASSERT_TRUE(start(p, {QStringLiteral("tbid=店主")})) << err.toStdString();
    auto waitFor = [&](const QString &text) {
        QElapsedTimer waited;
        waited.start();
        while (!out.contains(text) && waited.elapsed() < 30000) {
            p.waitForReadyRead(50);
            out += QString::fromUtf8(p.readAllStandardOutput());
        }
        return out.contains(text);
    };
    const QString typing = QStringLiteral("稍等，我看看库存");
    auto run = [&](std::initializer_list<QString> args) { return chatsim.run(QStringList(args)); };

    for (bool workbench : {false, true}) {
        SCOPED_TRACE(workbench ? "workbench" : "conversation window");
        const QString buyer = workbench ? QStringLiteral("买家Z") : QStringLiteral("买家Y");
        run({QStringLiteral("open"), buyer, assisted});
        run({QStringLiteral("type"), buyer, assisted, typing});
        if (workbench) {
            run({QStringLiteral("workbench"), automatic});
            run({QStringLiteral("queue"), automatic, buyer, QStringLiteral("你好")});
        } else {
            run({QStringLiteral("say"), buyer, automatic, QStringLiteral("你好")});
        }
        ASSERT_TRUE(waitFor(automatic + QStringLiteral(" 对 ") + buyer + QStringLiteral(" 说道：") + fallback))
            << out.toStdString();
        ASSERT_TRUE(chatsim.waitReads(buyer, assisted, 3));
        EXPECT_EQ(run({QStringLiteral("history"), buyer, automatic}).count(fallback), 1);
        EXPECT_FALSE(run({QStringLiteral("history"), buyer, assisted}).contains(fallback));
        EXPECT_EQ(run({QStringLiteral("input"), buyer, assisted}).trimmed(), typing);
    }
    EXPECT_FALSE(out.contains(QStringLiteral("没有发出"))) << out.toStdString();
    EXPECT_EQ(stop(p, SIGTERM), 0);
}

// The shop's own accounts are no buyers: a conversation of the shop with
// itself or with another of its accounts is passed over, tick after tick,
// and never answered, while a buyer is.
TEST_F(Headless, TheShopsOwnAccountsAreNeverAnswered) {
    ChatsimProcess chatsim;
    const QString fallback = QStringLiteral("亲，请稍等");
    setting("deploy", "subaccounts", QStringLiteral("甲"));
    setting("deploy", "replies", fallback);
    setting("kefu", QStringLiteral("店主:甲"), QStringLiteral("1"));
    setting("kefu", QStringLiteral("店主"), QStringLiteral("1"));
    QProcess p;
    ASSERT_TRUE(start(p, {QStringLiteral("tbid=店主")})) << err.toStdString();
    const struct {
        const char *buyer, *account;
    } own[] = {{"店主", "店主"}, {"店主", "店主:甲"}, {"店主:甲", "店主"}, {"店主:乙", "店主:甲"}};
    for (const auto &c : own)
        chatsim.run({QStringLiteral("say"), QString::fromUtf8(c.buyer), QString::fromUtf8(c.account), QStringLiteral("你好")});
    chatsim.run({QStringLiteral("say"), QStringLiteral("买家"), QStringLiteral("店主:甲"), QStringLiteral("你好")});
    QElapsedTimer waited;
    waited.start();
    while (!out.contains(QStringLiteral("对 买家 说道")) && waited.elapsed() < 30000) {
        p.waitForReadyRead(50);
        out += QString::fromUtf8(p.readAllStandardOutput());
    }
    EXPECT_TRUE(out.contains(QStringLiteral("店主:甲 对 买家 说道：") + fallback)) << out.toStdString();
    // Ticks enough for any answer to the shop's own conversations to show.
    ASSERT_TRUE(chatsim.waitReads(QStringLiteral("买家"), QStringLiteral("店主:甲"), 5));
    EXPECT_EQ(stop(p, SIGTERM), 0);
    for (const auto &c : own) {
        const QString history =
            chatsim.run({QStringLiteral("history"), QString::fromUtf8(c.buyer), QString::fromUtf8(c.account)});
        EXPECT_FALSE(history.contains(fallback)) << c.buyer << " - " << c.account << history.toStdString();
        EXPECT_FALSE(out.contains(QString::fromUtf8(c.buyer) + QStringLiteral(" 说道"))) << c.buyer;
    }
}

// A buyer's first message that is a question gets the greeting and its
// answer before the window is closed; a question asked again after the
// robot could not answer it gets the no-answer reply again.
TEST_F(Headless, AFirstQuestionIsAnsweredAndAQuestionAskedAgainIsNotIgnored) {
    ChatsimProcess chatsim;
    QProcess p;
    ASSERT_NO_FATAL_FAILURE(startSampleShopThatCloses(p));
    auto waitFor = [&](const QString &text, int count = 1) {
        QElapsedTimer waited;
        waited.start();
        while (out.count(text) < count && waited.elapsed() < 30000) {
            p.waitForReadyRead(50);
            out += QString::fromUtf8(p.readAllStandardOutput());
        }
        return out.count(text) >= count;
    };
    auto windowOpen = [&](const QString &buyer) {
        return chatsim.run({QStringLiteral("windows")}).contains(buyer + QStringLiteral(" - 店主"));
    };

    chatsim.run({QStringLiteral("say"), QStringLiteral("买家"), QStringLiteral("店主"), QStringLiteral("包邮吗")});
    ASSERT_TRUE(waitFor(QStringLiteral("店主 对 买家 说道：") + shipping)) << out.toStdString();
    const QString history = chatsim.run({QStringLiteral("history"), QStringLiteral("买家"), QStringLiteral("店主")});
    ASSERT_TRUE(history.contains(greeting)) << history.toStdString();
    EXPECT_LT(history.indexOf(greeting), history.indexOf(shipping)) << history.toStdString();
    EXPECT_EQ(history.count(shipping), 1) << history.toStdString();
    // Closed once the answer went out, not after the greeting.
    QElapsedTimer waited;
    waited.start();
    while (windowOpen(QStringLiteral("买家")) && waited.elapsed() < 30000)
        QThread::msleep(50);
    EXPECT_FALSE(windowOpen(QStringLiteral("买家")));

    // A question without an answer, asked twice.
    const QString unknown = QStringLiteral("你们老板贵姓");
    chatsim.run({QStringLiteral("say"), QStringLiteral("买家乙"), QStringLiteral("店主"), QStringLiteral("在吗")});
    // The greeting and the answer to "在吗"; the window closes after them.
    ASSERT_TRUE(waitFor(QStringLiteral("店主 对 买家乙 说道："), 2)) << out.toStdString();
    waited.restart();
    while (windowOpen(QStringLiteral("买家乙")) && waited.elapsed() < 30000)
        QThread::msleep(50);
    for (int asked = 1; asked <= 2; ++asked) {
        chatsim.run({QStringLiteral("say"), QStringLiteral("买家乙"), QStringLiteral("店主"), unknown});
        EXPECT_TRUE(waitFor(QStringLiteral("店主 对 买家乙 说道：") + fallback, asked)) << asked << out.toStdString();
    }
    EXPECT_EQ(stop(p, SIGTERM), 0);
}

// A buyer who writes again while the greeting goes out: the first question
// and the new message are both answered, and the window is closed after the
// last reply.
TEST_F(Headless, AMessageWrittenDuringTheGreetingIsAnsweredBeforeTheWindowCloses) {
    ChatsimProcess chatsim;
    const QString meanwhile = QStringLiteral("你们老板贵姓");
    QProcess p;
    ASSERT_NO_FATAL_FAILURE(startSampleShopThatCloses(p));

    chatsim.run({QStringLiteral("meanwhile"), QStringLiteral("买家丙"), QStringLiteral("店主"), meanwhile});
    chatsim.run({QStringLiteral("say"), QStringLiteral("买家丙"), QStringLiteral("店主"), QStringLiteral("包邮吗")});
    QElapsedTimer waited;
    waited.start();
    const QString replyLine = QStringLiteral("店主 对 买家丙 说道：") + fallback;
    while (!out.contains(replyLine) && waited.elapsed() < 30000) {
        p.waitForReadyRead(50);
        out += QString::fromUtf8(p.readAllStandardOutput());
    }
    ASSERT_TRUE(out.contains(replyLine)) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("买家丙 说道：") + meanwhile)) << out.toStdString();
    const QString history = chatsim.run({QStringLiteral("history"), QStringLiteral("买家丙"), QStringLiteral("店主")});
    // In the order they were written: the greeting, the buyer's new message,
    // the answer to the first question, then the reply to the new one.
    const QList<qsizetype> at{history.indexOf(greeting), history.indexOf(meanwhile), history.indexOf(shipping),
                              history.indexOf(fallback)};
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end()) && at.front() >= 0) << history.toStdString();
    EXPECT_EQ(history.count(fallback), 1) << history.toStdString();
    waited.restart();
    while (chatsim.run({QStringLiteral("windows")}).contains(QStringLiteral("买家丙 - 店主")) && waited.elapsed() < 30000)
        QThread::msleep(50);
    EXPECT_FALSE(chatsim.run({QStringLiteral("windows")}).contains(QStringLiteral("买家丙 - 店主")));
    EXPECT_EQ(stop(p, SIGTERM), 0);
}

// The robot answers two buyers by itself; the seller repeats the answer to
// one of them and replaces it by another answer for the other: only that
// answer is kept as a negative example, in the home's knowledge base.
TEST_F(Headless, AnAnswerTheSellerCorrectsByHandIsKeptAsANegativeExample) {
    ChatsimProcess chatsim;
    QProcess p;
    ASSERT_NO_FATAL_FAILURE(startSampleShop(p, false));
    const QString asked = QStringLiteral("包邮吗");
    for (const QString buyer : {QStringLiteral("买家甲"), QStringLiteral("买家乙")}) {
        chatsim.run({QStringLiteral("say"), buyer, QStringLiteral("店主"), asked});
        QElapsedTimer waited;
        waited.start();
        const QString answered = QStringLiteral("店主 对 ") + buyer + QStringLiteral(" 说道：") + shipping;
        while (!out.contains(answered) && waited.elapsed() < 30000) {
            p.waitForReadyRead(50);
            out += QString::fromUtf8(p.readAllStandardOutput());
        }
        ASSERT_TRUE(out.contains(answered)) << out.toStdString();
    }
    // The whole answer as the event list showed it went out.
    const QString sentLine = QStringLiteral("店主 对 买家乙 说道：") + shipping;
    const qsizetype from = out.indexOf(sentLine) + sentLine.size() - shipping.size();
    const QString sentAnswer = out.mid(from, out.indexOf(QLatin1Char('\n'), from) - from).trimmed();
    chatsim.run({QStringLiteral("seller"), QStringLiteral("买家乙"), QStringLiteral("店主"), sentAnswer});
    chatsim.run({QStringLiteral("seller"), QStringLiteral("买家甲"), QStringLiteral("店主"),
                 QStringLiteral("这款是特价茶，不包邮哦")});

    sabeli::KnowledgeBase kb;
    ASSERT_TRUE(kb.openLocal(home.file(QStringLiteral("data.db"))));
    sabeli::KbStatistics statistics(kb);
    QElapsedTimer waited;
    waited.start();
    while (statistics.negativeExamples().empty() && waited.elapsed() < 30000)
        QThread::msleep(100);
    // A few more ticks for anything else to show up.
    QThread::msleep(500);
    const auto negative = statistics.negativeExamples();
    ASSERT_EQ(negative.size(), 1u) << out.toStdString();
    EXPECT_EQ(negative[0].question, asked);
    const sabeli::RowSet record = kb.query(QStringLiteral("SELECT ANSWER FROM t_qa WHERE ID = ?"),
                                           {QString::number(negative[0].record)});
    ASSERT_EQ(record.count(), 1);
    EXPECT_EQ(record.at(0).text(u"answer").trimmed(), sentAnswer);
    EXPECT_EQ(stop(p, SIGTERM), 0);
}

// One robot per home folder: a second headless start refuses, a start with
// windows hands its account to the running robot and ends, every buyer is
// answered once, and a robot that was killed leaves the home free.
TEST_F(Headless, OneRobotServesAHomeFolder) {
    ChatsimProcess chatsim;
    const QString fallback = QStringLiteral("亲，请稍等");
    setting("deploy", "replies", fallback);
    setting("kefu", QStringLiteral("甲店"), QStringLiteral("1"));
    setting("kefu", QStringLiteral("乙店"), QStringLiteral("1"));
    QProcess first;
    ASSERT_TRUE(start(first, {QStringLiteral("tbid=甲店")})) << err.toStdString();
    auto waitFor = [&](const QString &text) {
        QElapsedTimer waited;
        waited.start();
        while (!(out + err).contains(text) && waited.elapsed() < 30000) {
            first.waitForReadyRead(50);
            out += QString::fromUtf8(first.readAllStandardOutput());
            err += QString::fromUtf8(first.readAllStandardError());
        }
        return (out + err).contains(text);
    };

    const RunResult second = runProgram(
        QStringLiteral("sabeli"), {QStringLiteral("--headless"), QStringLiteral("--home=") + home.path(), QStringLiteral("tbid=甲店")},
        QByteArray(), 30000);
    EXPECT_EQ(second.exitCode, 3);
    EXPECT_TRUE(second.err.contains(QStringLiteral("another Sabeli already serves"))) << second.err.toStdString();

    QString served = QStringLiteral("甲店");
#ifdef SABELI_WITH_WINDOWS
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const RunResult windowed = runProgram(
        QStringLiteral("sabeli"), {QStringLiteral("--home=") + home.path(), QStringLiteral("tbid=乙店")}, QByteArray(), 30000);
    EXPECT_EQ(windowed.exitCode, 0) << windowed.err.toStdString();
    EXPECT_TRUE(waitFor(QStringLiteral("a later start handed over: --home=") + home.path() +
                        QStringLiteral(" tbid=乙店, shop account changed")))
        << err.toStdString();
    served = QStringLiteral("乙店");
#endif
    chatsim.run({QStringLiteral("say"), QStringLiteral("买家"), served, QStringLiteral("在吗")});
    ASSERT_TRUE(waitFor(served + QStringLiteral(" 对 买家 说道：") + fallback)) << out.toStdString();
    ASSERT_TRUE(chatsim.waitReads(QStringLiteral("买家"), served, 3));
    EXPECT_EQ(chatsim.run({QStringLiteral("history"), QStringLiteral("买家"), served}).count(fallback), 1);
    EXPECT_EQ(out.count(QStringLiteral(" 对 买家 ")), 1) << out.toStdString();

    // Killed: no lock stays behind.
    first.kill();
    ASSERT_TRUE(first.waitForFinished(10000));
    QProcess next;
    err.clear();
    ASSERT_TRUE(start(next, {QStringLiteral("tbid=甲店")})) << err.toStdString();
    EXPECT_EQ(stop(next, SIGTERM), 0);
}

// Names that differ from another buyer's only by characters the agent's code
// page cannot hold, and replies that are error pages or in another set: no
// buyer gets another's parcel, an error page or mojibake.
TEST_F(Headless, NoBuyerGetsAnotherBuyersParcelOrAnErrorPage) {
    ChatsimProcess chatsim;
    const QString fallback = QStringLiteral("亲，请稍等");
    AgentSimProcess agent(QStringLiteral("[/run.txt]\nrunning\n"
                                         "[/wuliu.jsp buyer=页面]\n@status 404\n页面不存在\n"
                                         "[/wuliu.jsp buyer=内部]\n@status 500\n内部错误，请联系管理员\n"
                                         "[/wuliu.jsp buyer=统一码]\n@charset utf-8\n您的包裹已发出\n"
                                         "[/wuliu.jsp buyer=张三]\n张三的包裹 上海市某路1号 单号123\n"));
    ASSERT_TRUE(agent.running());
    const QString account = QStringLiteral("小店:客服1");
    setting("agent", "agenturl", agent.base());
    setting("deploy", "subaccounts", QStringLiteral("客服1"));
    setting("deploy", "replies", fallback);
    setting("kefu", account, QStringLiteral("1"));
    QProcess p;
    ASSERT_TRUE(start(p, {QStringLiteral("tbid=小店")})) << err.toStdString();
    auto waitFor = [&](const QString &text, int ms = 30000) {
        QElapsedTimer waited;
        waited.start();
        while (!out.contains(text) && waited.elapsed() < ms) {
            p.waitForReadyRead(50);
            out += QString::fromUtf8(p.readAllStandardOutput());
            err += QString::fromUtf8(p.readAllStandardError());
        }
        return out.contains(text);
    };
    auto repliedTo = [&](const QString &buyer) { return account + QStringLiteral(" 对 ") + buyer + QStringLiteral(" 说道："); };

    const struct {
        QString buyer;
        QString event;  // empty: answered from the agent
        QString reply;
    } cases[] = {
        {QStringLiteral("😀张三"), QStringLiteral("买家名含有代理服务器无法表示的字符，没有查询"), fallback},
        {QStringLiteral("张三🍵"), QStringLiteral("买家名含有代理服务器无法表示的字符，没有查询"), fallback},
        {QStringLiteral("页面"), QStringLiteral("代理服务器回答错误（状态 404）"), fallback},
        {QStringLiteral("内部"), QStringLiteral("代理服务器回答错误（状态 500）"), fallback},
        {QStringLiteral("统一码"), QString(), QStringLiteral("您的包裹已发出")},
    };
    for (const auto &c : cases) {
        chatsim.run({QStringLiteral("say"), c.buyer, account, QStringLiteral("查件")});
        if (!c.event.isEmpty())
            EXPECT_TRUE(waitFor(c.buyer + QStringLiteral(" 查件：") + c.event)) << out.toStdString();
        EXPECT_TRUE(waitFor(repliedTo(c.buyer) + c.reply)) << out.toStdString();
    }
    EXPECT_EQ(stop(p, SIGTERM), 0);
    // Only the real 张三's parcel names 张三, and he never asked.
    EXPECT_EQ(agent.requestCount(QStringLiteral("/wuliu.jsp")), 3);
    for (const auto &c : cases) {
        const QString history = chatsim.run({QStringLiteral("history"), c.buyer, account});
        EXPECT_FALSE(history.contains(QStringLiteral("单号123"))) << c.buyer.toStdString();
        EXPECT_FALSE(history.contains(QStringLiteral("页面不存在"))) << c.buyer.toStdString();
        EXPECT_FALSE(history.contains(QStringLiteral("内部错误"))) << c.buyer.toStdString();
        EXPECT_TRUE(history.contains(c.reply)) << c.buyer.toStdString() << history.toStdString();
    }
}

TEST_F(Headless, RefusesToRunWithoutAShopAccount) {
    const RunResult r = runProgram(QStringLiteral("sabeli"),
                                   {QStringLiteral("--headless"), QStringLiteral("--home=") + home.path()});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("no shop account"))) << r.err.toStdString();
}

} // namespace
