// The reply policy: for a message, what the engine finds and the settings,
// which replies go out, with which reason, and what the seller is told.
#include "app/ReplyPolicy.h"
#include "chat/ChatClientNames.h"

#include <QStringList>

#include <map>

#include <gtest/gtest.h>

using namespace sabeli;

namespace {

const QString kShop = QStringLiteral("小店");
// Each case's app lists this account with 1 and the assisted one with 0, and a buyer message on
// the assisted one is refused as NotAutomatic, as is a message on an account missing from that
// list.
const QString kAuto = QStringLiteral("小店:客服1");
const QString kAssisted = QStringLiteral("小店:客服2");
const QString kBuyer = QStringLiteral("买家甲");
const QString kHelp = QStringLiteral("发送问题即可");
const QString kGreeting = QStringLiteral("亲，欢迎光临");

using Kind = BuyerMessage::Kind;
using R = ReplyReason;

// What the engine finds for a message: sure with this reply and plain
// answer, or not sure with this confidence.
struct Found {
    QString reply;
    QString plain;
    // A found answer is sure unless a case says otherwise, so most entries in the knowledge base
    // below need only their reply and plain text.
    bool sure = true;
    std::optional<double> confidence;
};

// The threshold is always 0.5, and bestAnswer always carries the plain text, so an unsure outcome
// still names its closest answer while its reply and plain stay empty.
AnswerOutcome outcomeOf(const Found &f) {
    AnswerOutcome out;
    out.sure = f.sure;
    out.confidence = f.confidence;
    out.threshold = 0.5;
    out.bestAnswer = f.plain;
    if (f.sure) {
        out.reply = f.reply;
        out.plain = f.plain;
    }
    return out;
}

// The expected fields mirror ReplyChoice; saysWhy only asks that the seller's explanation mention
// both the unsure wording and the closest answer, not its exact text.
struct Expected {
    R reason;
    QString text;
    QString plain;
    bool saysWhy = false;
    bool answersWords = false;
};

struct Case {
    const char *name;
    BuyerMessage message;
    std::map<QString, Found> engine;  // by the message the engine is asked
    QList<Expected> replies;
    QStringList asked;                // what the engine was asked, in order
    // With no agent, the parcel-query marker is answered as an ordinary question instead of being
    // routed as ParcelQuery.
    bool agent = true;
    QStringList defaults = {QStringLiteral("默认一"), QStringLiteral("默认二")};
};

// By default a plain text from the usual buyer on the automatic account, so a case names only what
// it changes.
BuyerMessage says(const QString &text, Kind kind = Kind::BuyerText, const QString &account = kAuto,
                  const QString &buyer = kBuyer) {
    return {.account = account, .buyer = buyer, .message = text, .kind = kind};
}

// A first message arrives as a marker in the message text, with what the buyer typed carried
// separately in words; the engine is asked about the marker first and about the words after.
BuyerMessage firstMessage(const QString &words, const QString &marker = marker::kFirstSentence) {
    BuyerMessage m = says(marker, Kind::FirstSentence);
    m.words = words;
    return m;
}

// Its confidence of 0.31 is below outcomeOf's threshold of 0.5, and its plain text is the closest
// answer the seller is told about.
const Found kUnsure{QString(), QStringLiteral("最接近的"), false, 0.31};

TEST(ReplyPolicy, ChoosesTheRepliesAndTheirReasons) {
    const QString shipping = QStringLiteral("满99包邮");
    // The stored shipping reply ends in two blanks that the expected reply drops, so the policy is
    // expected to trim what it sends.
    const std::map<QString, Found> kb{
        {QStringLiteral("包邮吗"), {shipping + QStringLiteral("  "), shipping}},
        {marker::kFirstSentence, {kGreeting, kGreeting}},
        {marker::kParcelQuery, {QStringLiteral("查件请稍候"), QStringLiteral("查件请稍候")}},
        {QStringLiteral("大概多久"), kUnsure},
        {QStringLiteral("你好呀"), kUnsure},
        {QStringLiteral("欢迎"), {kGreeting, kGreeting}},
    };
    // Cases with an empty asked list must reach their reply without the engine; the greeting case
    // with words equal to the greeting asks twice yet expects one reply, and words equal to the
    // marker ask only once.
    const Case cases[] = {
        {"nobody", says(QStringLiteral("包邮吗"), Kind::BuyerText, kAuto, QString()), kb, {{R::NoMessage}}, {}},
        {"blanks only", says(QStringLiteral("  ")), kb, {{R::NoMessage}}, {}},
        {"an assisted account", says(QStringLiteral("包邮吗"), Kind::BuyerText, kAssisted), kb, {{R::NotAutomatic}}, {}},
        {"an account the shop does not serve", says(QStringLiteral("包邮吗"), Kind::BuyerText, QStringLiteral("别家:客服")),
         kb, {{R::NotAutomatic}}, {}},
        {"the shop's own account", says(QStringLiteral("包邮吗"), Kind::BuyerText, kAuto, kAssisted), kb,
         {{R::ShopsOwnAccount}}, {}},
        {"the shop itself", says(QStringLiteral("包邮吗"), Kind::BuyerText, kAuto, kShop), kb, {{R::ShopsOwnAccount}}, {}},
        {"answered already", says(marker::kSameQuestion, Kind::SameQuestion), kb, {{R::SameQuestion}}, {}},
        {"help", says(QStringLiteral("help")), kb, {{R::Help, kHelp}}, {}},
        {"a full-width question mark", says(QStringLiteral("？")), kb, {{R::Help, kHelp}}, {}},
        {"the buyer's auto-reply", says(QStringLiteral("[自动回复]亲，我不在")), kb, {{R::AutoReply}}, {}},
        {"an answer, without the stored blank", says(QStringLiteral("包邮吗")), kb,
         {{R::Answer, shipping, shipping}}, {QStringLiteral("包邮吗")}},
        {"no answer: the default replies in turn", says(QStringLiteral("有赠品吗")), kb,
         {{R::DefaultReply, QStringLiteral("默认一")}}, {QStringLiteral("有赠品吗")}},
        {"no default replies: the help text", says(QStringLiteral("有赠品吗")), kb, {{R::DefaultReply, kHelp}},
         {QStringLiteral("有赠品吗")}, true, {}},
        {"\"no\" asks the engine, which finds nothing", says(QStringLiteral("NO")), kb,
         {{R::DefaultReply, QStringLiteral("默认一")}}, {QStringLiteral("NO")}},
        {"not sure: no answer, and the seller hears why", says(QStringLiteral("大概多久")), kb,
         {{R::Unsure, QStringLiteral("默认一"), QString(), true}}, {QStringLiteral("大概多久")}},
        {"the parcel query goes to the agent, without doubts", says(marker::kParcelQuery), kb,
         {{R::ParcelQuery, QStringLiteral("查件请稍候"), QStringLiteral("查件请稍候")}}, {marker::kParcelQuery}},
        {"the parcel query without an agent is a question",
         says(marker::kParcelQuery), kb, {{R::Answer, QStringLiteral("查件请稍候"), QStringLiteral("查件请稍候")}},
         {marker::kParcelQuery}, false},
        {"a first message asking nothing: the greeting", firstMessage(QString()), kb,
         {{R::Answer, kGreeting, kGreeting}}, {marker::kFirstSentence}},
        {"a first message that is a question: greeting, then its answer", firstMessage(QStringLiteral("包邮吗")), kb,
         {{R::Answer, kGreeting, kGreeting}, {R::Answer, shipping, shipping, false, true}},
         {marker::kFirstSentence, QStringLiteral("包邮吗")}},
        {"a first question the engine is not sure about: the greeting, and why", firstMessage(QStringLiteral("你好呀")),
         kb, {{R::Answer, kGreeting, kGreeting}, {R::Unsure, QString(), QString(), true, true}},
         {marker::kFirstSentence, QStringLiteral("你好呀")}},
        {"a first message whose answer is the greeting: said once", firstMessage(QStringLiteral("欢迎")), kb,
         {{R::Answer, kGreeting, kGreeting}}, {marker::kFirstSentence, QStringLiteral("欢迎")}},
        {"a first message that is the marker's text", firstMessage(marker::kFirstSentence), kb,
         {{R::Answer, kGreeting, kGreeting}}, {marker::kFirstSentence}},
        {"a first message asking for a parcel: the agent only", firstMessage(QStringLiteral("查件 123"), marker::kParcelQuery),
         kb, {{R::ParcelQuery, QStringLiteral("查件请稍候"), QStringLiteral("查件请稍候")}}, {marker::kParcelQuery}},
    };
    for (const Case &c : cases) {
        // A fresh app and policy per case, so default-reply turns from one case never shift the
        // next case's expected reply.
        SabeliApp app;
        app.shop = kShop;
        app.deploy.help = kHelp;
        app.deploy.replies = c.defaults;
        app.accounts.append({kAuto, 1});
        app.accounts.append({kAssisted, 0});
        ReplyPolicy policy(app, c.agent);
        QStringList asked;
        // The engine checks it is asked on behalf of the message's buyer and records each
        // question; a question missing from the case's map yields a default AnswerOutcome, which
        // the cases expect to end in a default reply.
        const EngineFn engine = [&](const QString &buyer, const QString &message) {
            EXPECT_EQ(buyer, c.message.buyer) << c.name;
            asked << message;
            const auto it = c.engine.find(message);
            return it == c.engine.end() ? AnswerOutcome{} : outcomeOf(it->second);
        };
        const QList<ReplyChoice> got = policy.choose(c.message, engine);
        EXPECT_EQ(asked, c.asked) << c.name;
        ASSERT_EQ(got.size(), c.replies.size()) << c.name;
        for (qsizetype i = 0; i < got.size(); ++i) {
            const Expected &want = c.replies[i];
            EXPECT_EQ(got[i].reason, want.reason) << c.name << " #" << i;
            EXPECT_EQ(got[i].text, want.text) << c.name << " #" << i;
            EXPECT_EQ(got[i].plain, want.plain) << c.name << " #" << i;
            EXPECT_EQ(got[i].answersWords, want.answersWords) << c.name << " #" << i;
            if (want.saysWhy)
                EXPECT_TRUE(got[i].why.contains(QStringLiteral("没有把握")) && got[i].why.contains(QStringLiteral("最接近的")))
                    << c.name << " #" << i << ": " << got[i].why.toStdString();
            else
                EXPECT_TRUE(got[i].why.isEmpty()) << c.name << " #" << i << ": " << got[i].why.toStdString();
        }
        // Refused messages are refused before the engine is asked.
        if (got.front().reason <= R::SameQuestion)
            EXPECT_EQ(policy.refusal(c.message), got.front().reason) << c.name;
        else
            EXPECT_FALSE(policy.refusal(c.message).has_value()) << c.name;
    }
}

// The app sets no shop and no help text; only the three default replies and one automatic account
// matter here.
TEST(ReplyPolicy, DefaultRepliesTurnPerBuyerOrComeAtRandom) {
    SabeliApp app;
    app.deploy.replies = {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")};
    app.accounts.append({kAuto, 1});
    ReplyPolicy inTurn(app);
    auto next = [](ReplyPolicy &policy, const QString &buyer) {
        // With an empty EngineFn, every call is expected to fall through to a default reply.
        return policy.choose(says(QStringLiteral("有赠品吗"), Kind::BuyerText, kAuto, buyer), EngineFn()).front().text;
    };
    // Each buyer keeps its own turn: 甲 gets 一, 二, then 乙 starts at 一, and 甲 continues with 三 and
    // wraps back to 一.
    const QStringList first = {next(inTurn, QStringLiteral("甲")), next(inTurn, QStringLiteral("甲")),
                               next(inTurn, QStringLiteral("乙")), next(inTurn, QStringLiteral("甲")),
                               next(inTurn, QStringLiteral("甲"))};
    EXPECT_EQ(first, (QStringList{QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("一"),
                                  QStringLiteral("三"), QStringLiteral("一")}));
    // After four turns for 甲 over three replies, the stored value is 1, which is 4 mod 3 and the
    // place of 二, the reply that would come next.
    EXPECT_EQ(inTurn.rotation().value(QStringLiteral("甲")), QStringLiteral("1"));

    // Fixed values stand in for random draws, returned in order and one per call.
    struct Fixed : RandomSource {
        QList<int> values{4, 0, 32767};
        int at = 0;
        int next() override { return values.at(at++); }
    } random;
    app.deploy.randomReplies = true;
    ReplyPolicy atRandom(app, false, &random);
    // Each draw picks by its remainder over three replies: 4 mod 3 = 1 gives 二, 0 gives 一, and
    // 32767 mod 3 = 1 gives 二 again.
    EXPECT_EQ((QStringList{next(atRandom, QStringLiteral("甲")), next(atRandom, QStringLiteral("甲")),
                           next(atRandom, QStringLiteral("甲"))}),
              (QStringList{QStringLiteral("二"), QStringLiteral("一"), QStringLiteral("二")}));
    // Random picks keep no per-buyer turn, so nothing is stored in the rotation.
    EXPECT_TRUE(atRandom.rotation().isEmpty());
}

} // namespace
