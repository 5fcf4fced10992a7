#include "kb/Keywords.h"

namespace sabeli {

QString QuestionParts::keywordText() const {
    QString text;
    for (const QString &k : keywords)
        text += k + QLatin1Char(' ');
    return text;
}

QuestionParts splitQuestion(const QString &stored) {
    QuestionParts parts;
    if (!stored.contains(QLatin1String("||"))) {
        parts.question = stored;
        return parts;
    }
    // The question is what stands before the first "||", even when that is
    // nothing: "||k1||k2" is a record found by its keywords alone.
    const qsizetype bar = stored.indexOf(QLatin1String("||"));
    parts.question = stored.left(bar);
    parts.keywords = stored.mid(bar + 2).split(QLatin1String("||"), Qt::SkipEmptyParts);
    return parts;
}

QStringList topicKeywords(const QString &keywordText) {
    QString text = keywordText;
    text.replace(QLatin1Char(','), QLatin1Char(' '));
    text.replace(QChar(0xFF0C), QLatin1Char(' '));
    QStringList pieces = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (!pieces.isEmpty())
        pieces.removeFirst();
    return pieces;
}

} // namespace sabeli
