/*
 * Turns answer-engine hits into the panel's numbered candidate lines, each keeping its record id,
 * rich text and plain answer beside the shown text; buyer messages fall back to one default-text
 * line, and typed text searches answers directly.
 */
#include "panel/PanelCandidates.h"

namespace sabeli {

CandidateLines candidateLinesOf(const QaHitList &hits) {
    CandidateLines lines;
    for (qsizetype i = 0; i < hits.size(); ++i)
        lines.append({QStringLiteral("%1. %2").arg(i + 1).arg(hits[i].answer), hits[i].id.toInt(), hits[i].rtf,
                      hits[i].answer});
    return lines;
}

CandidateLine defaultTextLine(const QString &defaultText) {
    return {QStringLiteral("1. ") + defaultText, 0, QString(), defaultText};
}

// Example: "3. Hello" gives "Hello"; "10. Hello" leaves " Hello" after mid(3), and trimmed drops
// that blank.
QString answerOfLine(const QString &lineText) {
    return lineText.mid(3).trimmed();
}

CandidateLines PanelCandidates::forQuestion(TopicContext &topics, const QString &buyer, const QString &question) {
    if (asksNothing(question))
        return {};
    return candidateLinesOf(m_engine.candidates(topics, buyer, question));
}

CandidateLines PanelCandidates::forBuyerMessage(TopicContext &topics, const QString &buyer, const QString &question,
                                                const QString &defaultText) {
    CandidateLines lines = forQuestion(topics, buyer, question);
    // The default line also appears when asksNothing ruled the question out, since forQuestion
    // then returns an empty list.
    if (lines.isEmpty() && !defaultText.isEmpty())
        lines.append(defaultTextLine(defaultText));
    return lines;
}

CandidateLines PanelCandidates::forTypedText(const QString &text) {
    if (asksNothing(text))
        return {};
    QaHitList hits;
    m_engine.searcher().searchAnswers(hits, text, {.maximum = kTypedTextCandidates});
    return candidateLinesOf(hits);
}

} // namespace sabeli
