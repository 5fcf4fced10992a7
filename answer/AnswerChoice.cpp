/*
 * Picks the single reply the robot sends for a buyer message, and runs the simulated exchange that
 * sends nothing. answerForMessage searches stored questions first and falls back to keywords only
 * when no question matched. It prefers the topic that TopicContext remembers per buyer.
 * SimulatedExchange keeps its own topic and transcript, runs both searches every time and shows
 * the first hit.
 */
#include "answer/AnswerChoice.h"

#include "kb/StoredText.h"

namespace sabeli {

bool asksNothing(const QString &message) {
    return message.isEmpty() || message.compare(QLatin1String("no"), Qt::CaseInsensitive) == 0;
}

QString answerForMessage(const QaSearcher &searcher, TopicContext &topics, bool fontColor,
                         const QString &buyer, const QString &message, QString &plain, QString *record) {
    if (asksNothing(message))
        return QString();

    // A message that names no topic becomes 0, which follow() reads as "none named", so the
    // buyer's remembered topic is used instead.
    const int named = searcher.findTopic(message).value_or(0);
    const int topic = topics.follow(buyer, named);

    const SearchOptions options{.maximum = 3, .highestKu = 0, .preferredTopic = topic};
    QaHitList hits;
    searcher.searchQuestions(hits, message, options);
    if (hits.isEmpty())
        searcher.searchKeywords(hits, message, options);

    QString reply;
    // The loop stops at the first hit that yields a non-empty reply, so `plain` and `record` then
    // describe the hit actually sent.
    for (const QaHit &hit : hits) {
        if (!reply.isEmpty())
            break;
        plain = hit.answer;
        const QString rich = fontColor ? sendableRichAnswer(hit.rtf) : QString();
        reply = rich.isEmpty() ? hit.answer : rich;
        if (!reply.isEmpty() && record)
            *record = hit.id;
    }
    return reply;
}

QString simulatedMessageBlock(const QString &message, const QString &words) {
    return QStringLiteral("您说：\r\n") + message + QStringLiteral(" (") + words + QStringLiteral(")\r\n\r\n");
}

QString SimulatedExchange::send(const QString &message, bool autoSend) {
    QString out = simulatedMessageBlock(message, m_searcher.tools().wordListOf(message));

    // A message naming no topic keeps the exchange's previous topic instead of resetting it.
    m_topic = m_searcher.findTopic(message).value_or(m_topic);
    // In auto-send mode highestKu 0 keeps the search to the automatic knowledge base; otherwise a
    // limit of 1 widens it.
    const SearchOptions options{.maximum = 3, .highestKu = autoSend ? 0 : 1, .preferredTopic = m_topic};
    QaHitList hits;
    m_searcher.searchQuestions(hits, message, options);
    // Unlike answerForMessage, keyword hits are added even after question hits, so the first hit
    // shown is a question match whenever one exists.
    m_searcher.searchKeywords(hits, message, options);

    out += kSimulatedRobot + (hits.isEmpty() ? kSimulatedNoAnswer : hits.first().answer) + QStringLiteral("\r\n\r\n");
    m_transcript += out;
    return out;
}

} // namespace sabeli
