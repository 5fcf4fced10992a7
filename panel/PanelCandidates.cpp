#include "panel/PanelCandidates.h"

namespace sabeli {

CandidateLines CandidateLinesOf(const QaHitList &hits) {
    CandidateLines lines;
    for (qsizetype i = 0; i < hits.size(); ++i)
        lines.append({QStringLiteral("%1. %2").arg(i + 1).arg(hits[i].answer), hits[i].id.toInt(), hits[i].rtf,
                      hits[i].answer});
    return lines;
}

CandidateLine DefaultTextLine(const QString &defaultText) {
    return {QStringLiteral("1. ") + defaultText, 0, QString(), defaultText};
}

QString AnswerOfLine(const QString &lineText) {
    return lineText.mid(3).trimmed();
}

CandidateLines PanelCandidates::forQuestion(TopicContext &topics, const QString &buyer, const QString &question) {
    if (asksNothing(question))
        return {};
    return CandidateLinesOf(m_engine.candidates(topics, buyer, question));
}

CandidateLines PanelCandidates::forBuyerMessage(TopicContext &topics, const QString &buyer, const QString &question,
                                                const QString &defaultText) {
    CandidateLines lines = forQuestion(topics, buyer, question);
    if (lines.isEmpty() && !defaultText.isEmpty())
        lines.append(DefaultTextLine(defaultText));
    return lines;
}

CandidateLines PanelCandidates::forTypedText(const QString &text) {
    if (asksNothing(text))
        return {};
    QaHitList hits;
    m_engine.searcher().SearchAnswers(hits, text, {.maximum = kTypedTextCandidates});
    return CandidateLinesOf(hits);
}

} // namespace sabeli
