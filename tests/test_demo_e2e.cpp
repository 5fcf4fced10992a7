// The demonstration as a test: chatsim, the agent stand-in and the headless
// robot as real processes, buyers writing, and what each of them got back.
#include "TestSupport.h"

#include "app/ChatLog.h"
#include "base/CodePage.h"

#include <QDate>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

const QString kAuto = QStringLiteral("清溪茶舍:客服1");
const QString kHelp = QStringLiteral("您好，我是清溪茶舍的智能客服，请直接输入您的问题，例如：什么时候发货、怎么泡茶。");
const QString kReply1 = QStringLiteral("亲，您的问题小溪记下了，稍后人工客服回复您。");
const QString kReply2 = QStringLiteral("亲，这个问题小溪还在学习，请换个说法试试。");
// The sample knowledge base's answer to a conversation's first message.
const QString kGreeting = QStringLiteral("亲，欢迎光临清溪茶舍！我是智能客服小溪，请直接输入您的问题~");
// The answer to "你好" and "在吗", which follows the greeting of a first
// message that the knowledge base answers.
const QString kHello = QStringLiteral("您好，欢迎光临清溪茶舍！有什么问题直接留言，小溪看到马上回复您~");
const QString kHere = QStringLiteral("在的亲，清溪茶舍客服小溪为您服务，请问有什么可以帮您？");
// The plain text of an answer stored with fonts and colours.
const QString kFreeShipping =
    QStringLiteral("全店满59元包邮（新疆、西藏、青海、内蒙古、宁夏、甘肃除外），不满59元邮费8元。");

// The text of one "== NAME" section of the demonstration's output.
QString section(const QString &out, const QString &name) {
    const qsizetype start = out.indexOf(QStringLiteral("== ") + name + QLatin1Char('\n'));
    if (start < 0)
        return QString();
    const qsizetype from = out.indexOf(QLatin1Char('\n'), start) + 1;
    const qsizetype end = out.indexOf(QStringLiteral("\n== "), from);
    return out.mid(from, end < 0 ? -1 : end - from + 1);
}

// The robot's replies to a buyer, in order, from the event lines.
QStringList repliesTo(const QString &events, const QString &buyer) {
    QStringList out;
    const QString marker = kAuto + QStringLiteral(" 对 ") + buyer + QStringLiteral(" 说道：");
    for (const QString &line : events.split(QLatin1Char('\n'))) {
        const qsizetype at = line.indexOf(marker);
        if (at >= 0)
            out << line.mid(at + marker.size());
    }
    return out;
}

TEST(Demonstration, EachBuyerGetsTheReplyTheRulesPrescribe) {
    TempHome work;
    QProcess demo;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("BIN"), binDir());
    env.insert(QStringLiteral("SABELI_DEMO_HOME"), work.file(QStringLiteral("home")));
    // The script waits for what the robot does, so a brisk pace only makes it quicker.
    env.insert(QStringLiteral("SABELI_DEMO_TICK_MS"), QStringLiteral("100"));
    env.insert(QStringLiteral("TMPDIR"), work.path());
    demo.setProcessEnvironment(env);
    demo.start(QStringLiteral("bash"), {QStringLiteral(SABELI_SOURCE_DIR "/scripts/demo-run.sh")});
    ASSERT_TRUE(demo.waitForStarted(10000));
    ASSERT_TRUE(demo.waitForFinished(240000));
    const QString out = QString::fromUtf8(demo.readAllStandardOutput());
    const QString err = QString::fromUtf8(demo.readAllStandardError());
    ASSERT_EQ(demo.exitCode(), 0) << err.toStdString() << out.toStdString();

    const QString events = section(out, QStringLiteral("the robot's event lines"));
    // A greeting is a first sentence, which the knowledge base answers; the
    // first message's own answer follows it.
    const QStringList a = repliesTo(events, QStringLiteral("买家甲"));
    ASSERT_EQ(a.size(), 5) << events.toStdString();
    EXPECT_EQ(a[0], kGreeting);
    EXPECT_EQ(a[1], kHello);
    EXPECT_EQ(a[3], kHelp);
    EXPECT_EQ(a[4], kFreeShipping);
    // The rich answer reached the buyer as its text: no codes in the window.
    const QString first = section(out, QStringLiteral("conversation 买家甲 - ") + kAuto);
    EXPECT_TRUE(first.contains(kFreeShipping)) << first.toStdString();
    EXPECT_FALSE(first.contains(QStringLiteral("rtf"))) << first.toStdString();
    EXPECT_FALSE(first.contains(QStringLiteral("/!"))) << first.toStdString();
    EXPECT_FALSE(first.contains(QLatin1Char('\\'))) << first.toStdString();
    // Another robot's automatic reply is logged, not answered; "查件" goes to
    // the agent, whose tracking page gives the lines.
    EXPECT_TRUE(events.contains(QStringLiteral("买家乙 说道：[自动回复]您好，我现在有事不在，一会儿再和您联系")));
    const QStringList b = repliesTo(events, QStringLiteral("买家乙"));
    ASSERT_EQ(b.size(), 3) << events.toStdString();
    EXPECT_EQ(b[0], kGreeting);
    EXPECT_EQ(b[1], kHere);
    // The tracking lines start on a line of their own (a blank in the event list).
    EXPECT_TRUE(b[2].startsWith(QStringLiteral("亲，您的包裹已由圆通快递发出，单号 YT8888 2026-12-15 17:02 【杭州转运中心】已揽收")))
        << b[2].toStdString();
    EXPECT_TRUE(events.contains(QStringLiteral("2026-12-16 08:30 【上海浦东】派送中，快递员 张师傅")));
    // Questions without an answer: the default replies in turn for that buyer.
    EXPECT_EQ(repliesTo(events, QStringLiteral("买家丙")), (QStringList{kGreeting, kHello, kReply1, kReply2}));
    // The answer engine had a closest answer for at least one of them, and
    // the event list says it was not sure enough to send it.
    EXPECT_TRUE(events.contains(QStringLiteral("没有把握，按没有答案处理（把握 "))) << events.toStdString();
    // Nothing is said for the assisted account.
    EXPECT_FALSE(events.contains(QStringLiteral("买家丁")));

    // The buyers saw exactly those replies in their windows.
    const QString conversation = section(out, QStringLiteral("conversation 买家乙 - ") + kAuto);
    EXPECT_TRUE(conversation.contains(QStringLiteral("单号 YT8888\n   2026-12-15 17:02"))) << conversation.toStdString();
    EXPECT_FALSE(conversation.contains(kReply1));

    // The seller's own answer on the assisted account is learned once.
    const QString learned = section(out, QStringLiteral("self-learned records"));
    EXPECT_TRUE(learned.contains(QStringLiteral("能便宜点吗 => 已经是最低价了，给您送一包小样"))) << learned.toStdString();
    EXPECT_TRUE(learned.contains(QStringLiteral("1 self-learned record(s)"))) << learned.toStdString();

    // The log file holds the event lines, time-stamped, in code page 936.
    const QDir logs(work.file(QStringLiteral("home/log")));
    const QStringList files = logs.entryList({QStringLiteral("chatlog-*.txt")});
    ASSERT_EQ(files.size(), 1);
    const QString log = sabeli::fromAnsi(readAll(logs.filePath(files.first())));
    EXPECT_TRUE(log.contains(QStringLiteral(" : 机器人启动\r\n")));
    EXPECT_TRUE(log.contains(QRegularExpression(
        QStringLiteral("\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d : 清溪茶舍:客服1 对 买家甲 说道：") + kHelp)));
    EXPECT_EQ(log.count(QStringLiteral(" 说道：")), events.count(QStringLiteral(" 说道：")));

    // Nothing is left behind: the work folder is gone, and no process names the home.
    EXPECT_TRUE(QDir(work.path()).entryList({QStringLiteral("sabeli-demo.*")}, QDir::Dirs).isEmpty());
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        const QByteArray cmdline = readAll(QStringLiteral("/proc/") + pid + QStringLiteral("/cmdline"));
        EXPECT_FALSE(cmdline.contains(work.path().toUtf8())) << "process " << pid.toStdString() << " still runs";
    }
}

} // namespace
