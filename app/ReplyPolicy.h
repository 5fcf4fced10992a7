#pragma once
// What the robot sends for one buyer message, and why. Every rule that
// chooses between the knowledge base's answer, the help text, the default
// replies, the parcel query, silence and the conversation's end is here; the
// monitoring loop reads, sends and logs what this class decides.
#include "answer/AnswerEngine.h"
#include "base/Interfaces.h"
#include "chat/BuyerMessage.h"
#include "settings/SabeliApp.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace sabeli {

enum class ReplyReason {
    // Left alone: nothing is sent and nothing is logged.
    NoMessage,        // no buyer, or nothing but blanks
    NotAutomatic,     // an account the seller answers (or none the robot serves)
    ShopsOwnAccount,  // the shop's own account: its reply would be the next message to answer
    // Answered already: the conversation is only ended.
    SameQuestion,
    // Read and logged.
    AutoReply,     // the buyer's own automatic reply: nothing is sent
    Help,          // "help" or a question mark: the help text
    Answer,        // the knowledge base's answer
    ParcelQuery,   // "查件": the agent answers; `text` is what goes out when it cannot
    DefaultReply,  // the knowledge base has no answer
    Unsure,        // the engine was not sure: treated as no answer; `why` says how sure it was
};

// One reply: what goes out, what the event list shows of it, and why.
struct ReplyChoice {
    ReplyReason reason = ReplyReason::NoMessage;
    QString text;   // sent to the buyer; empty: nothing is sent
    QString plain;  // the event list's text; empty: what the buyer reads of `text`
    QString why;    // a line for the event list; empty: nothing to say
    bool answersWords = false;  // the answer to the words of a first message
    // What the engine was asked and the record it found (the one sent for an
    // answer, the closest one when it was not sure; 0: none), so that what
    // buyers ask and which records serve them can be counted.
    QString question;
    int record = 0;
    // A question the knowledge base had no answer for (unsure or none); not
    // the help, the agent's "查件", small talk the engines are never asked.
    bool unanswered = false;
};

// A buyer message holding this is the buyer's own automatic reply.
inline const QString kAutoReplyMarker = QStringLiteral("自动回复");

// The engine's verdict on one message of one buyer.
using EngineFn = std::function<AnswerOutcome(const QString &buyer, const QString &message)>;

class ReplyPolicy {
public:
    // `agentAnswersParcels`: "查件" goes to the agent server.
    explicit ReplyPolicy(const SabeliApp &app, bool agentAnswersParcels = false, RandomSource *random = nullptr);

    // Why the robot does not answer this message (and logs nothing of it);
    // none when it does.
    std::optional<ReplyReason> refusal(const BuyerMessage &message) const;

    // The replies to one message, in the order they go out. The first one
    // is always there (its text may be empty); a first message whose words
    // the engine is sure about gets their answer after the greeting, and an
    // engine that was not sure about them says so in a choice without text.
    // `engine` may be empty: the knowledge base never answers.
    QList<ReplyChoice> choose(const BuyerMessage &message, const EngineFn &engine);

    // The default reply rotation: next index per buyer (decimal text).
    const QHash<QString, QString> &rotation() const { return m_rotation; }

private:
    ReplyChoice replyTo(const QString &buyer, const QString &message, const EngineFn &engine);
    std::optional<ReplyChoice> answerToFirstWords(const BuyerMessage &message, const EngineFn &engine);
    QString defaultReply(const QString &buyer);

    const SabeliApp &m_app;
    bool m_agentAnswersParcels;
    RandomSource *m_random;
    StdRandom m_stdRandom;
    QHash<QString, QString> m_rotation;
};

} // namespace sabeli
