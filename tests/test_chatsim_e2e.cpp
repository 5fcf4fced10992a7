// The driver against a real chatsim process over its socket: reading,
// learning, writing, hung windows, and the robot's side when chatsim is
// absent, stopped or gone.
#include "ChatModelSupport.h"
#include "ChatsimSupport.h"

#include "platform/ChatsimDesktop.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace sabeli;
using testsupport::ChatsimProcess;

namespace {

// The buyer and the served account used in chatsim commands. A conversation window's title is the
// two joined by " - ", as the windows listing in the garbage test shows.
const QString kBuyer = QStringLiteral("买家甲");
const QString kShop = QStringLiteral("店主");

// Bundles one robot: a desktop connected to chatsim's socket, the served accounts, recorders for
// event lines and learned answers, and a driver over the desktop and accounts. driver is declared
// last, so desktop and accounts are constructed before it takes them.
struct Robot {
    ChatsimDesktop desktop;
    ServedAccountList accounts;
    testsupport::RecordingEvents events;
    testsupport::LearnedRecorder learned;
    ChatWindowDriver driver{desktop, accounts};

    // The shop is the only served account. autoSend becomes its second value and defaults to 1.
    explicit Robot(const QString &path, int autoSend = 1) : desktop(path) {
        accounts.append({kShop, autoSend});
        driver.setEvents(&events);
        driver.setLearnedAnswerStore(&learned);
    }
    // Runs one scan through the driver. Passing learn lets the driver hand the seller's answer to
    // the learned recorder, as LearnsTheSellersHandAnswerOnce checks.
    BuyerMessage read(bool learn = false) { return driver.readNextMessage(learn); }
};

TEST(ChatsimEndToEnd, FirstSentenceTextSameQuestionThenAnswered) {
    ChatsimProcess sim;
    Robot robot(sim.socketPath());
    sim.run({QStringLiteral("say"), kBuyer, kShop, QStringLiteral("你好，在吗")});

    // The first read of a new conversation gives the first-sentence marker instead of the buyer's
    // text. The next read gives the text, and the one after that gives SAME_QUESTION because
    // nothing new has arrived.
    auto o = robot.read();
    EXPECT_EQ(o.buyer, kBuyer);
    EXPECT_EQ(o.account, kShop);
    EXPECT_EQ(o.message, QStringLiteral("收到第一句话"));
    EXPECT_EQ(robot.read().message, QStringLiteral("你好，在吗"));
    EXPECT_EQ(robot.read().message, QStringLiteral("SAME_QUESTION"));

    // With send set, the reply lands at the end of the history and leaves the input box empty.
    robot.driver.writeConversationReply(kBuyer, QStringLiteral("在的，亲"), {.send = true});
    EXPECT_TRUE(sim.run({QStringLiteral("history"), kBuyer, kShop}).endsWith(QStringLiteral("在的，亲\n")));
    EXPECT_TRUE(sim.run({QStringLiteral("input"), kBuyer, kShop}).trimmed().isEmpty());
    // After the robot's own reply there is nothing new, so the scan returns an empty message.
    EXPECT_TRUE(robot.read().message.isEmpty());
}

TEST(ChatsimEndToEnd, MarkersFromTheStandIn) {
    struct Case {
        const char *name;
        QList<QStringList> script;  // chatsim commands after the buyer's first line
        QString expected;
    } cases[] = {
        {"picture", {{QStringLiteral("picture"), kBuyer, kShop}}, QStringLiteral("收到表情")},
        {"shake after answer",
         {{QStringLiteral("seller"), kBuyer, kShop, QStringLiteral("在的")},
          {QStringLiteral("shake"), kBuyer, kShop}},
         QStringLiteral("对方向您发送了一个振屏")},
        {"system message cut",
         {{QStringLiteral("system"), kBuyer, kShop, QStringLiteral("对方已离线")}},
         QStringLiteral("还在吗")},
    };
    ChatsimProcess sim;
    for (const Case &c : cases) {
        // Each case uses its own buyer, named with a suffix, and closes its window at the end, so
        // earlier cases leave no window behind to disturb later ones.
        const QString buyer = kBuyer + QString::fromUtf8(c.name);
        sim.run({QStringLiteral("say"), buyer, kShop, QStringLiteral("还在吗")});
        // cmd is taken by value so that the buyer slot can be replaced without changing the case
        // table.
        for (QStringList cmd : c.script) {
            cmd[1] = buyer;
            sim.run(cmd);
        }
        // The robot is created only after the script has run, so its first read sees the whole
        // window and reports the expected marker.
        Robot robot(sim.socketPath(), 0);
        auto o = robot.read();
        EXPECT_EQ(o.buyer, buyer) << c.name;
        EXPECT_EQ(o.message, c.expected) << c.name;
        sim.run({QStringLiteral("close"), buyer, kShop});
    }
}

TEST(ChatsimEndToEnd, ParcelQueryAndUnservedAccount) {
    ChatsimProcess sim;
    Robot robot(sim.socketPath());
    // A message to an account the robot does not serve is reported with that account name but with
    // an empty buyer and an empty message.
    sim.run({QStringLiteral("say"), kBuyer, QStringLiteral("别的店"), QStringLiteral("你好")});
    auto o = robot.read();
    EXPECT_EQ(o.account, QStringLiteral("别的店"));
    EXPECT_TRUE(o.buyer.isEmpty());
    EXPECT_TRUE(o.message.isEmpty());
    sim.run({QStringLiteral("say"), kBuyer, kShop, QStringLiteral("查件 YT123")});
    // A parcel query is reduced to its keyword, and the tracking number is dropped.
    EXPECT_EQ(robot.read().message, QStringLiteral("查件"));
}

TEST(ChatsimEndToEnd, LearnsTheSellersHandAnswerOnce) {
    ChatsimProcess sim;
    Robot robot(sim.socketPath(), 0);
    sim.run({QStringLiteral("say"), kBuyer, kShop, QStringLiteral("能便宜点吗")});
    EXPECT_EQ(robot.read(true).message, QStringLiteral("能便宜点吗"));
    sim.run({QStringLiteral("seller"), kBuyer, kShop, QStringLiteral("已经是最低价了")});
    robot.read(true);
    robot.read(true);
    ASSERT_EQ(robot.learned.records.size(), 1);
    EXPECT_EQ(robot.learned.records[0].first, QStringLiteral("能便宜点吗"));
    EXPECT_EQ(robot.learned.records[0].second, QStringLiteral("已经是最低价了 "));
}

TEST(ChatsimEndToEnd, WritersReachEveryWindowAndRespectTheBox) {
    ChatsimProcess sim;
    Robot robot(sim.socketPath());
    sim.run({QStringLiteral("open"), kBuyer, kShop});
    sim.run({QStringLiteral("open"), kBuyer, QStringLiteral("分店")});

    // Rich text through the clipboard as code page 936, sent in both windows;
    // the stored form's "/!" bytes reach the buyer as the text they stand for.
    EXPECT_TRUE(robot.driver.writeConversationReply(
        kBuyer, QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 宋体;}}\\f0 欢迎光临/!c4/!e3\\par}"), {.send = true}));
    for (const QString &account : {kShop, QStringLiteral("分店")})
        EXPECT_TRUE(sim.run({QStringLiteral("history"), kBuyer, account}).endsWith(QStringLiteral("):\n欢迎光临你\n")))
            << account.toStdString();

    // A draft in the box: only-if-empty leaves it; a window handle replaces it.
    const WindowId front = robot.desktop.topLevelWindows(QStringLiteral("StandardFrame")).value(0);
    // Writing without send and with a window handle leaves the text as a draft in that window's
    // box.
    robot.driver.writeConversationReply(kBuyer, QStringLiteral("草稿"), {}, front);
    EXPECT_EQ(sim.run({QStringLiteral("input"), kBuyer, QStringLiteral("分店")}), QStringLiteral("草稿\n"));
    // Because of onlyIfEmpty, the draft in the box blocks this write even though send is set.
    robot.driver.writeConversationReply(kBuyer, QStringLiteral("不该出现"), {.send = true, .onlyIfEmpty = true});
    EXPECT_EQ(sim.run({QStringLiteral("input"), kBuyer, QStringLiteral("分店")}), QStringLiteral("草稿\n"));
    robot.driver.writeConversationReply(kBuyer, QStringLiteral("替换后"), {}, front);
    robot.desktop.topLevelWindows(QString());  // the posted Backspaces are handled in order before this
    EXPECT_EQ(sim.run({QStringLiteral("input"), kBuyer, QStringLiteral("分店")}), QStringLiteral("替换后\n"));

    // Close: both windows go.
    robot.driver.writeConversationReply(kBuyer, QString(), {.close = true});
    EXPECT_TRUE(robot.desktop.topLevelWindows(QStringLiteral("StandardFrame")).isEmpty());
}

// A reply larger than a frame of the socket: the robot does not send it (the
// chat client would drop the connection), says it was not delivered, and
// stays connected for the next one.
TEST(ChatsimEndToEnd, AReplyLargerThanAFrameIsNotDeliveredAndTheConnectionStays) {
    ChatsimProcess sim;
    Robot robot(sim.socketPath());
    sim.run({QStringLiteral("say"), kBuyer, kShop, QStringLiteral("在吗")});
    // kMaxFrameBytes characters of 'x' are enough to go over one socket frame, so the driver
    // refuses the reply rather than send it.
    const QString huge = QString(int(kMaxFrameBytes), QLatin1Char('x'));
    EXPECT_FALSE(robot.driver.writeConversationReply(kBuyer, huge, {.send = true}));
    // The rich text form of the same oversized reply is refused too.
    EXPECT_FALSE(robot.driver.writeConversationReply(kBuyer, QStringLiteral("{\\rtf1 ") + huge + QLatin1Char('}'),
                                                     {.send = true}));
    EXPECT_TRUE(robot.desktop.isConnected());
    // Nothing from the refused replies reached the box.
    EXPECT_TRUE(sim.run({QStringLiteral("input"), kBuyer, kShop}).trimmed().isEmpty());
    EXPECT_TRUE(robot.driver.writeConversationReply(kBuyer, QStringLiteral("在的"), {.send = true}));
    const QString history = sim.run({QStringLiteral("history"), kBuyer, kShop});
    EXPECT_TRUE(history.endsWith(QStringLiteral("):\n在的\n"))) << history.toStdString();
    // Only one shop entry is in the history, so neither oversized reply was sent in part.
    EXPECT_EQ(history.count(kShop + QStringLiteral(" (")), 1);
}

TEST(ChatsimEndToEnd, WorkbenchQueueAnswerAndEndConversation) {
    ChatsimProcess sim;
    Robot robot(sim.socketPath());
    sim.run({QStringLiteral("workbench"), kShop, QStringLiteral("小店")});
    sim.run({QStringLiteral("queue"), kShop, QStringLiteral("买家乙"), QStringLiteral("发货了吗")});
    sim.run({QStringLiteral("queue"), kShop, QStringLiteral("买家丙"), QStringLiteral("有货吗")});
    // This opens a system prompt window. The scan closes it, reports that in the first event line,
    // and the windows listing no longer shows it.
    sim.run({QStringLiteral("prompt")});

    auto o = robot.read();
    EXPECT_EQ(robot.events.lines.value(0), QStringLiteral("关闭系统提示"));
    EXPECT_EQ(o.account, kShop);
    EXPECT_EQ(o.buyer, QStringLiteral("买家乙"));
    EXPECT_EQ(o.message, QStringLiteral("收到第一句话"));

    const WindowId bench = robot.desktop.topLevelWindows(QStringLiteral("StandardWindow")).value(0);
    // The driver reads the buyer at the head of the workbench queue from the workbench window.
    const QString buyer = robot.driver.getWorkbenchBuyer(bench, QString());
    EXPECT_EQ(buyer, QStringLiteral("买家乙"));

    // Code page 936 with "/!" restored: \'c4\'e3 is "你".
    robot.driver.writeWorkbenchReply(kShop, QStringLiteral("{\\rtf1 /!c4/!e3好}"), {.send = true, .close = true});
    robot.desktop.topLevelWindows(QString());  // one round trip: the posted clicks are handled
    EXPECT_TRUE(sim.run({QStringLiteral("history"), QStringLiteral("买家乙"), kShop}).endsWith(QStringLiteral("):\n你好\n")));
    const QString windows = sim.run({QStringLiteral("windows")});
    EXPECT_TRUE(windows.contains(QStringLiteral("\t买家丙\tqueue=1"))) << windows.toStdString();
    EXPECT_FALSE(windows.contains(QStringLiteral("系统提示")));

    // The single quote in the URL is escaped as \' inside the window.open script that chatsim
    // records.
    EXPECT_TRUE(robot.driver.openInWorkbenchBrowser(QStringLiteral("http://x/?nick=a'b"), bench));
    EXPECT_EQ(sim.run({QStringLiteral("scripts"), kShop}), QStringLiteral("window.open('http://x/?nick=a\\'b');\n"));
}

TEST(ChatsimEndToEnd, HungWindowIsSkippedAndTheScanGoesOn) {
    ChatsimProcess sim;
    Robot robot(sim.socketPath(), 0);
    sim.run({QStringLiteral("say"), kBuyer, kShop, QStringLiteral("第一")});
    // The later window is in front, so each scan meets the hung window before kBuyer's.
    sim.run({QStringLiteral("say"), QStringLiteral("买家乙"), kShop, QStringLiteral("第二")});  // in front
    int rc = -1;
    // Hung until told otherwise, so that both scans below meet it however
    // slowly they run.
    sim.run({QStringLiteral("hang"), QStringLiteral("买家乙"), kShop}, &rc);
    ASSERT_EQ(rc, 0);

    // The first scan gives up on the hung window and returns the message from the window behind
    // it.
    auto o = robot.read();
    EXPECT_EQ(o.buyer, kBuyer);
    EXPECT_EQ(o.message, QStringLiteral("第一"));
    // The next scan tries the hung window again, then goes on.
    o = robot.read();
    // kBuyer's message has already been read, so the second scan finds nothing, and the hung
    // window does not cost the connection.
    EXPECT_TRUE(o.message.isEmpty());
    EXPECT_TRUE(robot.desktop.isConnected());

    // Once the page answers again, the window's message is read.
    sim.run({QStringLiteral("hang"), QStringLiteral("买家乙"), kShop, QStringLiteral("0")}, &rc);
    ASSERT_EQ(rc, 0);
    o = robot.read();
    EXPECT_EQ(o.buyer, QStringLiteral("买家乙"));
    EXPECT_EQ(o.message, QStringLiteral("第二"));
}

TEST(ChatsimEndToEnd, CountsTheRobotsReadsOfEachHistory) {
    ChatsimProcess sim;
    Robot robot(sim.socketPath(), 0);
    const QString other = QStringLiteral("买家乙");
    auto reads = [&](const QString &buyer) { return sim.run({QStringLiteral("reads"), buyer, kShop}); };
    sim.run({QStringLiteral("say"), kBuyer, kShop, QStringLiteral("第一")});
    // reads counts how many times the robot has read that buyer's history.
    EXPECT_EQ(reads(kBuyer), QStringLiteral("0\n"));
    EXPECT_EQ(robot.read().message, QStringLiteral("第一"));
    EXPECT_EQ(reads(kBuyer), QStringLiteral("1\n"));

    // A scan stops at the first window with news (the newest, in front)...
    sim.run({QStringLiteral("say"), other, kShop, QStringLiteral("第二")});
    EXPECT_EQ(robot.read().message, QStringLiteral("第二"));
    EXPECT_EQ(reads(other), QStringLiteral("1\n"));
    EXPECT_EQ(reads(kBuyer), QStringLiteral("1\n"));
    // ...and reads every window once when there is none.
    EXPECT_TRUE(robot.read().message.isEmpty());
    EXPECT_EQ(reads(other), QStringLiteral("2\n"));
    EXPECT_EQ(reads(kBuyer), QStringLiteral("2\n"));

    // The workbench counts the reads of its history page.
    sim.run({QStringLiteral("close"), kBuyer, kShop});
    sim.run({QStringLiteral("close"), other, kShop});
    sim.run({QStringLiteral("workbench"), kShop});
    sim.run({QStringLiteral("queue"), kShop, QStringLiteral("买家丙"), QStringLiteral("有货吗")});
    EXPECT_EQ(reads(QStringLiteral("买家丙")), QStringLiteral("0\n"));
    EXPECT_EQ(robot.read().message, QStringLiteral("有货吗"));
    EXPECT_EQ(reads(QStringLiteral("买家丙")), QStringLiteral("1\n"));

    int rc = -1;
    // An unknown buyer makes chatsim exit with code 2.
    sim.run({QStringLiteral("reads"), QStringLiteral("没人"), kShop}, &rc);
    EXPECT_EQ(rc, 2);
}

TEST(ChatsimEndToEnd, StoppedThenResumedPeerIsUsedAgain) {
    ChatsimProcess sim;
    Robot robot(sim.socketPath(), 0);
    sim.run({QStringLiteral("say"), kBuyer, kShop, QStringLiteral("在吗")});
    // A request while the process still runs, so the robot is already talking to it when it is
    // stopped.
    robot.desktop.topLevelWindows(QString());
    sim.signal(SIGSTOP);
    // A stopped peer does not answer, and the scan returns empty instead of blocking.
    EXPECT_TRUE(robot.read().message.isEmpty());
    sim.signal(SIGCONT);
    // The resumed process may take a while to be scheduled on a busy machine.
    QString message;
    QElapsedTimer bound;
    bound.start();
    // Polls every 100 ms for up to 20 seconds until the resumed process answers.
    while (message.isEmpty() && bound.elapsed() < 20000) {
        message = robot.read().message;
        if (message.isEmpty())
            QThread::msleep(100);
    }
    EXPECT_EQ(message, QStringLiteral("在吗"));
}

TEST(ChatsimEndToEnd, AbsentGoneAndBackAgain) {
    ChatsimProcess sim;
    sim.stop();
    // chatsim was stopped before the robot was created, so the robot has no one to connect to.
    Robot robot(sim.socketPath());
    // Each query while chatsim is absent returns no windows. Because of the reconnect pause,
    // twenty quick queries cause at most two connection attempts.
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(robot.desktop.topLevelWindows(QString()).isEmpty());
    // Absent: one attempt, then a pause before the next.
    EXPECT_LE(robot.desktop.connectAttempts(), 2);

    ASSERT_TRUE(sim.start());
    sim.run({QStringLiteral("say"), kBuyer, kShop, QStringLiteral("我回来了")});
    // Waits longer than the reconnect interval so the next read tries to connect again.
    QThread::msleep(ChatsimDesktop::kReconnectIntervalMs + 100);
    // The conversation is new to this robot, so the first-sentence marker comes back.
    EXPECT_EQ(robot.read().message, QStringLiteral("收到第一句话"));

    sim.stop();
    // Once chatsim has stopped, a query gives no windows and the desktop reports that it is
    // disconnected.
    EXPECT_TRUE(robot.desktop.topLevelWindows(QString()).isEmpty());
    EXPECT_FALSE(robot.desktop.isConnected());
    // Writing to nobody is harmless.
    robot.driver.writeConversationReply(kBuyer, QStringLiteral("x"), {.send = true, .close = true});
}

// Stopped while robots are connected, one of them watching the windows: a
// clean end, and the socket file goes with it.
TEST(ChatsimEndToEnd, EndsCleanlyOnSigtermWithRobotsConnected) {
    ChatsimProcess sim;
    Robot watching(sim.socketPath());
    Robot other(sim.socketPath());
    sim.run({QStringLiteral("say"), kBuyer, kShop, QStringLiteral("在吗")});
    EXPECT_EQ(watching.read().message, QStringLiteral("收到第一句话"));
    // The second robot makes a request too, so both are connected when chatsim is terminated.
    ASSERT_FALSE(other.desktop.topLevelWindows(QString()).isEmpty());
    // Exit code 0 from SIGTERM even with peers attached, and the socket file is removed.
    EXPECT_EQ(sim.terminate(), 0);
    EXPECT_FALSE(QFileInfo::exists(sim.socketPath()));
    EXPECT_TRUE(watching.desktop.topLevelWindows(QString()).isEmpty());
}

TEST(ChatsimEndToEnd, StandInDropsPeersThatSendGarbageAndServesOn) {
    ChatsimProcess sim;
    QByteArray oversized(4, '\0');
    qToBigEndian<quint32>(quint32(kMaxFrameBytes) + 1, oversized.data());
    // The first frame has a valid length for its five payload bytes, but the payload is not a
    // request. The second frame only declares a length one above the maximum.
    for (const QByteArray &garbage : {QByteArray("\0\0\0\x05hello", 9), oversized}) {
        QLocalSocket s;
        s.connectToServer(sim.socketPath());
        ASSERT_TRUE(s.waitForConnected(5000));
        s.write(garbage);
        s.flush();
        // Drains whatever chatsim sends until it closes the connection or stays silent for 5
        // seconds.
        while (s.state() == QLocalSocket::ConnectedState && s.waitForReadyRead(5000))
            s.readAll();
        EXPECT_NE(s.state(), QLocalSocket::ConnectedState);
    }
    int rc = -1;
    sim.run({QStringLiteral("open"), kBuyer, kShop}, &rc);
    EXPECT_EQ(rc, 0);
    // After dropping both peers, chatsim still serves commands, and its listing shows just the new
    // window.
    EXPECT_EQ(sim.run({QStringLiteral("windows")}), QStringLiteral("conversation\t买家甲 - 店主\n"));
}

TEST(ChatsimEndToEnd, ForegroundPlacementAndMinimisedStateReachTheRobot) {
    ChatsimProcess sim;
    Robot robot(sim.socketPath());
    const QString other = QStringLiteral("买家乙");
    auto frameOf = [&](const QString &buyer) {
        // Finds a conversation window by its "buyer - account" title.
        return robot.desktop.findTopLevelByText(buyer + QStringLiteral(" - ") + kShop);
    };
    sim.run({QStringLiteral("open"), kBuyer, kShop});
    sim.run({QStringLiteral("open"), other, kShop});
    const WindowId first = frameOf(kBuyer), second = frameOf(other);
    ASSERT_NE(first, kNoWindow);
    ASSERT_NE(second, kNoWindow);
    // A new window comes up active; another program's window takes it away.
    EXPECT_EQ(robot.desktop.foreground(), second);
    int rc = -1;
    // Another program taking activation leaves the robot with no foreground window among
    // chatsim's.
    sim.run({QStringLiteral("deactivate")}, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(robot.desktop.foreground(), kNoWindow);
    EXPECT_EQ(sim.run({QStringLiteral("foreground")}), QString());
    sim.run({QStringLiteral("activate"), kBuyer, kShop});
    EXPECT_EQ(robot.desktop.foreground(), first);
    // The listing follows the z-order with the front window first; after placeBehind the order
    // flips.
    EXPECT_EQ(robot.desktop.topLevelWindows(QString()), (QList<WindowId>{first, second}));

    // Moves by the person and by the robot are seen by both.
    sim.run({QStringLiteral("move"), kBuyer, kShop, QStringLiteral("10"), QStringLiteral("-20"), QStringLiteral("600"),
             QStringLiteral("400")});
    EXPECT_EQ(robot.desktop.rect(first), QRect(10, -20, 600, 400));
    robot.desktop.moveWindow(first, QRect(5, 6, 700, 500));
    // The robot's move is seen by chatsim, and its geometry output ends with the state "normal".
    EXPECT_EQ(sim.run({QStringLiteral("geometry"), kBuyer, kShop}), QStringLiteral("5 6 700 500 normal 0\n"));
    EXPECT_EQ(robot.desktop.nativeHandle(first), 0u);  // on no display

    robot.desktop.placeBehind(first, second);
    // An extra round trip so the posted reordering is handled before the order is read.
    robot.desktop.topLevelWindows(QString());
    EXPECT_EQ(robot.desktop.topLevelWindows(QString()), (QList<WindowId>{second, first}));
    EXPECT_EQ(robot.desktop.foreground(), first);  // z-order alone does not activate

    sim.run({QStringLiteral("minimize"), kBuyer, kShop});
    // Minimising the active window leaves no foreground window. showNormal restores the window and
    // makes it active again.
    EXPECT_TRUE(robot.desktop.isMinimized(first));
    EXPECT_EQ(robot.desktop.foreground(), kNoWindow);
    robot.desktop.showNormal(first);
    EXPECT_FALSE(robot.desktop.isMinimized(first));
    EXPECT_EQ(robot.desktop.foreground(), first);

    // Bad commands say what is wrong and change nothing.
    for (const QStringList &bad : {QStringList{QStringLiteral("move"), kBuyer, kShop, QStringLiteral("1"),
                                               QStringLiteral("2"), QStringLiteral("0"), QStringLiteral("5")},
                                   QStringList{QStringLiteral("activate"), QStringLiteral("无人"), kShop},
                                   QStringList{QStringLiteral("geometry"), QStringLiteral("--workbench"), kShop}}) {
        // Each bad command ends with exit code 2. The rectangle checked afterwards shows the bad
        // move changed nothing.
        sim.run(bad, &rc);
        EXPECT_EQ(rc, 2) << bad.join(QLatin1Char(' ')).toStdString();
    }
    EXPECT_EQ(robot.desktop.rect(first), QRect(5, 6, 700, 500));
    sim.run({QStringLiteral("close"), kBuyer, kShop});
    // Closing the active window leaves no foreground window.
    EXPECT_EQ(robot.desktop.foreground(), kNoWindow);
}

TEST(ChatsimEndToEnd, WithItsWindowsShownItBehavesTheSame) {
#ifndef SABELI_WITH_WINDOWS
    // The chatsim of a build without widgets has no windows, and says so.
    const testsupport::RunResult refused =
        testsupport::runProgram(QStringLiteral("chatsim"), {QStringLiteral("serve"), QStringLiteral("--gui")});
    // A build without widgets refuses "serve --gui" with exit code 2 and an error message, then
    // skips the rest.
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("no windows"))) << refused.err.toStdString();
    GTEST_SKIP() << "this build's chatsim has no windows";
#endif
    // The same steps as the headless tests, run against a chatsim with its windows shown.
    ChatsimProcess sim(true);
    Robot robot(sim.socketPath());
    sim.run({QStringLiteral("say"), kBuyer, kShop, QStringLiteral("在吗")});
    sim.run({QStringLiteral("workbench"), kShop});
    sim.run({QStringLiteral("queue"), kShop, QStringLiteral("买家乙"), QStringLiteral("你好")});
    sim.run({QStringLiteral("prompt")});
    EXPECT_EQ(robot.read().message, QStringLiteral("收到第一句话"));
    robot.driver.writeConversationReply(kBuyer, QStringLiteral("在的"), {.send = true, .close = true});
    robot.driver.writeWorkbenchReply(kShop, QStringLiteral("您好"), {.send = true, .close = true});
    robot.desktop.topLevelWindows(QString());
    const QString windows = sim.run({QStringLiteral("windows")});
    // The conversation window has closed, the workbench queue is empty, and the system prompt
    // window is still listed.
    EXPECT_EQ(windows, QStringLiteral("workbench\t店主 -客服工作台\t\tqueue=0\nother\t系统提示\n"));
    EXPECT_TRUE(sim.run({QStringLiteral("history"), QStringLiteral("买家乙"), kShop}).endsWith(QStringLiteral("):\n您好\n")));
}

} // namespace
