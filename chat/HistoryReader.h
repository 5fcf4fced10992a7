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

class HistoryReader {
public:
    static HistoryReading read(const QList<HistoryMessage> &page, const ConversationPage &conversation);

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
