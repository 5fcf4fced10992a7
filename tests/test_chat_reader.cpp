// The history readers against hand-built windows: what is reported, what the
// memo keeps, what is learned, and which outputs a skipped window leaves.
#include "ChatModelSupport.h"

#include <gtest/gtest.h>

using namespace sabeli;
using testsupport::ChatModel;
using testsupport::hdr;
using testsupport::lines;
using Kind = sabeli::BuyerMessage::Kind;

namespace {

const QString kBuyer = QStringLiteral("买家甲");
const QString kSeller = QStringLiteral("店主:小二");

TEST(ChatReader, FirstSentenceThenTextThenSameQuestion) {
    ChatModel m;
    m.serve(kSeller, 1);
    auto c = m.conversation(kBuyer, kSeller, lines({hdr(kBuyer), QStringLiteral("你好，在吗")}));

    auto first = m.readConversation();
    EXPECT_EQ(first.account, kSeller);
    EXPECT_EQ(first.buyer, kBuyer);
    EXPECT_EQ(first.message, QStringLiteral("收到第一句话"));
    EXPECT_EQ(first.kind, Kind::FirstSentence);
    EXPECT_FALSE(first.workbench);
    EXPECT_EQ(m.events.lines, QStringList{kBuyer + QStringLiteral(" 说道：你好，在吗")});

    // No reply showed up: the text itself differs from the stored marker.
    auto second = m.readConversation();
    EXPECT_EQ(second.message, QStringLiteral("你好，在吗"));
    EXPECT_EQ(second.kind, Kind::BuyerText);
    auto third = m.readConversation();
    EXPECT_EQ(third.message, QStringLiteral("SAME_QUESTION"));
    EXPECT_EQ(third.kind, Kind::SameQuestion);
    EXPECT_EQ(m.driver.memo().value(m.desktop.windowText(c.frame, 256)), QStringLiteral("你好，在吗"));
    EXPECT_EQ(m.events.lines.size(), 1);
}

TEST(ChatReader, ParcelQueryFirstMessage) {
    ChatModel m;
    m.serve(kSeller, 1);
    m.conversation(kBuyer, kSeller, lines({hdr(kBuyer), QStringLiteral("查件 单号123")}));
    auto o = m.readConversation();
    EXPECT_EQ(o.message, QStringLiteral("查件"));
    EXPECT_EQ(o.kind, Kind::FirstSentence);
}

TEST(ChatReader, AssistedBuyerWritingAMarkerTextIsReportedAsWords) {
    ChatModel m;
    m.serve(kSeller, 0);
    m.conversation(kBuyer, kSeller, lines({hdr(kBuyer), QStringLiteral("SAME_QUESTION")}));
    auto o = m.readConversation();
    EXPECT_EQ(o.message, QStringLiteral("SAME_QUESTION"));
    EXPECT_EQ(o.kind, Kind::BuyerText);
}

// What one scan reports for an assisted account seeing a history for the
// first time (no first-sentence marker: the text itself, or a marker).
struct EvalCase {
    const char *name;
    QString history;
    QString expected;
    Kind kind;
};

class ChatReaderEvaluation : public ::testing::TestWithParam<EvalCase> {};

TEST_P(ChatReaderEvaluation, Reports) {
    ChatModel m;
    m.serve(kSeller, 0);
    m.conversation(kBuyer, kSeller, GetParam().history);
    auto o = m.readConversation();
    EXPECT_EQ(o.message, GetParam().expected) << GetParam().name;
    EXPECT_EQ(o.kind, GetParam().kind) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChatReaderEvaluation,
    ::testing::Values(
        EvalCase{"text", lines({hdr(kBuyer), QStringLiteral("多少钱")}), QStringLiteral("多少钱"), Kind::BuyerText},
        EvalCase{"lines joined", lines({hdr(kBuyer), QStringLiteral("第一行"), QStringLiteral("第二行")}),
                 QStringLiteral("第一行第二行"), Kind::BuyerText},
        EvalCase{"last buyer message only",
                 lines({hdr(kBuyer), QStringLiteral("旧问题"), hdr(kSeller), QStringLiteral("旧回答"),
                        hdr(kBuyer), QStringLiteral("新问题")}),
                 QStringLiteral("新问题"), Kind::BuyerText},
        EvalCase{"picture last", lines({hdr(kBuyer), QStringLiteral("看图"), hdr(kBuyer)}),
                 QStringLiteral("收到表情"), Kind::Picture},
        EvalCase{"shake after the seller's answer",
                 lines({hdr(kBuyer), QStringLiteral("在吗"), hdr(kSeller), QStringLiteral("在的"),
                        QStringLiteral("对方向您发送了一个振屏")}),
                 QStringLiteral("对方向您发送了一个振屏"), Kind::Shake},
        EvalCase{"shake alone", lines({hdr(kBuyer), QStringLiteral("对方向您发送了一个振屏")}),
                 QStringLiteral("对方向您发送了一个振屏"), Kind::Shake},
        EvalCase{"shake before the seller's answer is answered",
                 lines({hdr(kBuyer), QStringLiteral("在吗"), QStringLiteral("对方向您发送了一个振屏"),
                        hdr(kSeller), QStringLiteral("在的")}),
                 QString(), Kind::None},
        EvalCase{"cut before a system message",
                 lines({hdr(kBuyer), QStringLiteral("还没发货"), hdr(QStringLiteral("系统消息")),
                        QStringLiteral("交易关闭")}),
                 QStringLiteral("还没发货"), Kind::BuyerText},
        EvalCase{"answered", lines({hdr(kBuyer), QStringLiteral("有货吗"), hdr(kSeller), QStringLiteral("有")}),
                 QString(), Kind::None}),
    [](const auto &info) {
        std::string n = info.param.name;
        for (char &ch : n)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

TEST(ChatReader, UnservedAccountClearsBuyerAndReportsNothing) {
    ChatModel m;
    m.serve(kSeller, 1);
    m.conversation(kBuyer, QStringLiteral("别的店"), lines({hdr(kBuyer), QStringLiteral("你好")}));
    auto o = m.readConversation();
    EXPECT_EQ(o.account, QStringLiteral("别的店"));
    EXPECT_TRUE(o.buyer.isEmpty());
    EXPECT_TRUE(o.message.isEmpty());
}

TEST(ChatReader, TitleSplitsAtFirstSeparator) {
    ChatModel m;
    const QString account = QStringLiteral("店 - 分号");
    m.serve(account, 0);
    m.conversation(kBuyer, account, lines({hdr(kBuyer), QStringLiteral("你好")}));
    auto o = m.readConversation();
    EXPECT_EQ(o.account, account);
    EXPECT_EQ(o.message, QStringLiteral("你好"));
}

TEST(ChatReader, SkippedWindowAfterSameQuestionEmptiesBuyer) {
    ChatModel m;
    m.serve(kSeller, 1);
    // Created first, so scanned last (the newest window is in front).
    auto broken = m.conversation(QStringLiteral("买家乙"), kSeller, lines({hdr(QStringLiteral("买家乙")), QStringLiteral("x")}));
    m.desktop.tree().destroy(m.desktop.tree().firstChild(
        m.desktop.tree().firstChild(broken.historyPane, QStringLiteral("SimpleBrowser")),
        QStringLiteral("Shell Embedding")));
    m.conversation(kBuyer, kSeller, lines({hdr(kBuyer), QStringLiteral("在吗")}));
    m.readConversation();
    m.readConversation();
    auto o = m.readConversation();
    EXPECT_EQ(o.message, QStringLiteral("SAME_QUESTION"));
    EXPECT_EQ(o.kind, Kind::SameQuestion);
    EXPECT_EQ(o.account, kSeller);
    EXPECT_TRUE(o.buyer.isEmpty());
}

TEST(ChatReader, AnsweredWindowAfterSameQuestionDropsTheMarker) {
    ChatModel m;
    m.serve(kSeller, 1);
    const QString other = QStringLiteral("买家乙");
    m.conversation(other, kSeller, lines({hdr(other), QStringLiteral("谢谢"), hdr(kSeller), QStringLiteral("不客气")}));
    m.conversation(kBuyer, kSeller, lines({hdr(kBuyer), QStringLiteral("在吗")}));
    m.readConversation();
    m.readConversation();
    auto o = m.readConversation();
    // The marker belongs to the first buyer; it must not name the second.
    EXPECT_EQ(o.buyer, other);
    EXPECT_TRUE(o.message.isEmpty());
    EXPECT_EQ(o.kind, Kind::None);
}

TEST(ChatReader, UnansweredWindowMakesScanGoOnOrEndByDocumentStatus) {
    struct Case {
        DocumentStatus status;
        bool reachesNext;
    } cases[] = {
        {DocumentStatus::NoAnswer, true},     {DocumentStatus::FailureCode, true},
        {DocumentStatus::NoBody, true},       {DocumentStatus::NoLibrary, false},
        {DocumentStatus::NoDocument, false},  {DocumentStatus::NoAccessibilityLibrary, false},
    };
    for (const Case &c : cases) {
        ChatModel m;
        m.serve(kSeller, 0);
        m.conversation(kBuyer, kSeller, lines({hdr(kBuyer), QStringLiteral("后面的")}));
        auto failing = m.conversation(QStringLiteral("买家乙"), kSeller, QString());
        m.desktop.setDocument(failing.browser, HistoryDocument{c.status, {}, {}});
        auto o = m.readConversation();
        EXPECT_EQ(o.message.isEmpty(), !c.reachesNext) << int(c.status);
        EXPECT_EQ(o.buyer, c.reachesNext ? kBuyer : QString()) << int(c.status);
        EXPECT_EQ(m.messages.lines.size(), c.status == DocumentStatus::NoAccessibilityLibrary ? 1 : 0);
    }
}

TEST(ChatReader, WindowHandleLimitsTheScan) {
    ChatModel m;
    m.serve(kSeller, 0);
    auto first = m.conversation(kBuyer, kSeller, lines({hdr(kBuyer), QStringLiteral("一")}));
    m.conversation(QStringLiteral("买家乙"), kSeller, lines({hdr(QStringLiteral("买家乙")), QStringLiteral("二")}));
    auto o = m.readConversation(false, first.frame);
    EXPECT_EQ(o.buyer, kBuyer);
    EXPECT_EQ(o.message, QStringLiteral("一"));
    EXPECT_EQ(m.desktop.documentRequests(), 1);
}

// ---------------------------------------------------------------- learning

struct LearnFixture {
    ChatModel m;
    sabeli::chatlayout::ConversationWindows c;
    LearnFixture(int autoSend = 0) {
        m.serve(kSeller, autoSend);
        c = m.conversation(kBuyer, kSeller, lines({hdr(kBuyer), QStringLiteral("包邮吗")}));
        m.readConversation(true);  // the question goes into the memo
    }
    void sellerWrites(const QStringList &answerLines) {
        QStringList l{hdr(kBuyer), QStringLiteral("包邮吗")};
        l += answerLines;
        m.desktop.setHistory(c.browser, lines(l));
    }
};

TEST(ChatLearning, LearnsSellerAnswerExactlyOnce) {
    LearnFixture f;
    f.sellerWrites({hdr(kSeller), QStringLiteral("满两件包邮"), QStringLiteral("偏远除外  ")});
    f.m.readConversation(true);
    f.m.readConversation(true);
    ASSERT_EQ(f.m.learned.records.size(), 1);
    EXPECT_EQ(f.m.learned.records[0].first, QStringLiteral("包邮吗"));
    EXPECT_EQ(f.m.learned.records[0].second, QStringLiteral("满两件包邮偏远除外 "));
    EXPECT_EQ(f.m.driver.memo().value(f.m.desktop.windowText(f.c.frame, 256)), QStringLiteral("n~!&*"));
}

TEST(ChatLearning, NothingLearnedInTheseCases) {
    struct Case {
        const char *name;
        int autoSend;
        bool learn;
        QStringList answer;
        QString known;  // the knowledge base's answer
        QString memoAfter;
    } cases[] = {
        {"two seller replies", 0, true,
         {hdr(kSeller), QStringLiteral("包"), hdr(kSeller), QStringLiteral("邮")}, {}, QStringLiteral("包邮吗")},
        {"equal to the knowledge base", 0, true, {hdr(kSeller), QStringLiteral("包邮")},
         QStringLiteral("包邮 \t"), QStringLiteral("n~!&*")},
        {"learning switched off", 0, false, {hdr(kSeller), QStringLiteral("包邮")}, {}, QStringLiteral("包邮吗")},
        {"automatic account", 1, true, {hdr(kSeller), QStringLiteral("包邮")}, {}, QStringLiteral("收到第一句话")},
    };
    for (const Case &c : cases) {
        LearnFixture f(c.autoSend);
        QString askedBuyer, askedQuestion;
        f.m.driver.setAnswerLookup([&](const QString &b, const QString &q) {
            askedBuyer = b;
            askedQuestion = q;
            return c.known;
        });
        f.sellerWrites(c.answer);
        f.m.readConversation(c.learn);
        EXPECT_TRUE(f.m.learned.records.isEmpty()) << c.name;
        EXPECT_EQ(f.m.driver.memo().value(f.m.desktop.windowText(f.c.frame, 256)), c.memoAfter) << c.name;
        if (!c.known.isEmpty()) {
            EXPECT_EQ(askedBuyer, kBuyer);
            EXPECT_EQ(askedQuestion, QStringLiteral("包邮吗"));
        }
    }
}

// --------------------------------------------------------------- workbench

QString wbHtml(const QStringList &senders) {
    QString h;
    for (const QString &s : senders)
        h += QStringLiteral("<DIV><SPAN class=SenderName>") + s + QStringLiteral("</SPAN> (t):<BR>x</DIV>");
    return h;
}

TEST(WorkbenchReader, ReportsBuyerOfTheQueueAndEndsAnsweredConversations) {
    ChatModel m;
    const QString account = QStringLiteral("店主");
    m.serve(account, 1);
    auto w = m.workbench(account, QString(), lines({hdr(kBuyer), QStringLiteral("发货了吗")}),
                         wbHtml({QStringLiteral("系统消息"), kBuyer}));
    auto o = m.readWorkbench();
    EXPECT_EQ(o.account, account);
    EXPECT_EQ(o.buyer, kBuyer);
    EXPECT_EQ(o.message, QStringLiteral("收到第一句话"));
    EXPECT_EQ(o.kind, Kind::FirstSentence);
    EXPECT_TRUE(o.workbench);
    EXPECT_EQ(m.events.lines.last(), kBuyer + QStringLiteral(" 说道：收到第一句话：发货了吗"));
    EXPECT_TRUE(m.driver.memo().contains(m.desktop.windowText(w.top, 256) + kBuyer));

    // Answered: "结束对话" is pressed on every scan.
    m.desktop.setHistory(w.browser, lines({hdr(kBuyer), QStringLiteral("发货了吗"), hdr(account), QStringLiteral("发了")}),
                         wbHtml({kBuyer, account}));
    m.readWorkbench();
    m.readWorkbench();
    auto clicks = m.desktop.actionsOf(ModelDesktop::Action::Click);
    ASSERT_EQ(clicks.size(), 2);
    EXPECT_EQ(clicks[0].window, w.end);
    EXPECT_EQ(clicks[0].how, Delivery::Posted);
}

TEST(WorkbenchReader, ShakeWithoutSenderNamesReportsNeutralBuyer) {
    ChatModel m;
    const QString account = QStringLiteral("店主");
    m.serve(account, 1);
    const QString html = QStringLiteral("<DIV class=notice>对方向您发送了一个振屏</DIV>");
    auto w = m.workbench(account, QStringLiteral("小店"), QStringLiteral("对方向您发送了一个振屏"), html);
    auto o = m.readWorkbench();
    EXPECT_EQ(o.account, account);
    EXPECT_EQ(o.buyer, QStringLiteral("xxxx"));
    EXPECT_EQ(o.message, QStringLiteral("对方向您发送了一个振屏"));
    EXPECT_EQ(o.kind, Kind::Shake);
    EXPECT_EQ(m.driver.memo().value(m.desktop.windowText(w.top, 256)), html);
}

TEST(WorkbenchReader, DismissesSystemPromptFirst) {
    ChatModel m;
    auto p = sabeli::chatlayout::addPrompt(m.desktop.tree());
    m.readWorkbench();
    auto clicks = m.desktop.actionsOf(ModelDesktop::Action::Click);
    ASSERT_EQ(clicks.size(), 1);
    EXPECT_EQ(clicks[0].window, p.ok);
    EXPECT_EQ(clicks[0].how, Delivery::Posted);
    EXPECT_EQ(m.events.lines, QStringList{QStringLiteral("关闭系统提示")});
}

TEST(WorkbenchReader, HungHistoryEndsTheWorkbenchScan) {
    ChatModel m;
    m.serve(QStringLiteral("甲"), 0);
    m.serve(QStringLiteral("乙"), 0);
    m.workbench(QStringLiteral("乙"), QString(), lines({hdr(kBuyer), QStringLiteral("问")}), wbHtml({kBuyer}));
    auto hung = m.workbench(QStringLiteral("甲"), QString(), QString(), QString());
    m.desktop.setDocument(hung.browser, HistoryDocument{DocumentStatus::NoAnswer, {}, {}});
    auto o = m.readWorkbench();
    EXPECT_EQ(o.account, QStringLiteral("甲"));
    EXPECT_TRUE(o.buyer.isEmpty());
    EXPECT_TRUE(o.message.isEmpty());
}

// ------------------------------------------------------------ one tick's read

TEST(NextMessage, ConversationWindowsFirstThenTheWorkbench) {
    const QString account = QStringLiteral("店主");
    const QString other = QStringLiteral("买家乙");
    struct Case {
        const char *name;
        bool conversationAnswered;
        bool workbenchWaiting;
        QString buyer;
        QString message;
        bool workbench;
    } cases[] = {
        {"conversation reports", false, true, kBuyer, QStringLiteral("多少钱"), false},
        {"workbench after an answered conversation", true, true, other, QStringLiteral("发货了吗"), true},
        // The names of the last window scanned stay; nothing is reported.
        {"nothing anywhere", true, false, kBuyer, QString(), true},
    };
    for (const Case &c : cases) {
        ChatModel m;
        m.serve(account, 0);
        QStringList history{hdr(kBuyer), QStringLiteral("多少钱")};
        if (c.conversationAnswered)
            history << hdr(account) << QStringLiteral("十元");
        m.conversation(kBuyer, account, lines(history));
        if (c.workbenchWaiting)
            m.workbench(account, QString(), lines({hdr(other), QStringLiteral("发货了吗")}), wbHtml({other}));
        auto o = m.driver.ReadNextMessage(false);
        EXPECT_EQ(o.account, account) << c.name;
        EXPECT_EQ(o.buyer, c.buyer) << c.name;
        EXPECT_EQ(o.message, c.message) << c.name;
        EXPECT_EQ(o.kind, c.message.isEmpty() ? Kind::None : Kind::BuyerText) << c.name;
        EXPECT_EQ(o.workbench, c.workbench) << c.name;
    }
}

} // namespace
