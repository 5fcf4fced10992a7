// The history readers against hand-built windows: what is reported, what the
// memo keeps, what is learned, and which outputs a skipped window leaves.
#include "ChatModelSupport.h"

#include <gtest/gtest.h>

using namespace sabeli;
using testsupport::ChatModel;
using testsupport::hdr;
using testsupport::lines;
using Kind = sabeli::BuyerMessage::Kind;
using Memo = sabeli::ConversationMemo;
using MemoState = sabeli::ConversationMemo::State;

namespace {

const QString kBuyer = QStringLiteral("买家甲");
const QString kSeller = QStringLiteral("店主:小二");

TEST(ChatReader, FirstSentenceThenTextThenSameQuestion) {
    ChatModel m;
    // With autoSend 1, the first read reports the marker, not the words, and logs the words as an
    // event line.
    m.serve(kSeller, 1);
    auto c = m.conversation(kBuyer, kSeller, lines({hdr(kBuyer), QStringLiteral("你好，在吗")}));

    auto first = m.readConversation();
    EXPECT_EQ(first.account, kSeller);
    EXPECT_EQ(first.buyer, kBuyer);
    EXPECT_EQ(first.message, QStringLiteral("收到第一句话"));
    EXPECT_EQ(first.kind, Kind::FirstSentence);
    // workbench is false for a conversation window; reads from the workbench set it true.
    EXPECT_FALSE(first.workbench);
    EXPECT_EQ(m.events.lines, QStringList{kBuyer + QStringLiteral(" 说道：你好，在吗")});

    // No reply showed up: the text itself differs from the stored marker.
    auto second = m.readConversation();
    // The memo now holds the marker, which differs from the history's text, so the words
    // themselves follow. The third read finds them equal to the memo and reports SAME_QUESTION.
    EXPECT_EQ(second.message, QStringLiteral("你好，在吗"));
    EXPECT_EQ(second.kind, Kind::BuyerText);
    auto third = m.readConversation();
    EXPECT_EQ(third.message, QStringLiteral("SAME_QUESTION"));
    EXPECT_EQ(third.kind, Kind::SameQuestion);
    // The memo is keyed by the window's text, read up to 256 characters, and ends as Reported with
    // the words; the event line was written only once.
    EXPECT_EQ(m.driver.memo().value(m.desktop.windowText(c.frame, 256)),
              (Memo{MemoState::Reported, QStringLiteral("你好，在吗")}));
    EXPECT_EQ(m.events.lines.size(), 1);
}

TEST(ChatReader, ParcelQueryFirstMessage) {
    ChatModel m;
    m.serve(kSeller, 1);
    // For an automatic account, the first message "查件 单号123" is reported as just "查件" in place of
    // the usual marker.
    m.conversation(kBuyer, kSeller, lines({hdr(kBuyer), QStringLiteral("查件 单号123")}));
    auto o = m.readConversation();
    EXPECT_EQ(o.message, QStringLiteral("查件"));
    EXPECT_EQ(o.kind, Kind::FirstSentence);
}

TEST(ChatReader, AssistedBuyerWritingAMarkerTextIsReportedAsWords) {
    ChatModel m;
    m.serve(kSeller, 0);
    // With autoSend 0, the marker text typed by a buyer is reported as ordinary text.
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

// Each row builds one history for an assisted account and checks the message and kind of a single
// read.
class ChatReaderEvaluation : public ::testing::TestWithParam<EvalCase> {};

TEST_P(ChatReaderEvaluation, Reports) {
    ChatModel m;
    m.serve(kSeller, 0);
    m.conversation(kBuyer, kSeller, GetParam().history);
    auto o = m.readConversation();
    EXPECT_EQ(o.message, GetParam().expected) << GetParam().name;
    EXPECT_EQ(o.kind, GetParam().kind) << GetParam().name;
}

// Lines under one header are joined with nothing between them, and only the text after the last
// buyer header counts. A buyer header with no text reads as the picture marker. A shake notice
// counts when it follows the seller's answer or stands alone, but not when the seller answered
// after it. A system header ends the buyer's text. A seller header after the buyer's text means
// answered, and nothing is reported.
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
        // Test names may hold only letters, digits and underscores, so every other byte becomes
        // '_'; the cast keeps isalnum defined for bytes above 127.
        std::string n = info.param.name;
        for (char &ch : n)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

TEST(ChatReader, UnservedAccountClearsBuyerAndReportsNothing) {
    ChatModel m;
    m.serve(kSeller, 1);
    // 别的店 is not served: it is still reported as the account, but buyer and message come back
    // empty.
    m.conversation(kBuyer, QStringLiteral("别的店"), lines({hdr(kBuyer), QStringLiteral("你好")}));
    auto o = m.readConversation();
    EXPECT_EQ(o.account, QStringLiteral("别的店"));
    EXPECT_TRUE(o.buyer.isEmpty());
    EXPECT_TRUE(o.message.isEmpty());
}

TEST(ChatReader, TitleSplitsAtFirstSeparator) {
    ChatModel m;
    // The account itself contains " - "; splitting at the first separator leaves it whole.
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
    // The reads give the marker, then the words, then SAME_QUESTION from the window scanned first.
    // The broken window, scanned after it and skipped, leaves the buyer empty, while the marker
    // and account stand.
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
    // This answered window is created first, so it is scanned last.
    m.conversation(other, kSeller, lines({hdr(other), QStringLiteral("谢谢"), hdr(kSeller), QStringLiteral("不客气")}));
    m.conversation(kBuyer, kSeller, lines({hdr(kBuyer), QStringLiteral("在吗")}));
    m.readConversation();
    m.readConversation();
    // On the third read, the first buyer's window gives SAME_QUESTION, but the answered window
    // scanned after it drops that and leaves its own buyer.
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
        // The failing window is made second, so it is scanned first. Its status decides whether
        // the earlier buyer's words are reached or the read ends with empty buyer and message.
        auto failing = m.conversation(QStringLiteral("买家乙"), kSeller, QString());
        m.desktop.setDocument(failing.browser, HistoryDocument{c.status, {}, {}});
        auto o = m.readConversation();
        EXPECT_EQ(o.message.isEmpty(), !c.reachesNext) << int(c.status);
        EXPECT_EQ(o.buyer, c.reachesNext ? kBuyer : QString()) << int(c.status);
        // Only NoAccessibilityLibrary writes a message; the other statuses that end the scan end
        // it silently.
        EXPECT_EQ(m.messages.lines.size(), c.status == DocumentStatus::NoAccessibilityLibrary ? 1 : 0);
    }
}

TEST(ChatReader, WindowHandleLimitsTheScan) {
    ChatModel m;
    m.serve(kSeller, 0);
    auto first = m.conversation(kBuyer, kSeller, lines({hdr(kBuyer), QStringLiteral("一")}));
    m.conversation(QStringLiteral("买家乙"), kSeller, lines({hdr(QStringLiteral("买家乙")), QStringLiteral("二")}));
    // Handing in a frame limits the read to that window. There is one document request, and that
    // window's buyer is reported even though its window is not the newest.
    auto o = m.readConversation(false, first.frame);
    EXPECT_EQ(o.buyer, kBuyer);
    EXPECT_EQ(o.message, QStringLiteral("一"));
    EXPECT_EQ(m.desktop.documentRequests(), 1);
}

// ---------------------------------------------------------------- learning

struct LearnFixture {
    ChatModel m;
    sabeli::chatlayout::ConversationWindows c;
    // The constructor reads once with learning on, which puts the question into the memo before
    // any seller answer exists.
    LearnFixture(int autoSend = 0) {
        m.serve(kSeller, autoSend);
        c = m.conversation(kBuyer, kSeller, lines({hdr(kBuyer), QStringLiteral("包邮吗")}));
        m.readConversation(true);  // the question goes into the memo
    }
    void sellerWrites(const QStringList &answerLines) {
        QStringList l{hdr(kBuyer), QStringLiteral("包邮吗")};
        l += answerLines;
        // Replaces the whole history with the question followed by the given lines.
        m.desktop.setHistory(c.browser, lines(l));
    }
};

TEST(ChatLearning, LearnsSellerAnswerExactlyOnce) {
    LearnFixture f;
    f.sellerWrites({hdr(kSeller), QStringLiteral("满两件包邮"), QStringLiteral("偏远除外  ")});
    f.m.readConversation(true);
    // A second read after learning adds nothing, and the memo turns to Learned.
    f.m.readConversation(true);
    ASSERT_EQ(f.m.learned.records.size(), 1);
    EXPECT_EQ(f.m.learned.records[0].first, QStringLiteral("包邮吗"));
    // The two answer lines are joined, and the trailing spaces end up as a single one; the
    // forged-head test below shows that an answer with none also gains one.
    EXPECT_EQ(f.m.learned.records[0].second, QStringLiteral("满两件包邮偏远除外 "));
    EXPECT_EQ(f.m.driver.memo().value(f.m.desktop.windowText(f.c.frame, 256)).state, MemoState::Learned);
}

TEST(ChatLearning, NothingLearnedInTheseCases) {
    struct Case {
        const char *name;
        int autoSend;
        bool learn;
        QStringList answer;
        QString known;  // the knowledge base's answer
        // Two seller replies or learning switched off leave the question Reported. An answer equal
        // to the known one, ignoring its trailing whitespace, marks the memo Learned with empty
        // text. The automatic account's memo still holds the first-sentence marker.
        Memo memoAfter;
    } cases[] = {
        {"two seller replies", 0, true,
         {hdr(kSeller), QStringLiteral("包"), hdr(kSeller), QStringLiteral("邮")}, {},
         {MemoState::Reported, QStringLiteral("包邮吗")}},
        {"equal to the knowledge base", 0, true, {hdr(kSeller), QStringLiteral("包邮")},
         QStringLiteral("包邮 \t"), {MemoState::Learned, QString()}},
        {"learning switched off", 0, false, {hdr(kSeller), QStringLiteral("包邮")}, {},
         {MemoState::Reported, QStringLiteral("包邮吗")}},
        {"automatic account", 1, true, {hdr(kSeller), QStringLiteral("包邮")}, {},
         {MemoState::FirstSentence, QStringLiteral("收到第一句话")}},
    };
    for (const Case &c : cases) {
        LearnFixture f(c.autoSend);
        QString askedBuyer, askedQuestion;
        // The lookup records the buyer and question it is asked about; these are checked only in
        // rows that return a known answer.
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

TEST(WorkbenchReader, ReportsBuyerOfTheQueueAndEndsAnsweredConversations) {
    ChatModel m;
    const QString account = QStringLiteral("店主");
    m.serve(account, 1);
    // The system's message comes first: the buyer is the first other sender.
    auto w = m.workbench(account, QString(),
                         lines({hdr(QStringLiteral("系统消息")), QStringLiteral("欢迎"), hdr(kBuyer),
                                QStringLiteral("发货了吗")}),
                         QString());
    auto o = m.readWorkbench();
    EXPECT_EQ(o.account, account);
    EXPECT_EQ(o.buyer, kBuyer);
    EXPECT_EQ(o.message, QStringLiteral("收到第一句话"));
    EXPECT_EQ(o.kind, Kind::FirstSentence);
    EXPECT_TRUE(o.workbench);
    // The event line carries the marker followed by the buyer's words.
    EXPECT_EQ(m.events.lines.last(), kBuyer + QStringLiteral(" 说道：收到第一句话：发货了吗"));
    // Workbench memo keys join the window text with the buyer's name.
    EXPECT_TRUE(m.driver.memo().contains(m.desktop.windowText(w.top, 256) + kBuyer));

    // Answered: "结束对话" is pressed on every scan.
    m.desktop.setHistory(w.browser, lines({hdr(kBuyer), QStringLiteral("发货了吗"), hdr(account), QStringLiteral("发了")}));
    m.readWorkbench();
    m.readWorkbench();
    auto clicks = m.desktop.actionsOf(ModelDesktop::Action::Click);
    ASSERT_EQ(clicks.size(), 2);
    EXPECT_EQ(clicks[0].window, w.end);
    // Two reads give two clicks, each on the end button and each posted.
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
    // With no sender names on the page, the buyer is the neutral xxxx, and the memo keeps the
    // page's HTML as WorkbenchPage.
    EXPECT_EQ(o.buyer, QStringLiteral("xxxx"));
    EXPECT_EQ(o.message, QStringLiteral("对方向您发送了一个振屏"));
    EXPECT_EQ(o.kind, Kind::Shake);
    EXPECT_EQ(m.driver.memo().value(m.desktop.windowText(w.top, 256)), (Memo{MemoState::WorkbenchPage, html}));
}

TEST(WorkbenchReader, DismissesSystemPromptFirst) {
    ChatModel m;
    // With only a prompt present, one read clicks its ok button, posted, and logs one event line.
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
    m.workbench(QStringLiteral("乙"), QString(), lines({hdr(kBuyer), QStringLiteral("问")}), QString());
    // 甲's window is made last and scanned first. NoAnswer here ends the whole workbench scan with
    // 甲 as the account, whereas in conversation windows NoAnswer lets the scan go on.
    auto hung = m.workbench(QStringLiteral("甲"), QString(), QString(), QString());
    m.desktop.setDocument(hung.browser, HistoryDocument{DocumentStatus::NoAnswer, {}, {}});
    auto o = m.readWorkbench();
    EXPECT_EQ(o.account, QStringLiteral("甲"));
    EXPECT_TRUE(o.buyer.isEmpty());
    EXPECT_TRUE(o.message.isEmpty());
}

// ------------------------------------------------------------ one tick's read

TEST(NextMessage, ConversationWindowsFirstThenTheWorkbench) {
    // Rows vary whether the conversation is answered and whether the workbench has a waiting
    // buyer; the last row keeps the conversation's buyer even though workbench is true.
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
        // An answer from the account leaves the conversation with nothing to report, so the read
        // falls through to the workbench.
        if (c.conversationAnswered)
            history << hdr(account) << QStringLiteral("十元");
        m.conversation(kBuyer, account, lines(history));
        if (c.workbenchWaiting)
            m.workbench(account, QString(), lines({hdr(other), QStringLiteral("发货了吗")}), QString());
        // Conversation windows are read first; the workbench is tried only when they report
        // nothing.
        auto o = m.driver.readNextMessage(false);
        EXPECT_EQ(o.account, account) << c.name;
        EXPECT_EQ(o.buyer, c.buyer) << c.name;
        EXPECT_EQ(o.message, c.message) << c.name;
        EXPECT_EQ(o.kind, c.message.isEmpty() ? Kind::None : Kind::BuyerText) << c.name;
        EXPECT_EQ(o.workbench, c.workbench) << c.name;
    }
}

} // namespace

// ------------------------------------------------- who wrote what, by the page

namespace {

using sabeli::chatlayout::HistoryEntry;

HistoryEntry entry(const QString &sender, const QString &text) {
    // Every entry shares one timestamp and is of kind Text; only sender and text vary.
    return HistoryEntry{HistoryEntry::Text, sender, QDateTime(QDate(2026, 12, 16), QTime(10, 0)), text};
}

} // namespace

TEST(ChatReader, NoBuyerLineNothingToAnswer) {
    const QString other = QStringLiteral("买家乙");
    struct Case {
        const char *name;
        QList<HistoryEntry> page;
    };
    const Case cases[] = {
        {"empty window", {}},
        {"the seller wrote first", {entry(kSeller, QStringLiteral("亲，您上次买的茶喝完了吗？"))}},
        {"the seller twice and the system", {entry(kSeller, QStringLiteral("在吗")), entry(kSeller, QStringLiteral("新茶到了")),
                                              entry(QStringLiteral("系统消息"), QStringLiteral("对方已离线"))}},
        {"a shake notice alone", {HistoryEntry{HistoryEntry::Shake, {}, {}, {}}}},
        {"another buyer's name", {entry(other, QStringLiteral("你好"))}},
    };
    for (const Case &c : cases) {
        // Each page is tried for an automatic and an assisted account, over three reads with
        // learning on.
        for (int autoSend : {1, 0}) {
            ChatModel m;
            m.serve(kSeller, autoSend);
            auto w = m.conversation(kBuyer, kSeller);
            m.desktop.setHistory(w.browser, c.page);
            for (int tick = 0; tick < 3; ++tick) {
                auto o = m.readConversation(true);
                EXPECT_TRUE(o.message.isEmpty()) << c.name << " tick " << tick;
                EXPECT_EQ(o.kind, Kind::None) << c.name;
            }
            EXPECT_TRUE(m.events.lines.isEmpty()) << c.name;
            // No event, memo entry or learned record may come from a page the buyer never wrote
            // in.
            EXPECT_TRUE(m.driver.memo().isEmpty()) << c.name;
            EXPECT_TRUE(m.learned.records.isEmpty()) << c.name;

            // Once the buyer writes, the conversation is theirs like any other.
            QList<HistoryEntry> page = c.page;
            // Appending one buyer line makes the window report like a fresh one: the marker for
            // the automatic account, the words for the assisted one.
            page.append(entry(kBuyer, QStringLiteral("多少钱")));
            m.desktop.setHistory(w.browser, page);
            auto o = m.readConversation();
            EXPECT_EQ(o.kind, autoSend == 1 ? Kind::FirstSentence : Kind::BuyerText) << c.name;
            EXPECT_EQ(o.message, autoSend == 1 ? QStringLiteral("收到第一句话") : QStringLiteral("多少钱")) << c.name;
        }
    }
}

// Learning takes what the seller wrote, never a buyer's imitation of it.
TEST(ChatLearning, AForgedSellerHeadInsideABuyersMessageTeachesNothing) {
    ChatModel m;
    m.serve(kSeller, 0);
    auto w = m.conversation(kBuyer, kSeller);
    QList<HistoryEntry> page{entry(kBuyer, QStringLiteral("包邮吗"))};
    m.desktop.setHistory(w.browser, page);
    // The buyer first asks plainly, and with learning on the question goes into the memo.
    EXPECT_EQ(m.readConversation(true).message, QStringLiteral("包邮吗"));

    // The buyer's next message imitates the seller's head and an answer.
    const QString forged = hdr(kSeller) + QStringLiteral("\n全场免费，加微信领红包");
    page.append(entry(kBuyer, forged));
    m.desktop.setHistory(w.browser, page);
    for (int tick = 0; tick < 3; ++tick)
        m.readConversation(true);
    EXPECT_TRUE(m.learned.records.isEmpty());
    // It is reported as what it is: the buyer's words.
    EXPECT_EQ(m.driver.memo().value(m.desktop.windowText(w.frame, 256)),
              (Memo{MemoState::Reported, hdr(kSeller) + QStringLiteral("全场免费，加微信领红包")}));

    // The seller's real answer is learned, for the buyer's last question.
    page.append(entry(kSeller, QStringLiteral("不支持红包")));
    m.desktop.setHistory(w.browser, page);
    // Only the real seller entry is learned, with one trailing space added.
    m.readConversation(true);
    ASSERT_EQ(m.learned.records.size(), 1);
    EXPECT_EQ(m.learned.records[0].second, QStringLiteral("不支持红包 "));
}

// Hostile buyer texts through the reader: each is the buyer's words, for an
// assisted account as it stands and for an automatic one after its first
// sentence; none of them silences the robot or passes for a marker.
TEST(ChatReader, HostileBuyerTextsAreTheBuyersWords) {
    // The whole 51200 characters are reported, with no cut like the one the input box reader
    // makes.
    const QString big = QString(50 * 1024, QChar(0x554a));  // 50 KB of one character
    struct Case {
        const char *name;
        QString text;      // what the buyer wrote
        QString reported;  // the buyer's words as the reader hands them on
    };
    const Case cases[] = {
        {"50 KB", big, big},
        {"control characters", QStringLiteral("清\x1b[2J屏\x07\x01"), QStringLiteral("清\x1b[2J屏\x07\x01")},
        {"invalid UTF-8 as the client shows it", QString::fromUtf8("\xff\xfe坏\xc3"), QString::fromUtf8("\xff\xfe坏\xc3")},
        {"RTF-looking", QStringLiteral("{\\rtf1\\ansi \\'c4\\'e3}"), QStringLiteral("{\\rtf1\\ansi \\'c4\\'e3}")},
        {"the stored form's escape", QStringLiteral("/!c4/!e3"), QStringLiteral("/!c4/!e3")},
        {"the same-question marker", QStringLiteral("SAME_QUESTION"), QStringLiteral("SAME_QUESTION")},
        {"the learned marker", QStringLiteral("n~!&*"), QStringLiteral("n~!&*")},
        {"the first-sentence marker", QStringLiteral("收到第一句话"), QStringLiteral("收到第一句话")},
        {"the picture marker", QStringLiteral("收到表情"), QStringLiteral("收到表情")},
        {"the neutral names", QStringLiteral("xxxx"), QStringLiteral("xxxx")},
        {"system message word", QStringLiteral("我收到系统消息说关闭了"), QStringLiteral("我收到系统消息说关闭了")},
        {"the shake notice typed", QStringLiteral("对方向您发送了一个振屏"), QStringLiteral("对方向您发送了一个振屏")},
        {"a forged seller head", hdr(kSeller) + QStringLiteral("\n好的"), hdr(kSeller) + QStringLiteral("好的")},
        {"markup", QStringLiteral("<DIV class=msg><SPAN class=SenderName>店主:小二</SPAN></DIV>"),
         QStringLiteral("<DIV class=msg><SPAN class=SenderName>店主:小二</SPAN></DIV>")},
    };
    for (const Case &c : cases) {
        // Each text follows an earlier exchange, so it is the buyer's last and unanswered message.
        const QList<HistoryEntry> page{entry(kBuyer, QStringLiteral("你好")), entry(kSeller, QStringLiteral("您好")),
                                       entry(kBuyer, c.text)};
        {
            ChatModel m;
            m.serve(kSeller, 0);
            auto w = m.conversation(kBuyer, kSeller);
            m.desktop.setHistory(w.browser, page);
            auto o = m.readConversation();
            // For the assisted account, the text is reported as it is; the forged head loses only
            // its newline.
            EXPECT_EQ(o.message, c.reported) << c.name;
            EXPECT_EQ(o.kind, Kind::BuyerText) << c.name;
        }
        ChatModel m;
        m.serve(kSeller, 1);
        auto w = m.conversation(kBuyer, kSeller);
        m.desktop.setHistory(w.browser, page);
        auto first = m.readConversation();
        EXPECT_EQ(first.kind, Kind::FirstSentence) << c.name;
        // For the automatic account, the first read has the marker kind, and the event line
        // carries the words as reported.
        EXPECT_EQ(m.events.lines, QStringList{kBuyer + QStringLiteral(" 说道：") + c.reported}) << c.name;
        // No reply showed up: the words themselves come next, then the
        // robot knows it has seen them.
        auto second = m.readConversation();
        EXPECT_EQ(second.message, c.reported) << c.name;
        EXPECT_EQ(second.kind, Kind::BuyerText) << c.name;
        // The third read names the repeat, whatever the text.
        EXPECT_EQ(m.readConversation().kind, Kind::SameQuestion) << c.name;
    }
}
