#pragma once
// Reads one conversation's history page against what the memo holds of it.
// A pure reading: it touches no window, memo, event list or knowledge base,
// and returns what its caller is to do (report a message, keep a memo entry,
// learn a question with the seller's answer, end a workbench conversation).
#include "chat/BuyerMessage.h"
#include "chat/ConversationMemo.h"
#include "chat/HistoryPage.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace sabeli {

// The conversation a page belongs to, and what is remembered of it.
struct ConversationPage {
    QString buyer;
    QString account;
    bool workbench = false;  // the page is the workbench's, not a conversation window's
    bool automatic = false;  // the account answers by itself
    bool learn = false;      // a question the seller answered is to be learned from
    ConversationMemo seen;   // the memo's entry for the conversation
    // Where the message last reported stood in the page (placeOf); empty
    // when none was.
    QString reportedAt;
};

// A buyer's question and the seller's own answer to it.
struct LearnPair {
    QString question;
    QString answer;
    // True when the answer is what the knowledge base already answers
    // (`known`, blanks at its end aside): nothing to learn then.
    bool repeats(const QString &known) const;
    bool operator==(const LearnPair &) const = default;
};

struct HistoryReading {
    bool isNew = false;  // a message to report: the scan ends with it
    BuyerMessage::Kind kind = BuyerMessage::Kind::None;
    QString message;
    QString words;  // FirstSentence: the buyer's own words
    // What the memo holds for the conversation from now on; none: unchanged.
    std::optional<ConversationMemo> memo;
    QString reportedAt;  // with isNew: where the reported message stands
    QString event;       // a line for the event list; empty for none
    // The seller answered the question last reported: the pair to learn,
    // for a caller that does the learning.
    std::optional<LearnPair> learn;
    // An automatic workbench's buyer has the seller's answer: the
    // workbench's conversation is to be ended.
    bool endConversation = false;

    bool operator==(const HistoryReading &) const = default;
};

// What the robot itself wrote to one conversation after a buyer's message:
// every reply (greetings and default replies too, so that none of them is
// taken for the seller's), and the record whose answer it sent for the
// buyer's question.
struct RobotReplies {
    QString answeredAt;  // placeOf the buyer's message the replies answer
    QStringList texts;   // what the buyer reads of each reply, in the order sent
    QString question;    // the buyer's question the record answered
    int record = 0;      // 0: no record answered it, nothing to correct
};

// A record's answer that the seller replaced by an answer of their own.
struct CorrectedReply {
    QString question;
    int record = 0;
    bool operator==(const CorrectedReply &) const = default;
};

// What became of the robot's replies to one buyer message.
enum class RobotRepliesFate {
    Waiting,    // not all of them show yet, or the seller has not written since
    Stood,      // the buyer wrote again first, or the seller's next message repeats a reply
    Corrected,  // the seller's next message, after all of them, says something else
};

class HistoryReader {
public:
    static HistoryReading read(const QList<HistoryMessage> &page, const ConversationPage &conversation);

    // Whether the seller corrected the robot's replies by hand: the seller's
    // first message after all of the robot's replies have shown, before the
    // buyer writes again, that is none of them. Replies are compared by their
    // words, blanks and line breaks aside; a seller message written before the
    // replies showed answered the buyer, not the robot. A page that no longer
    // holds the buyer's message is as good as written again.
    static RobotRepliesFate judge(const QList<HistoryMessage> &page, const QString &buyer, const QString &account,
                                  const RobotReplies &replies);

    // Where the last message of `author` stands in a page; -1 when none.
    static qsizetype lastMessageOf(const QList<HistoryMessage> &page, const QString &author);
    // A message's place in its page (its head's time and its position),
    // which tells it from a later message with the same words.
    static QString placeOf(const QList<HistoryMessage> &page, qsizetype i);
    // A workbench page's buyer: the first sender who is neither the system
    // nor the seller account itself; none when nobody else wrote.
    static const HistoryMessage *firstBuyerMessage(const QList<HistoryMessage> &page, const QString &account);
    static QString firstBuyerOf(const QList<HistoryMessage> &page, const QString &account);
};

} // namespace sabeli
