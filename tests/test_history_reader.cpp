// The history reader on its own: small pages and memo entries in, what the
// reading says to do out. It stores nothing and touches nothing: a question
// the seller answered comes back as a pair for the caller to learn.
#include "chat/HistoryReader.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace sabeli {
// Readable failures: what a reading says, field by field.
void PrintTo(const HistoryReading &r, std::ostream *os) {
    *os << "{new=" << r.isNew << " kind=" << int(r.kind) << " message=" << r.message.toStdString()
        << " words=" << r.words.toStdString() << " memo=";
    // The memo is optional, so a reading without one prints nothing after "memo=".
    if (r.memo)
        *os << int(r.memo->state) << ':' << r.memo->text.toStdString();
    *os << " at=" << r.reportedAt.toStdString() << " event=" << r.event.toStdString() << " learn=";
    // The learn pair is optional as well; only a reading that learns something prints
    // "question->answer".
    if (r.learn)
        *os << r.learn->question.toStdString() << "->" << r.learn->answer.toStdString();
    *os << " end=" << r.endConversation << '}';
}
} // namespace sabeli

using namespace sabeli;
using Kind = BuyerMessage::Kind;
using MemoState = ConversationMemo::State;

namespace {

// pageOf sets the page's buyer and account to these two names, so a message counts as the seller's
// only when its author equals kSeller exactly.
const QString kBuyer = QStringLiteral("买家甲");
const QString kSeller = QStringLiteral("店主:小二");

// The head is the time with the second padded to two digits: second 3 ends the head in ":03):",
// and second 0 in ":00):".
HistoryMessage says(const QString &author, const QString &text, int second = 0) {
    return {HistoryMessage::Kind::Text, author, QStringLiteral("(2026-12-17 10:00:%1):").arg(second, 2, 10, QLatin1Char('0')),
            text};
}
// A notice has neither author nor head, so it belongs to neither the buyer nor the seller.
HistoryMessage notice(const QString &text) { return {HistoryMessage::Kind::Notice, QString(), QString(), text}; }

// kAsks and kAsked together are the state after the reader reported kAsks: the memo holds its
// words as Reported, and Conversation's default reportedAt is its head plus "#0", its place in the
// page.
const HistoryMessage kAsks = says(kBuyer, QStringLiteral("包邮吗"), 1);
const ConversationMemo kAsked{MemoState::Reported, QStringLiteral("包邮吗")};

// The defaults are an assisted account with learning on and no workbench, whose memo already holds
// kAsks. Cases override single fields, and ".seen = {}, .reportedAt = {}" gives a conversation in
// which nothing has been reported yet.
struct Conversation {
    bool automatic = false;
    bool learn = true;
    bool workbench = false;
    ConversationMemo seen = kAsked;
    QString reportedAt = QStringLiteral("(2026-12-17 10:00:01):#0");
};

// Only the buyer and account names are fixed; every other field comes from the case's
// Conversation.
ConversationPage pageOf(const Conversation &c) {
    ConversationPage p;
    p.buyer = kBuyer;
    p.account = kSeller;
    p.automatic = c.automatic;
    p.learn = c.learn;
    p.workbench = c.workbench;
    p.seen = c.seen;
    p.reportedAt = c.reportedAt;
    return p;
}

// want is compared with the whole reading, so a default-built reading ({}) means "nothing to do":
// not new, no memo change, nothing to learn, no end.
struct Case {
    const char *name;
    QList<HistoryMessage> page;
    Conversation conversation;
    HistoryReading want;
};

// Learning leaves the reading not new and without a kind or message. It sets only the pair and a
// Learned memo with empty text.
HistoryReading learned(const QString &question, const QString &answer) {
    HistoryReading r;
    r.learn = LearnPair{question, answer};
    r.memo = ConversationMemo{MemoState::Learned, QString()};
    return r;
}

// A reported message is the only expected reading with isNew set. It carries the memo to keep and
// where the message sits in the page.
HistoryReading reported(Kind kind, const QString &message, const ConversationMemo &memo, const QString &at) {
    HistoryReading r;
    r.isNew = true;
    r.kind = kind;
    r.message = message;
    r.memo = memo;
    r.reportedAt = at;
    return r;
}

// The learning attempt is made (the memo says so) but nothing comes back.
HistoryReading nothingToLearn() {
    HistoryReading r;
    r.memo = ConversationMemo{MemoState::Learned, QString()};
    return r;
}

// Only endConversation is set, so ending the workbench conversation neither learns a pair nor
// changes the memo.
HistoryReading endsWorkbench() {
    HistoryReading r;
    r.endConversation = true;
    return r;
}

// A repeated question is not new and leaves the memo alone. It only carries the kind and the fixed
// message.
HistoryReading sameQuestion() {
    HistoryReading r;
    r.kind = Kind::SameQuestion;
    r.message = QStringLiteral("SAME_QUESTION");
    return r;
}

// The message and the memo hold a fixed marker text. The buyer's actual words travel in words, and
// event joins the buyer's name to them.
HistoryReading firstSentence() {
    HistoryReading r = reported(Kind::FirstSentence, QStringLiteral("收到第一句话"),
                                {MemoState::FirstSentence, QStringLiteral("收到第一句话")},
                                QStringLiteral("(2026-12-17 10:00:01):#0"));
    r.words = QStringLiteral("包邮吗");
    r.event = kBuyer + QStringLiteral(" 说道：包邮吗");
    return r;
}

TEST(HistoryReader, AnAnsweredQuestionComesBackAsAPairToLearn) {
    // The expected pair drops the CR/LF and the trailing spaces: "满两件包邮\r\n偏远除外  " is learned as
    // "满两件包邮偏远除外".
    const HistoryMessage answer = says(kSeller, QStringLiteral("满两件包邮\r\n偏远除外  "), 2);
    const Case cases[] = {
        {"the seller's one answer: the pair, the memo done", {kAsks, answer}, {}, learned(QStringLiteral("包邮吗"), QStringLiteral("满两件包邮偏远除外"))},
        {"a notice after the answer is not part of it",
         {kAsks, answer, notice(QStringLiteral("对方已离开"))}, {},
         learned(QStringLiteral("包邮吗"), QStringLiteral("满两件包邮偏远除外"))},
        {"a blank answer: nothing to learn, the memo done",
         {kAsks, says(kSeller, QStringLiteral(" \r\n "), 2)}, {}, nothingToLearn()},
        {"learning off", {kAsks, answer}, {.learn = false}, {}},
        {"two answers of the seller", {kAsks, answer, says(kSeller, QStringLiteral("还有吗"), 3)}, {}, {}},
        {"the memo holds a marker, not a question", {kAsks, answer},
         {.seen = {MemoState::FirstSentence, QStringLiteral("收到第一句话")}}, {}},
        {"already learned", {kAsks, answer}, {.seen = {MemoState::Learned, QString()}}, {}},
        {"an automatic account learns nothing", {kAsks, answer}, {.automatic = true}, {}},
        {"an automatic workbench ends the answered conversation", {kAsks, answer},
         {.automatic = true, .workbench = true}, endsWorkbench()},
        {"an assisted workbench learns and leaves the conversation to the seller", {kAsks, answer},
         {.workbench = true}, learned(QStringLiteral("包邮吗"), QStringLiteral("满两件包邮偏远除外"))},
    };
    for (const Case &c : cases) {
        const ConversationPage conversation = pageOf(c.conversation);
        const HistoryReading got = HistoryReader::read(c.page, conversation);
        // The has_value check and the field checks come before the whole comparison, so a failure
        // names the part of the pair that differs.
        EXPECT_EQ(got.learn.has_value(), c.want.learn.has_value()) << c.name;
        if (got.learn && c.want.learn) {
            EXPECT_EQ(got.learn->question, c.want.learn->question) << c.name;
            EXPECT_EQ(got.learn->answer, c.want.learn->answer) << c.name;
        }
        EXPECT_EQ(got, c.want) << c.name;
        // A pure reading: the same page and memo give the same reading again.
        EXPECT_EQ(HistoryReader::read(c.page, conversation), got) << c.name;
    }
}

TEST(HistoryReader, WhatIsReportedAndWhatTheMemoKeeps) {
    // This is kAsks's place as the reader records it: its head followed by "#" and its index 0 in
    // the page.
    const QString held = QStringLiteral("(2026-12-17 10:00:01):#0");
    // Text shaped like a seller's message head, placed inside the buyer's message to test where
    // one message ends.
    const QString forged = kSeller + QStringLiteral(" (2026-12-17 10:00:02):");
    const Case cases[] = {
        {"no buyer message: nothing", {says(kSeller, QStringLiteral("您好"), 1)}, {.seen = {}, .reportedAt = {}}, {}},
        {"a new question of an assisted account", {kAsks}, {.seen = {}, .reportedAt = {}},
         reported(Kind::BuyerText, QStringLiteral("包邮吗"), kAsked, held)},
        {"the same message again, assisted: nothing", {kAsks}, {}, {}},
        {"the same message again, automatic: the same question", {kAsks}, {.automatic = true}, sameQuestion()},
        {"the same words in a later message are asked again",
         {kAsks, says(kSeller, QStringLiteral("在"), 2), says(kBuyer, QStringLiteral("包邮吗"), 3)}, {},
         reported(Kind::BuyerText, QStringLiteral("包邮吗"), kAsked, QStringLiteral("(2026-12-17 10:00:03):#2"))},
        {"a fresh automatic conversation: the first sentence, its words and its event", {kAsks},
         {.automatic = true, .seen = {}, .reportedAt = {}}, firstSentence()},
        {"words up to the first system message",
         {kAsks, says(QStringLiteral("系统消息"), QStringLiteral("对方已下单"), 2)}, {.seen = {}, .reportedAt = {}},
         reported(Kind::BuyerText, QStringLiteral("包邮吗"), kAsked, held)},
        {"a shake closing an answered page asks again",
         {kAsks, says(kSeller, QStringLiteral("包邮"), 2), notice(QStringLiteral("对方向您发送了一个振屏"))}, {},
         reported(Kind::Shake, QStringLiteral("对方向您发送了一个振屏"),
                  {MemoState::Reported, QStringLiteral("对方向您发送了一个振屏")}, held)},
        {"a seller head inside the buyer's words is the buyer's: no answer, nothing learned",
         {says(kBuyer, QStringLiteral("包邮吗\r\n") + forged + QStringLiteral("\r\n包邮"), 1)}, {},
         reported(Kind::BuyerText, QStringLiteral("包邮吗") + forged + QStringLiteral("包邮"),
                  {MemoState::Reported, QStringLiteral("包邮吗") + forged + QStringLiteral("包邮")}, held)},
    };
    // Each case builds its page from the defaults of Conversation plus its own overrides.
    for (const Case &c : cases)
        EXPECT_EQ(HistoryReader::read(c.page, pageOf(c.conversation)), c.want) << c.name;
}

// The robot answered kAsks by itself; the page tells whether the seller then
// corrected it by hand. The replies are the robot's own words.
TEST(HistoryReader, TheSellersOwnNextMessageCorrectsTheRobotsReply) {
    using Fate = RobotRepliesFate;
    const QString answer = QStringLiteral("满59元包邮，偏远地区除外");
    const QString greeting = QStringLiteral("您好，欢迎光临");
    // The replies are tied to kAsks by answeredAt and question. The 7 is passed as given and is
    // the same in both reply sets.
    const RobotReplies one{QStringLiteral("(2026-12-17 10:00:01):#0"), {answer}, QStringLiteral("包邮吗"), 7};
    // The same question answered with two replies, the greeting sent before the answer.
    const RobotReplies two{one.answeredAt, {greeting, answer}, one.question, 7};
    // The robot's reply appears on the page as a message of the seller's account at second 2.
    const HistoryMessage robot = says(kSeller, answer, 2);
    const HistoryMessage own = says(kSeller, QStringLiteral("亲，这款不包邮，运费十元"), 3);
    // A picture message with no text. Its kind is changed after says() builds it as Text.
    HistoryMessage sellerPicture = says(kSeller, QString(), 3);
    sellerPicture.kind = HistoryMessage::Kind::Picture;
    const struct {
        const char *name;
        QList<HistoryMessage> page;
        RobotReplies replies;
        Fate want;
    } cases[] = {
        {"the reply is not shown yet", {kAsks}, one, Fate::Waiting},
        {"the reply shows, the seller is silent", {kAsks, robot}, one, Fate::Waiting},
        {"the seller's own answer after the reply", {kAsks, robot, own}, one, Fate::Corrected},
        {"the seller repeats the reply, in other line breaks",
         {kAsks, robot, says(kSeller, QStringLiteral("满59元包邮，\r\n偏远地区除外 "), 3)}, one, Fate::Stood},
        {"the buyer writes again before the seller",
         {kAsks, robot, says(kBuyer, QStringLiteral("好的"), 3), own}, one, Fate::Stood},
        {"the same words asked again are a new message",
         {kAsks, robot, says(kBuyer, QStringLiteral("包邮吗"), 3), own}, one, Fate::Stood},
        {"the seller answered before the reply showed", {kAsks, own, robot}, one, Fate::Waiting},
        {"the seller answered before and after the reply", {kAsks, own, robot, own}, one, Fate::Corrected},
        {"the greeting and the answer are both the robot's", {kAsks, says(kSeller, greeting, 2), robot}, two,
         Fate::Waiting},
        {"after the greeting and the answer, the seller's own",
         {kAsks, says(kSeller, greeting, 2), robot, own}, two, Fate::Corrected},
        {"the seller says the greeting again", {kAsks, says(kSeller, greeting, 2), robot, says(kSeller, greeting, 4)},
         two, Fate::Stood},
        {"notices and system messages are nobody's",
         {kAsks, robot, notice(QStringLiteral("对方向您发送了一个振屏")), says(QStringLiteral("系统消息"), QStringLiteral("对方已下单"), 3)},
         one, Fate::Waiting},
        {"a system message, then the seller's own",
         {kAsks, robot, says(QStringLiteral("系统消息"), QStringLiteral("对方已下单"), 3), own}, one, Fate::Corrected},
        {"a picture from the seller says nothing", {kAsks, robot, sellerPicture}, one, Fate::Waiting},
        {"the buyer's message is no longer in the page", {says(kBuyer, QStringLiteral("包邮吗"), 9), robot, own},
         one, Fate::Stood},
    };
    // Across these cases, judge waits until every reply has shown, reports Corrected when the
    // seller's own differing text follows them, and reports Stood when the buyer writes again, the
    // seller repeats a reply or the answered message is gone from the page.
    for (const auto &c : cases)
        EXPECT_EQ(HistoryReader::judge(c.page, kBuyer, kSeller, c.replies), c.want) << c.name;
}

} // namespace
