// The monitoring loop: reading, the reply dispatch, the event lines, the delay.
#include "TestSupport.h"

#include "app/ChatLog.h"
#include "app/EventList.h"
#include "app/MonitorLoop.h"
#include "base/CodePage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <deque>
#include <map>
#include <optional>

#include <gtest/gtest.h>

using namespace sabeli;

namespace {

// The shop and its two accounts: the fixtures register kAuto with 1 and kAssisted with 0, and the
// tests expect replies only for messages that arrive on kAuto.
const QString kShop = QStringLiteral("小店");
const QString kAuto = QStringLiteral("小店:客服1");
const QString kAssisted = QStringLiteral("小店:客服2");

// Pins the time so every timed event line starts with "09:05--" and every log entry with
// "03/07/2026 09:05:01 : ", which the expected strings below spell out.
class FixedClock : public Clock {
public:
    QDateTime now() const override { return QDateTime(QDate(2026, 3, 7), QTime(9, 5, 1)); }
};

// One call to FakeChat::write: the message it answers, the text, and the send and close flags
// copied out of the ReplyMode.
struct Written {
    BuyerMessage to;
    QString text;
    bool send;
    bool close;
};

// Hands out queued messages one per read and records every write, whether or not it reports the
// reply as taken.
class FakeChat : public MonitorChat {
public:
    std::deque<BuyerMessage> incoming;
    QList<Written> written;
    int reads = 0;
    BuyerMessage read(bool) override {
        // Counted on each call, empty queue or not, so the delay test can check that a tick made
        // during the wait does not read.
        ++reads;
        if (incoming.empty())
            return {};
        BuyerMessage m = incoming.front();
        incoming.pop_front();
        return m;
    }
    bool refuse = false;  // the window takes nothing
    bool gone = false;    // the conversation is no longer there
    // Every write is recorded first, so refused, gone and close-only writes all show up in
    // written; Gone takes precedence over Refused when both flags are set.
    ReplyDelivery write(const BuyerMessage &from, const QString &text, ReplyMode mode) override {
        written.append({from, text, mode.send, mode.close});
        return gone ? ReplyDelivery::Gone : refuse ? ReplyDelivery::Refused : ReplyDelivery::Delivered;
    }
};

class SequenceRandom : public RandomSource {
public:
    QList<int> values;
    int at = 0;
    // Cycles through values: with values {7, 3} the calls return 7, 3, 7, 3 and so on.
    int next() override { return values.at(at++ % values.size()); }
};

// Builds a SabeliApp with a help text and the two accounts, an event list that also writes to a
// ChatLog in a temporary home, and fakes for the chat, the answer engine, the agent, tracking and
// randomness.
class LoopTest : public ::testing::Test {
protected:
    LoopTest() : events(clock) {
        app.shop = kShop;
        app.deploy.help = QStringLiteral("发送问题即可，人工请稍候");
        app.accounts.append({kAuto, 1});
        app.accounts.append({kAssisted, 0});
        events.setLog(&log);
        // The log file's path is built for the fixed date under this temporary home, which gets a
        // log folder first.
        home.mkdir(QStringLiteral("log"));
        log.setPath(ChatLog::pathFor(home.path(), QDate(2026, 3, 7)));
    }

    // Built on first use, so a test can change the app, the answers or the agent's reply before
    // the loop is made; the parts are pointers to the fixture's members.
    MonitorLoop &loop() {
        if (!m_loop) {
            MonitorLoop::Parts parts;
            parts.app = &app;
            parts.chat = &chat;
            parts.events = &events;
            // Records each message the loop asks about; an unknown message yields an empty reply,
            // which the tests treat as no answer. A hit sets the plain text through the
            // out-parameter and returns the reply to send. Tests that leave plain empty still
            // expect the reply itself in the event line.
            parts.answer = [this](const QString &buyer, const QString &message, QString &plain) {
                asked << message;
                const auto it = answers.find(message);
                if (it == answers.end())
                    return QString();
                plain = it->second.second;
                return it->second.first;
            };
            parts.agent = &agent;
            // Records each tracking URL the loop reads and returns whatever the current test put
            // in tracking.
            parts.tracking = [this](const QString &url) {
                trackedUrls << url;
                return tracking;
            };
            parts.random = &random;
            m_loop = std::make_unique<MonitorLoop>(parts);
        }
        return *m_loop;
    }

    // Queues one message and runs one tick to its end.
    void say(const QString &buyer, const QString &message, const QString &account = kAuto, bool workbench = false,
             BuyerMessage::Kind kind = BuyerMessage::Kind::BuyerText) {
        // Fields not named here keep BuyerMessage's defaults.
        chat.incoming.push_back(
            {.account = account, .buyer = buyer, .message = message, .kind = kind, .workbench = workbench});
        loop().tick();
        // No delay is set and no aside runner is given, so the tick must be over by the time it
        // returns and the checks that follow see its full effect.
        ASSERT_FALSE(loop().busy());
    }

    // Texts of all writes in order, including refused ones and close-only writes.
    QStringList sentTexts() const {
        QStringList out;
        for (const Written &w : chat.written)
            out << w.text;
        return out;
    }

    // The clock comes before the log and the event list because both are constructed with it.
    FixedClock clock;
    testsupport::TempHome home;
    ChatLog log{clock};
    EventList events;
    SabeliApp app;
    FakeChat chat;
    SequenceRandom random;
    QStringList asked;
    // message -> (reply, plain)
    std::map<QString, std::pair<QString, QString>> answers;
    QStringList agentAsked;
    QString agentReply;
    QStringList opened;
    // The fetch callback records the URL and returns agentReply; the second callback records URLs
    // opened, which the parcel test expects once when the agent answers with [ERR]. Both capture
    // this and use members declared above.
    AgentClient agent{AgentSite{QStringLiteral("http://agent.test/robot"), kShop, QStringLiteral("http://auth.test"),
                                QStringLiteral("key"), {}, {}},
                      [this](const QString &url) { agentAsked << url; return agentReply; },
                      [this](const QString &url) { opened << url; }};
    TrackingResult tracking;
    QStringList trackedUrls;

private:
    // Declared last, so it is destroyed first, before the chat, events and agent it points to.
    std::unique_ptr<MonitorLoop> m_loop;
};

// The help words are matched after trimming, and "?" and the full-width "？" count as well; "Help"
// with a capital letter is not a help word, so it goes to the engine, which is the only message
// the engine sees.
TEST_F(LoopTest, HelpWordsGetTheHelpTextOthersGoToTheAnswerEngine) {
    answers[QStringLiteral("Help")] = {QStringLiteral("engine help"), QString()};
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("help"), app.deploy.help},
        {QStringLiteral("?"), app.deploy.help},
        {QStringLiteral("？"), app.deploy.help},
        {QStringLiteral("  help \r\n"), app.deploy.help},  // trimmed before the test
        {QStringLiteral("Help"), QStringLiteral("engine help")},
    };
    for (const auto &c : cases) {
        chat.written.clear();
        say(QStringLiteral("买家"), c.first);
        ASSERT_EQ(chat.written.size(), 1) << c.first.toStdString();
        EXPECT_EQ(chat.written[0].text, c.second) << c.first.toStdString();
        EXPECT_TRUE(chat.written[0].send);
    }
    EXPECT_EQ(asked, QStringList{QStringLiteral("Help")});
}

// A text starting with the automatic-reply tag still gets its buyer line, but nothing is written
// and the engine is not asked.
TEST_F(LoopTest, AnotherRobotsAutomaticReplyIsLoggedButNotAnswered) {
    say(QStringLiteral("买家"), QStringLiteral("[自动回复]您好，我现在不在"));
    EXPECT_TRUE(chat.written.isEmpty());
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(events.lines(), QStringList{QStringLiteral("09:05--买家 说道：[自动回复]您好，我现在不在")});
}

// Each buyer has their own place in the default replies. Here 甲's four messages get 一, 二, 三, 一, 乙
// starts again at 一, and 甲's fifth message continues at index 4 % 3 = 1, so it gets 二.
TEST_F(LoopTest, DefaultRepliesGoInTurnPerBuyer) {
    app.deploy.replies = {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")};
    for (int i = 0; i < 4; ++i)
        say(QStringLiteral("甲"), QStringLiteral("问题%1").arg(i));
    say(QStringLiteral("乙"), QStringLiteral("问题"));
    say(QStringLiteral("甲"), QStringLiteral("再问"));
    EXPECT_EQ(sentTexts(), (QStringList{QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"),
                                        QStringLiteral("一"), QStringLiteral("一"), QStringLiteral("二")}));
}

TEST_F(LoopTest, RandomDefaultRepliesTakeTheGeneratorModuloTheirNumber) {
    app.deploy.replies = {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")};
    app.deploy.randomReplies = true;
    // Each value picks index value % 3: 7 % 3 = 1 gives 二, 3 % 3 = 0 gives 一, 32767 % 3 = 1 gives
    // 二, and 2 % 3 = 2 gives 三.
    random.values = {7, 3, 32767, 2};
    for (int i = 0; i < 4; ++i)
        say(QStringLiteral("甲"), QStringLiteral("问题"));
    EXPECT_EQ(sentTexts(), (QStringList{QStringLiteral("二"), QStringLiteral("一"), QStringLiteral("二"),
                                        QStringLiteral("三")}));
    // In random mode no per-buyer rotation is kept.
    EXPECT_TRUE(loop().rotation().isEmpty());
}

// Without an engine answer or default replies the help text is sent. With the help text cleared
// too, the reply is empty, so the first tick leaves two event lines (buyer and reply) and the
// second only the buyer line: three in all.
TEST_F(LoopTest, WithoutDefaultRepliesTheHelpTextIsTheLastFallback) {
    say(QStringLiteral("甲"), QStringLiteral("没有答案的问题"));
    EXPECT_EQ(sentTexts(), QStringList{app.deploy.help});
    app.deploy.help.clear();
    say(QStringLiteral("甲"), QStringLiteral("没有答案的问题"));
    EXPECT_EQ(chat.written.size(), 1);  // an empty reply is neither sent nor logged
    EXPECT_EQ(events.lines().size(), 3);
}

// The sent rich text loses its trailing blanks and line break, while the event line shows the
// plain text the engine gave.
TEST_F(LoopTest, ReplyLineShowsThePlainTextWhileTheRichTextIsSent) {
    const QString rich = QStringLiteral("{\\rtf1 运费十元}   \r\n");
    answers[QStringLiteral("运费多少")] = {rich, QStringLiteral("运费十元")};
    say(QStringLiteral("买家"), QStringLiteral("运费多少"));
    ASSERT_EQ(chat.written.size(), 1);
    EXPECT_EQ(chat.written[0].text, QStringLiteral("{\\rtf1 运费十元}"));
    // app.close is left at its default here, and the tests expect the window to stay open.
    EXPECT_FALSE(chat.written[0].close);
    // lines() lists the newest event first, so the reply line comes before the buyer line, while
    // the log below holds them oldest first.
    EXPECT_EQ(events.lines(), (QStringList{QStringLiteral("09:05--小店:客服1 对 买家 说道：运费十元"),
                                           QStringLiteral("09:05--买家 说道：运费多少")}));
    // The log holds the texts without the list's time prefix, in code page 936.
    const QString logged = fromAnsi(testsupport::readAll(log.path()));
    EXPECT_EQ(logged, QStringLiteral("03/07/2026 09:05:01 : 买家 说道：运费多少\r\n"
                                     "03/07/2026 09:05:01 : 小店:客服1 对 买家 说道：运费十元\r\n"));
}

// None of these is answered or even listed: the assisted account, an account not in the app's
// list, a message without a buyer, and a message that is blank once trimmed.
TEST_F(LoopTest, NothingHappensForAccountsNotAnsweredAutomatically) {
    answers[QStringLiteral("在吗")] = {QStringLiteral("在的"), QString()};
    say(QStringLiteral("买家"), QStringLiteral("在吗"), kAssisted);
    say(QStringLiteral("买家"), QStringLiteral("在吗"), QStringLiteral("别人的店"));
    say(QString(), QStringLiteral("在吗"));
    say(QStringLiteral("买家"), QStringLiteral(" \r\n"));
    EXPECT_TRUE(chat.written.isEmpty());
    EXPECT_TRUE(events.lines().isEmpty());
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(LoopTest, SameQuestionClosesWindowsAsSwitchedButAlwaysEndsTheWorkbenchConversation) {
    struct Case { bool closeSwitch; bool workbench; bool closed; };
    for (const Case &c : QList<Case>{{false, false, false}, {true, false, true}, {false, true, true}, {true, true, true}}) {
        chat.written.clear();
        app.close = c.closeSwitch;
        say(QStringLiteral("买家"), QStringLiteral("SAME_QUESTION"), kAuto, c.workbench, BuyerMessage::Kind::SameQuestion);
        ASSERT_EQ(chat.written.size(), 1);
        EXPECT_FALSE(chat.written[0].send);
        EXPECT_EQ(chat.written[0].close, c.closed) << c.closeSwitch << c.workbench;
        EXPECT_EQ(chat.written[0].to.workbench, c.workbench);
    }
    EXPECT_TRUE(events.lines().isEmpty());
    EXPECT_TRUE(asked.isEmpty());
}

// The message kind decides, not the text: a buyer who types SAME_QUESTION as ordinary text goes to
// the engine like any other words.
TEST_F(LoopTest, ABuyerWritingTheSameQuestionMarkerIsAnsweredLikeAnyText) {
    answers[QStringLiteral("SAME_QUESTION")] = {QStringLiteral("您好"), QString()};
    say(QStringLiteral("买家"), QStringLiteral("SAME_QUESTION"));
    ASSERT_EQ(chat.written.size(), 1);
    EXPECT_EQ(chat.written[0].text, QStringLiteral("您好"));
    EXPECT_TRUE(chat.written[0].send);
    EXPECT_EQ(asked, QStringList{QStringLiteral("SAME_QUESTION")});
}

TEST_F(LoopTest, ParcelQueryAsksTheAgentAndReadsTheTrackingPage) {
    // Default replies are set so the failure cases show that the knowledge-base answer, not a
    // default reply, is used when the agent's answer cannot be sent.
    app.deploy.replies = {QStringLiteral("一"), QStringLiteral("二")};
    const QString fallback = QStringLiteral("知识库的查件回答");
    answers[QStringLiteral("查件")] = {fallback, fallback};
    const QString noReply = QStringLiteral("代理服务器没有回答");
    const QString unreadable = QStringLiteral("代理服务器的回答无法读出");
    struct Case {
        const char *name;
        QString agent;
        bool trackingOk;
        QString lines;
        QString sent;
        QString fault;  // the event that says what the agent did; empty: none
        int opened;
        int tracked;
    };
    // Agent answers are trimmed, and "[|]" splits the text from a tracking URL. In the tracked
    // case "圆通 88" gets "\r\n" and then the tracking lines appended. When tracking fails the error
    // notice follows instead, and with no text before "[|]" only the lines are sent. In the
    // failure cases the fallback is sent and a fault event replaces the buyer line.
    const QList<Case> cases = {
        {"plain", QStringLiteral(" 您的包裹在路上 \r\n"), false, QString(), QStringLiteral("您的包裹在路上"), {}, 0, 0},
        {"tracked", QStringLiteral("圆通 88[|]http://c.test/t?no=88"), true,
         QStringLiteral("t1 揽收\r\nt2 到达\r\n"), QStringLiteral("圆通 88\r\nt1 揽收\r\nt2 到达\r\n"), {}, 0, 1},
        {"tracking cancelled", QStringLiteral("圆通 88[|]http://c.test/t?no=88"), false, QString(),
         QStringLiteral("圆通 88\r\n查询错误，请稍后再试..."), {}, 0, 1},
        {"tracking only", QStringLiteral("[|]http://c.test/t?no=88"), true, QStringLiteral("t1 揽收"),
         QStringLiteral("t1 揽收"), {}, 0, 1},
        // Nothing of a failed answer reaches the buyer.
        {"error", QStringLiteral("授权过期[ERR]"), false, QString(), fallback,
         QStringLiteral("代理服务器回答[ERR]，请重新授权"), 1, 0},
        {"nothing", QString(), false, QString(), fallback, noReply, 0, 0},
        {"control codes", QStringLiteral("\x01\x02乱\x1b码"), false, QString(), fallback, unreadable, 0, 0},
        {"an error page", QStringLiteral("<html><body>500 Internal Server Error</body></html>"), false, QString(),
         fallback, unreadable, 0, 0},
        {"far too long", QString(3000, QChar(0x5b57)), false, QString(), fallback,
         QStringLiteral("代理服务器的回答太长"), 0, 0},
    };
    for (const Case &c : cases) {
        chat.written.clear();
        opened.clear();
        trackedUrls.clear();
        agentAsked.clear();
        agentReply = c.agent;
        tracking = TrackingResult{c.trackingOk, c.lines};
        // The buyer name holds "&" so the request URL shows it encoded as %26.
        say(QStringLiteral("张三&1"), QStringLiteral("查件"));
        // The query URL is the site base plus "/wuliu.jsp", with the shop as tbid and the buyer
        // name percent-encoded.
        EXPECT_EQ(agentAsked, QStringList{QStringLiteral("http://agent.test/robot/wuliu.jsp?tbid=小店&buyer=张三%261")})
            << c.name;
        EXPECT_EQ(sentTexts(), QStringList{c.sent}) << c.name;
        EXPECT_EQ(opened.size(), c.opened) << c.name;
        EXPECT_EQ(trackedUrls.size(), c.tracked) << c.name;
        // One event is one line: the reply's line breaks are shown as blanks.
        QString shown = c.sent;
        shown.replace(QLatin1String("\r\n"), QLatin1String(" "));
        EXPECT_EQ(events.lines().first(), QStringLiteral("09:05--小店:客服1 对 张三&1 说道：") + shown) << c.name;
        if (!c.fault.isEmpty())
            EXPECT_EQ(events.lines().at(1), QStringLiteral("09:05--张三&1 查件：") + c.fault) << c.name;
        else
            EXPECT_EQ(events.lines().at(1), QStringLiteral("09:05--张三&1 说道：查件")) << c.name;
    }
    // Without an aside runner the agent is asked within the tick, so no lookup is left pending.
    EXPECT_EQ(loop().lookupsUnderWay(), 0);
}

// Runs nothing by itself: the test decides when the agent has answered.
struct HeldAside {
    // Each entry pairs the work to run with the callback that hands its result back to the loop.
    QList<std::pair<std::function<void()>, std::function<void()>>> held;
    AsideRunner runner() {
        return [this](std::function<void()> work, std::function<void()> done) { held.append({work, done}); };
    }
    // Works on a copy and empties held first, so a done callback that queues more work leaves it
    // in held for a later call instead of changing the list being looped over.
    void finishAll() {
        const auto all = held;
        held.clear();
        for (const auto &[work, done] : all) {
            work();
            done();
        }
    }
};

// The agent lookup runs through the aside runner, which holds it until the test calls finishAll.
// Meanwhile the loop keeps serving other buyers, and the waiting buyer gets neither a second
// lookup nor a close.
TEST(ParcelQueryAside, OtherBuyersAreServedWhileTheAgentTakesItsTime) {
    FixedClock clock;
    EventList events(clock);
    SabeliApp app;
    app.shop = kShop;
    app.close = true;
    app.accounts.append({kAuto, 1});
    FakeChat chat;
    HeldAside aside;
    QStringList agentAsked;
    AgentClient agent(AgentSite{QStringLiteral("http://agent.test/robot"), kShop, {}, {}, {}, {}},
                      [&](const QString &url) { agentAsked << url; return QStringLiteral("已发出"); }, nullptr);
    MonitorLoop::Parts parts;
    parts.app = &app;
    parts.chat = &chat;
    parts.events = &events;
    parts.answer = [](const QString &, const QString &message, QString &) {
        return message == QStringLiteral("在吗") ? QStringLiteral("在的") : QString();
    };
    parts.agent = &agent;
    parts.runAside = aside.runner();
    MonitorLoop loop(parts);
    auto tick = [&](const QString &buyer, const QString &message, BuyerMessage::Kind kind) {
        chat.incoming.push_back({.account = kAuto, .buyer = buyer, .message = message, .kind = kind});
        loop.tick();
        EXPECT_FALSE(loop.busy());
    };

    // The first sentence here is the parcel query itself; the engine has no answer for it, so the
    // lookup is started and nothing is written yet.
    tick(QStringLiteral("张三"), QStringLiteral("查件"), BuyerMessage::Kind::FirstSentence);
    EXPECT_EQ(loop.lookupsUnderWay(), 1);
    EXPECT_TRUE(chat.written.isEmpty());
    // The next tick serves another buyer at once.
    tick(QStringLiteral("李四"), QStringLiteral("在吗"), BuyerMessage::Kind::BuyerText);
    ASSERT_EQ(chat.written.size(), 1);
    EXPECT_EQ(chat.written[0].to.buyer, QStringLiteral("李四"));
    // The waiting buyer's window is neither closed nor asked about twice.
    tick(QStringLiteral("张三"), QStringLiteral("SAME_QUESTION"), BuyerMessage::Kind::SameQuestion);
    tick(QStringLiteral("张三"), QStringLiteral("查件"), BuyerMessage::Kind::BuyerText);
    EXPECT_EQ(chat.written.size(), 1);
    EXPECT_EQ(aside.held.size(), 1);
    // The agent's fetch callback only runs inside the held work, so nothing has asked the agent
    // yet.
    EXPECT_TRUE(agentAsked.isEmpty());  // nothing ran on the loop's thread

    // Running the work and then its done callback delivers the agent's answer as a normal sent
    // reply and clears the pending count.
    aside.finishAll();
    ASSERT_EQ(chat.written.size(), 2);
    EXPECT_EQ(chat.written[1].to.buyer, QStringLiteral("张三"));
    EXPECT_EQ(chat.written[1].text, QStringLiteral("已发出"));
    EXPECT_TRUE(chat.written[1].send);
    EXPECT_EQ(loop.lookupsUnderWay(), 0);
    EXPECT_EQ(events.lines().first(), QStringLiteral("09:05--小店:客服1 对 张三 说道：已发出"));
}

// A refused reply gets its own event line with the reply's length in characters: "在的" is 2. The
// log does not hold it as a said line.
TEST_F(LoopTest, AReplyTheWindowDidNotTakeIsReportedAsNotSent) {
    answers[QStringLiteral("在吗")] = {QStringLiteral("在的"), QString()};
    chat.refuse = true;
    say(QStringLiteral("买家"), QStringLiteral("在吗"));
    EXPECT_EQ(events.lines(), (QStringList{QStringLiteral("09:05--小店:客服1 对 买家 的回复没有发出，字数：2"),
                                           QStringLiteral("09:05--买家 说道：在吗")}));
    EXPECT_FALSE(fromAnsi(testsupport::readAll(log.path())).contains(QStringLiteral("对 买家 说道")));
}

// A first sentence is answered with the greeting that the engine gives for "收到第一句话". Then the
// buyer's words are answered if the engine has an entry for them. With app.close on, only the last
// write closes the window. If the greeting does not go out, nothing follows it and nothing is
// closed.
TEST_F(LoopTest, AFirstMessageThatIsAQuestionGetsTheGreetingThenItsAnswer) {
    const QString greeting = QStringLiteral("亲，欢迎光临");
    const QString shipping = QStringLiteral("满59包邮");
    const struct {
        const char *name;
        QString words;
        bool gone;
        QStringList sent;
        QList<bool> closed;
    } cases[] = {
        {"a question the engine is sure about", QStringLiteral("包邮吗"), false, {greeting, shipping}, {false, true}},
        {"words without a sure answer", QStringLiteral("你好呀"), false, {greeting}, {true}},
        {"a picture alone", QString(), false, {greeting}, {true}},
        // Nothing follows a reply that did not go out.
        {"the conversation went away", QStringLiteral("包邮吗"), true, {greeting}, {false}},
    };
    for (const auto &c : cases) {
        // The answers and the gone flag are reset for each case, because the fixture and its loop
        // are shared across cases.
        answers.clear();
        answers[QStringLiteral("收到第一句话")] = {greeting, QString()};
        answers[QStringLiteral("包邮吗")] = {shipping, QString()};
        app.close = true;
        chat.written.clear();
        chat.gone = c.gone;
        chat.incoming.push_back({.account = kAuto,
                                 .buyer = QStringLiteral("买家"),
                                 .message = QStringLiteral("收到第一句话"),
                                 .words = c.words,
                                 .kind = BuyerMessage::Kind::FirstSentence});
        loop().tick();
        ASSERT_FALSE(loop().busy());
        EXPECT_EQ(sentTexts(), c.sent) << c.name;
        QList<bool> closed;
        for (const Written &w : chat.written)
            closed << w.close;
        EXPECT_EQ(closed, c.closed) << c.name;
    }
}

// The event line tells a vanished conversation apart from a refused reply, again with the reply's
// length, and the log gets no said line.
TEST_F(LoopTest, AReplyWhoseConversationIsGoneSaysSo) {
    answers[QStringLiteral("在吗")] = {QStringLiteral("在的"), QString()};
    chat.gone = true;
    say(QStringLiteral("买家"), QStringLiteral("在吗"));
    EXPECT_EQ(events.lines().first(), QStringLiteral("09:05--小店:客服1 对 买家 的对话已经不在了，回复没有发出，字数：2"));
    EXPECT_FALSE(fromAnsi(testsupport::readAll(log.path())).contains(QStringLiteral("对 买家 说道")));
}

// With a delay set, a tick lists the buyer line, then waits before writing, keeping the loop busy.
// Further ticks do nothing until the wait ends. The unrelated 50 ms timer must fire during the
// wait, which shows the thread's event loop kept running.
TEST_F(LoopTest, TheDelayPausesTheLoopWithoutFreezingTheEventLoop) {
    app.delay = 1;
    answers[QStringLiteral("在吗")] = {QStringLiteral("在的"), QString()};
    int otherTimerFired = 0;
    QTimer other;
    QObject::connect(&other, &QTimer::timeout, [&] { ++otherTimerFired; });
    other.start(50);

    chat.incoming.push_back({.account = kAuto, .buyer = QStringLiteral("买家"), .message = QStringLiteral("在吗"),
                             .kind = BuyerMessage::Kind::BuyerText});
    chat.incoming.push_back({.account = kAuto, .buyer = QStringLiteral("买家2"), .message = QStringLiteral("在吗"),
                             .kind = BuyerMessage::Kind::BuyerText});
    // start() is needed so that isRunning can be checked after the delayed reply.
    loop().start();
    loop().tick();
    EXPECT_TRUE(loop().busy());
    EXPECT_TRUE(chat.written.isEmpty());
    EXPECT_EQ(events.lines().size(), 1);  // the buyer line comes before the wait
    loop().tick();                         // a tick during the wait changes nothing
    EXPECT_EQ(chat.reads, 1);

    bool finished = false;
    // Connected after the ticks; tickFinished is only expected once the delayed reply has been
    // written.
    QObject::connect(&loop(), &MonitorLoop::tickFinished, [&] { finished = true; });
    QElapsedTimer bound;
    bound.start();
    // The 20 s bound keeps a broken loop from hanging the test, and ASSERT_TRUE then reports it.
    while (!finished && bound.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    ASSERT_TRUE(finished);
    EXPECT_GT(otherTimerFired, 0);
    EXPECT_EQ(sentTexts(), QStringList{QStringLiteral("在的")});
    EXPECT_EQ(events.lines().first(), QStringLiteral("09:05--小店:客服1 对 买家 说道：在的"));
    EXPECT_TRUE(loop().isRunning());  // the loop resumes after the reply
    loop().stop();
}

// A loop over an untouched SabeliApp ticks every 2000 ms. With tickMs set before the loop is
// built, it ticks every 60 ms, and that stays so after a reply.
TEST_F(LoopTest, TheTimerRunsAtTheTickSettingAndKeepsItAfterAReply) {
    SabeliApp untouched;
    MonitorLoop::Parts parts;
    parts.app = &untouched;
    parts.chat = &chat;
    parts.events = &events;
    // A temporary loop given only the app, chat and events is enough to read its period.
    EXPECT_EQ(MonitorLoop(parts).periodMs(), 2000);

    app.tickMs = 60;
    answers[QStringLiteral("在吗")] = {QStringLiteral("在的"), QString()};
    chat.incoming.push_back({.account = kAuto, .buyer = QStringLiteral("买家"), .message = QStringLiteral("在吗"),
                             .kind = BuyerMessage::Kind::BuyerText});
    EXPECT_EQ(loop().periodMs(), 60);
    // Nobody calls tick(): the timer does.
    loop().start();
    QElapsedTimer bound;
    bound.start();
    // The loop's own timer has to deliver the queued message; the bound stops the wait after 20 s.
    while (chat.written.isEmpty() && bound.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    EXPECT_EQ(sentTexts(), QStringList{QStringLiteral("在的")});
    EXPECT_TRUE(loop().isRunning());
    EXPECT_EQ(loop().periodMs(), 60);
    loop().stop();
}

// The work polls a flag that only this thread's zero-delay timer can set, so it ends early only if
// that timer fires while the work runs. The atomic flag and the 10 s bound let the check fail
// without hanging.
TEST(RunKeepingEventsAlive, TimersOfThisThreadFireWhileTheWorkRuns) {
    std::atomic<bool> seen{false};
    QTimer::singleShot(0, [&] { seen = true; });
    bool sawIt = false;
    runKeepingEventsAlive([&] {
        QElapsedTimer bound;
        bound.start();
        while (!seen && bound.elapsed() < 10000)
            QThread::msleep(5);
        sawIt = seen;
    });
    EXPECT_TRUE(sawIt);
}

// No selection still runs with nothing filled in. A buyer line gives the buyer and the text after
// "说道：". A reply line gives the buyer after "对" and no question. A buyer line whose text contains
// "对" and "说道" stays a buyer line. An untimed start-up note is not run, and a line that is only
// "说道：x" gives the question x with no buyer.
TEST(learnFromEventLine, FindsBuyerAndQuestionInListLines) {
    struct Case { const char *name; std::optional<QString> line; bool run; QString buyer, question; };
    const QList<Case> cases = {
        {"nothing selected", std::nullopt, true, QString(), QString()},
        {"buyer line", QStringLiteral("09:05--张三 说道：运费多少"), true, QStringLiteral("张三"), QStringLiteral("运费多少")},
        {"reply line", QStringLiteral("09:05--小店:客服1 对 张三 说道：十元"), true, QStringLiteral("张三"), QString()},
        {"buyer line quoting a reply", QStringLiteral("09:05--李四 说道：你对 我说道"), true, QStringLiteral("李四"),
         QStringLiteral("你对 我说道")},
        {"start-up note", QStringLiteral("帮助信息=你好"), false, QString(), QString()},
        {"short line", QStringLiteral("说道：x"), true, QString(), QStringLiteral("x")},
    };
    for (const Case &c : cases) {
        // A null pointer stands for no selected line.
        const LearnRequest r = learnFromEventLine(c.line ? &*c.line : nullptr);
        EXPECT_EQ(r.run, c.run) << c.name;
        EXPECT_EQ(r.buyer, c.buyer) << c.name;
        EXPECT_EQ(r.question, c.question) << c.name;
    }
}

// addEvent with false adds no time, and reportEvent prefixes the clock's "09:05--". lines() puts
// the newest first, while the listener sees lines in the order they were added.
TEST(EventList, TimedLinesCarryTheClockAndUntimedOnesDoNot) {
    FixedClock clock;
    EventList list(clock);
    QStringList shown;
    list.setListener([&](const QString &line) { shown << line; });
    list.addEvent(QStringLiteral("默认回复=一"), false);
    list.reportEvent(QStringLiteral("关闭系统提示"));
    EXPECT_EQ(list.lines(), (QStringList{QStringLiteral("09:05--关闭系统提示"), QStringLiteral("默认回复=一")}));
    EXPECT_EQ(shown, (QStringList{QStringLiteral("默认回复=一"), QStringLiteral("09:05--关闭系统提示")}));
}

// Control characters, including DEL and the C1 character U+0085, are shown as \x escapes, and CR,
// LF and tab as \r, \n and \t. A literal backslash followed by n is left alone, so the log never
// gets an event split over several lines.
TEST(EventList, ControlCharactersAreShownEscapedInTheListAndTheLog) {
    FixedClock clock;
    testsupport::TempHome home;
    home.mkdir(QStringLiteral("log"));
    ChatLog log(clock);
    log.setPath(ChatLog::pathFor(home.path(), QDate(2026, 3, 7)));
    EventList list(clock);
    list.setLog(&log);
    struct Case {
        QString text, shown;
    } cases[] = {
        {QStringLiteral("买家 说道：\x1b[2J清屏"), QStringLiteral("买家 说道：\\x1b[2J清屏")},
        {QStringLiteral("一\r\n二\t三"), QStringLiteral("一\\r\\n二\\t三")},
        {QStringLiteral("\x7f\u0085\x01"), QStringLiteral("\\x7f\\x85\\x01")},
        {QStringLiteral("没有控制字符 \\n"), QStringLiteral("没有控制字符 \\n")},
    };
    for (const Case &c : cases) {
        list.addEvent(c.text, false);
        EXPECT_EQ(list.lines().first(), c.shown);
    }
    // One entry per line in the log, each with its escaped text.
    const QStringList logged = fromAnsi(testsupport::readAll(log.path())).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // Four events, four log entries: the escaped line breaks did not add any.
    ASSERT_EQ(logged.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(logged[i].endsWith(QStringLiteral(" : ") + cases[i].shown)) << logged[i].toStdString();
}

} // namespace

// The loop over the real chat driver and a hand-built conversation window.
#include "ChatModelSupport.h"

namespace {

// The loop wired to a chat model's driver as the robot wires it: the shop's
// start-up state, a fixed clock, the event list the driver reports to.
struct DriverLoopRig {
    // The model's driver reports to this rig's event list, and the loop reads and writes through a
    // DriverChat over that driver. The model must outlive the rig. The parts have no answer engine
    // until a test sets one.
    explicit DriverLoopRig(testsupport::ChatModel &m, bool close = false) : events(clock), chat(m.driver) {
        app.shop = kShop;
        app.accounts = m.accounts;
        app.close = close;
        m.driver.setEvents(&events);
        parts.app = &app;
        parts.chat = &chat;
        parts.events = &events;
    }
    SabeliApp app;
    // Declared before events, which is constructed with it.
    FixedClock clock;
    EventList events;
    DriverChat chat;
    MonitorLoop::Parts parts;
};

// The first tick greets the conversation with "您好", typed into its input and sent with the send
// button, without closing. After the history gains the greeting and a new question, the second
// tick sends the rich answer and lists the plain one. The third finds nothing new.
TEST(MonitorLoopWithDriver, AnswersAConversationWindowThroughTheDriver) {
    testsupport::ChatModel m;
    m.serve(kAuto, 1);
    const QString buyer = QStringLiteral("买家甲");
    QStringList history = {testsupport::hdr(buyer), QStringLiteral("在吗")};
    auto window = m.conversation(buyer, kAuto, testsupport::lines(history));
    DriverLoopRig rig(m);
    EventList &events = rig.events;
    MonitorLoop::Parts &parts = rig.parts;
    // "在吗" gets no answer, so the first tick sends only the greeting.
    parts.answer = [](const QString &, const QString &message, QString &plain) {
        if (message == QStringLiteral("收到第一句话"))
            return QStringLiteral("您好");
        if (message != QStringLiteral("运费多少"))
            return QString();
        plain = QStringLiteral("十元");
        return QStringLiteral("运费十元");
    };
    MonitorLoop loop(parts);

    // The first sentence of a conversation is greeted.
    loop.tick();
    auto replaced = m.desktop.actionsOf(ModelDesktop::Action::ReplaceSelection);
    ASSERT_EQ(replaced.size(), 1);
    EXPECT_EQ(replaced[0].window, window.input);
    EXPECT_EQ(replaced[0].text, QStringLiteral("您好"));
    auto clicks = m.desktop.actionsOf(ModelDesktop::Action::Click);
    ASSERT_EQ(clicks.size(), 1);
    EXPECT_EQ(clicks[0].window, window.send);
    EXPECT_TRUE(m.desktop.actionsOf(ModelDesktop::Action::Close).isEmpty());

    // The seller's answer is in the history, then the buyer asks.
    history << testsupport::hdr(kAuto) << QStringLiteral("您好") << testsupport::hdr(buyer) << QStringLiteral("运费多少");
    m.desktop.setHistory(window.browser, testsupport::lines(history));
    loop.tick();
    replaced = m.desktop.actionsOf(ModelDesktop::Action::ReplaceSelection);
    ASSERT_EQ(replaced.size(), 2);
    EXPECT_EQ(replaced[1].text, QStringLiteral("运费十元"));
    EXPECT_EQ(events.lines().mid(0, 2), (QStringList{QStringLiteral("09:05--小店:客服1 对 买家甲 说道：十元"),
                                                     QStringLiteral("09:05--买家甲 说道：运费多少")}));
    // Nothing new: nothing written.
    loop.tick();
    EXPECT_EQ(m.desktop.actionsOf(ModelDesktop::Action::ReplaceSelection).size(), 2);
}

} // namespace

namespace {

// Hostile buyer texts through the reader and the loop: the knowledge base is
// asked with the buyer's words, the reply goes out, nothing is silenced, and
// the event list shows the words escaped.
TEST(MonitorLoopWithDriver, HostileBuyerTextsGetTheAnswerForTheirWords) {
    const QString buyer = QStringLiteral("买家甲");
    const struct {
        const char *name;
        QString text;      // one line, as the buyer wrote it
        QString shown;     // in the event list
    } cases[] = {
        {"control characters", QStringLiteral("清\x1b[2J屏\x07"), QStringLiteral("清\\x1b[2J屏\\x07")},
        {"same-question marker", QStringLiteral("SAME_QUESTION"), QStringLiteral("SAME_QUESTION")},
        {"learned marker", QStringLiteral("n~!&*"), QStringLiteral("n~!&*")},
        {"first-sentence marker", QStringLiteral("收到第一句话"), QStringLiteral("收到第一句话")},
        {"the stored form's escape", QStringLiteral("/!c4/!e3"), QStringLiteral("/!c4/!e3")},
        {"50 KB", QString(50 * 1024, QChar(0x554a)), QString(50 * 1024, QChar(0x554a))},
    };
    for (const auto &c : cases) {
        testsupport::ChatModel m;
        m.serve(kAuto, 1);
        auto window = m.conversation(buyer, kAuto);
        m.desktop.setHistory(window.browser,
                             QList<chatlayout::HistoryEntry>{{chatlayout::HistoryEntry::Text, buyer,
                                                              QDateTime(QDate(2026, 3, 7), QTime(9, 0)), c.text}});
        DriverLoopRig rig(m);
        EventList &events = rig.events;
        MonitorLoop::Parts &parts = rig.parts;
        QStringList asked;
        parts.answer = [&](const QString &, const QString &message, QString &) {
            asked << message;
            // Answering with the first 10 characters keeps the expected reply short even for the
            // 50 KB case.
            return QStringLiteral("答：") + message.left(10);
        };
        MonitorLoop loop(parts);
        // The model shows no reply in the history: the first tick greets,
        // the second answers the words, the third knows it has.
        for (int tick = 0; tick < 3; ++tick)
            loop.tick();
        // The engine is asked exactly twice: once for the greeting and once for the buyer's own
        // words, unchanged.
        EXPECT_EQ(asked, (QStringList{QStringLiteral("收到第一句话"), c.text})) << c.name;
        const auto replaced = m.desktop.actionsOf(ModelDesktop::Action::ReplaceSelection);
        ASSERT_EQ(replaced.size(), 2) << c.name;
        EXPECT_EQ(replaced[1].text, QStringLiteral("答：") + c.text.left(10)) << c.name;
        EXPECT_TRUE(events.lines().contains(QStringLiteral("09:05--") + buyer + QStringLiteral(" 说道：") + c.shown))
            << c.name;
    }
}

} // namespace

namespace {

// A buyer whose first message is a question writes again while the greeting
// goes out: the question and the new message are both answered, in that
// order, and the conversation is closed (with the switch on) after the last
// reply only. The model chat client shows each sent reply in the history.
TEST(MonitorLoopWithDriver, AMessageWrittenWhileTheGreetingGoesOutIsTheNextQuestion) {
    using Entry = chatlayout::HistoryEntry;
    // Each round starts from one buyer question, and the model's history page grows with every
    // reply clicked out.
    const QString buyer = QStringLiteral("买家甲");
    const QDateTime at(QDate(2026, 3, 7), QTime(9, 0));
    for (const bool close : {false, true}) {
        testsupport::ChatModel m;
        m.serve(kAuto, 1);
        auto window = m.conversation(buyer, kAuto);
        QList<Entry> page{{Entry::Text, buyer, at, QStringLiteral("包邮吗")}};
        m.desktop.setHistory(window.browser, page);
        QString typed;
        bool wroteMeanwhile = false;
        // Each send click adds the typed reply to the page as the seller's entry. On the first
        // click only, the buyer's new question is added as well. The time steps one second per
        // entry (9:00:01 for the greeting, 9:00:02 for "有红色吗"), so the entries keep their order.
        m.desktop.setReaction([&](const ModelDesktop::Action &a) {
            if (a.kind == ModelDesktop::Action::ReplaceSelection)
                typed = a.text;
            if (a.kind != ModelDesktop::Action::Click || a.window != window.send)
                return;
            page.append({Entry::Text, kAuto, at.addSecs(page.size()), typed});
            if (!wroteMeanwhile) {
                wroteMeanwhile = true;
                page.append({Entry::Text, buyer, at.addSecs(page.size()), QStringLiteral("有红色吗")});
            }
            m.desktop.setHistory(window.browser, page);
        });
        DriverLoopRig rig(m, close);
        EventList &events = rig.events;
        MonitorLoop::Parts &parts = rig.parts;
        const std::map<QString, QString> kb{{QStringLiteral("收到第一句话"), QStringLiteral("您好")},
                                            {QStringLiteral("包邮吗"), QStringLiteral("满99包邮")},
                                            {QStringLiteral("有红色吗"), QStringLiteral("有的")}};
        parts.answer = [&](const QString &, const QString &message, QString &) {
            const auto it = kb.find(message);
            return it == kb.end() ? QString() : it->second;
        };
        MonitorLoop loop(parts);
        for (int tick = 0; tick < 3; ++tick)
            loop.tick();

        QStringList sent;
        for (const auto &a : m.desktop.actionsOf(ModelDesktop::Action::ReplaceSelection))
            sent << a.text;
        // The greeting, then the first question's answer, then the answer to the message written
        // in between, in that order.
        EXPECT_EQ(sent, (QStringList{QStringLiteral("您好"), QStringLiteral("满99包邮"), QStringLiteral("有的")}))
            << "close " << close;
        EXPECT_TRUE(events.lines().contains(QStringLiteral("09:05--买家甲 说道：有红色吗"))) << "close " << close;
        // Closed once, after the third reply was sent.
        const auto &actions = m.desktop.actions();
        // Index of the last send click in the model's action list, so the close can be checked to
        // come after it.
        qsizetype lastSend = -1;
        QList<qsizetype> closes;
        for (qsizetype i = 0; i < actions.size(); ++i) {
            if (actions[i].kind == ModelDesktop::Action::Click && actions[i].window == window.send)
                lastSend = i;
            if (actions[i].kind == ModelDesktop::Action::Close)
                closes << i;
        }
        if (close) {
            ASSERT_EQ(closes.size(), 1);
            EXPECT_GT(closes[0], lastSend);
        } else {
            EXPECT_TRUE(closes.isEmpty());
        }
    }
}

} // namespace
