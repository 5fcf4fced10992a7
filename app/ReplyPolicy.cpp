#include "app/ReplyPolicy.h"

#include "base/Numbers.h"
#include "chat/ChatClientNames.h"

namespace sabeli {

namespace {

bool asksForHelp(const QString &message) {
    return message == QLatin1String("help") || message == QLatin1String("?") || message == QStringLiteral("？");
}

// Stored answers end with a blank that no buyer needs to see.
QString withoutTrailingBlanks(QString text) {
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

} // namespace

ReplyPolicy::ReplyPolicy(const SabeliApp &app, bool agentAnswersParcels, RandomSource *random)
    : m_app(app), m_agentAnswersParcels(agentAnswersParcels), m_random(random) {}

std::optional<ReplyReason> ReplyPolicy::refusal(const BuyerMessage &message) const {
    if (message.buyer.isEmpty() || message.message.trimmed().isEmpty())
        return ReplyReason::NoMessage;
    if (m_app.accounts.autoSend(message.account) != 1)
        return ReplyReason::NotAutomatic;
    // The shop never answers its own accounts: its reply would be the next
    // message to answer.
    if (m_app.accounts.isShopsOwn(message.buyer))
        return ReplyReason::ShopsOwnAccount;
    if (message.kind == BuyerMessage::Kind::SameQuestion)
        return ReplyReason::SameQuestion;
    return std::nullopt;
}

QList<ReplyChoice> ReplyPolicy::choose(const BuyerMessage &message, const EngineFn &engine) {
    if (const std::optional<ReplyReason> refused = refusal(message))
        return {ReplyChoice{.reason = *refused}};
    QList<ReplyChoice> out{replyTo(message.buyer, message.message.trimmed(), engine)};
    if (out.front().reason == ReplyReason::ParcelQuery)
        return out;
    if (std::optional<ReplyChoice> words = answerToFirstWords(message, engine)) {
        // The greeting may be the very answer: it is not said twice.
        if (words->text.isEmpty() || words->text != out.front().text)
            out.append(*words);
    }
    return out;
}

ReplyChoice ReplyPolicy::replyTo(const QString &buyer, const QString &message, const EngineFn &engine) {
    if (asksForHelp(message))
        return {.reason = ReplyReason::Help, .text = m_app.deploy.help};
    if (message.contains(kAutoReplyMarker))
        return {.reason = ReplyReason::AutoReply};
    const AnswerOutcome found = engine ? engine(buyer, message) : AnswerOutcome{};
    const bool parcel = message == marker::kParcelQuery && m_agentAnswersParcels;
    ReplyChoice choice;
    if (found.sure && !found.reply.isEmpty()) {
        choice = {.reason = ReplyReason::Answer, .text = withoutTrailingBlanks(found.reply), .plain = found.plain};
    } else {
        choice = {.reason = ReplyReason::DefaultReply, .text = defaultReply(buyer)};
        // The parcel query is the agent's to answer: what the engine thinks
        // of its word is only the fallback, and no news for the seller.
        if (found.confidence && message != marker::kParcelQuery) {
            choice.reason = ReplyReason::Unsure;
            choice.why = unsureAnswerEvent(found);
        }
        choice.unanswered = engine && message != marker::kParcelQuery && message != marker::kFirstSentence &&
                            !asksNothing(message);
    }
    choice.question = message;
    choice.record = found.bestId.toInt();
    if (parcel)
        choice.reason = ReplyReason::ParcelQuery;
    return choice;
}

std::optional<ReplyChoice> ReplyPolicy::answerToFirstWords(const BuyerMessage &message, const EngineFn &engine) {
    // Words that are the marker itself are answered by the next read, as
    // any text the buyer wrote after the first message.
    const QString words = message.words.trimmed();
    if (message.kind != BuyerMessage::Kind::FirstSentence || message.message != marker::kFirstSentence ||
        words.isEmpty() || words == marker::kFirstSentence || !engine)
        return std::nullopt;
    const AnswerOutcome found = engine(message.buyer, words);
    if (found.sure && !found.reply.isEmpty())
        return ReplyChoice{.reason = ReplyReason::Answer,
                           .text = withoutTrailingBlanks(found.reply),
                           .plain = found.plain,
                           .answersWords = true,
                           .question = words,
                           .record = found.bestId.toInt()};
    // Nothing but the greeting goes out; the seller hears why when the
    // engine had a guess.
    if (found.confidence)
        return ReplyChoice{.reason = ReplyReason::Unsure,
                           .why = unsureAnswerEvent(found),
                           .answersWords = true,
                           .question = words,
                           .record = found.bestId.toInt(),
                           .unanswered = !asksNothing(words)};
    return std::nullopt;
}

QString ReplyPolicy::defaultReply(const QString &buyer) {
    const QStringList &replies = m_app.deploy.replies;
    if (replies.isEmpty())
        return m_app.deploy.help;
    if (m_app.deploy.randomReplies) {
        RandomSource &random = m_random ? *m_random : m_stdRandom;
        return replies.at(random.next() % replies.size());
    }
    int n = toInt(m_rotation.value(buyer));
    if (n < 0 || n >= replies.size())
        n = 0;
    m_rotation.insert(buyer, QString::number(n + 1));
    return replies.at(n);
}

} // namespace sabeli
