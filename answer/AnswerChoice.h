#pragma once
// Choosing the one answer the robot sends for a buyer message, and the
// simulated exchange the seller uses to try the robot out.
#include "answer/QaSearcher.h"

#include <QHash>
#include <QString>

namespace sabeli {

// Per buyer, the last topic detected in the buyer's messages (decimal text).
// Shared by the automatic reply and the answer panel; never cleared.
class TopicContext {
public:
    // The remembered topic of `buyer` as decimal text; empty when none.
    QString topicText(const QString &buyer) const { return m_topics.value(buyer); }
    int topicOf(const QString &buyer) const { return m_topics.value(buyer).toInt(); }
    void remember(const QString &buyer, int topic) { m_topics.insert(buyer, QString::number(topic)); }
    // The topic a message of `buyer` is searched in: the one it names
    // (`named`, which becomes the buyer's topic), or else the buyer's last.
    int follow(const QString &buyer, int named) {
        if (named == 0)
            return topicOf(buyer);
        remember(buyer, named);
        return named;
    }
    qsizetype size() const { return m_topics.size(); }

private:
    QHash<QString, QString> m_topics;
};

// The empty message and "no" in any letter case ask nothing: no answer is
// looked for and no candidate listed.
bool asksNothing(const QString &message);

// The reply for a buyer message: the plain answer of the best record of the
// automatic knowledge base, or its stored rich text (beginning "{\rtf", with
// "/!" for backslash-apostrophe) when it has one and `fontColor` is on.
// Empty when nothing qualifies, for the empty message and for "no" in any
// letter case. `plain` receives the chosen record's plain answer and is left
// untouched when there is none. A message that names a topic makes it the
// buyer's topic; later messages prefer records of the remembered topic.
// `record`, when given, receives the id of the record whose answer is sent
// (as the index stores it; empty for an index without ids) and is left
// untouched when nothing is sent.
QString answerForMessage(const QaSearcher &searcher, TopicContext &topics, bool fontColor,
                         const QString &buyer, const QString &message, QString &plain,
                         QString *record = nullptr);

// The simulated conversation's words: the buyer's message with its word
// list ("您说：" block), the robot's heading and the answer it shows when it
// has none.
QString simulatedMessageBlock(const QString &message, const QString &words);
inline const QString kSimulatedRobot = QStringLiteral("机器人：\r\n");
inline const QString kSimulatedNoAnswer = QStringLiteral("没找到答案");

// A conversation with the robot that sends nothing and changes nothing: each
// message is shown with its word list and the answer the knowledge base gives.
class SimulatedExchange {
public:
    explicit SimulatedExchange(const QaSearcher &searcher) : m_searcher(searcher) {}

    // Runs one exchange and appends it to the transcript; returns the text
    // appended. In auto-send mode only the automatic knowledge base answers.
    QString send(const QString &message, bool autoSend);

    const QString &transcript() const { return m_transcript; }
    int topic() const { return m_topic; }

private:
    const QaSearcher &m_searcher;
    QString m_transcript;
    int m_topic = 0;
};

} // namespace sabeli
