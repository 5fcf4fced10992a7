/*
 * Converts text between the editors' form and its t_qa columns. Of these conversions, only the RTF
 * escape swap has an inverse.
 */
#include "kb/StoredText.h"

#include "base/RichTextMark.h"

namespace sabeli {

QString replaceApostrophes(QString text) {
    return text.replace(QLatin1Char('\''), QChar(kApostropheSubstitute));
}

QString toStoredRtf(QString rtf) {
    return rtf.replace(QStringLiteral("\\'"), QStringLiteral("/!"));
}

QString fromStoredRtf(QString stored) {
    return stored.replace(QStringLiteral("/!"), QStringLiteral("\\'"));
}

QString sendableRichAnswer(const QString &stored) {
    const qsizetype start = richTextStart(stored);
    if (start < 0)
        return QString();
    QString rich = stored.mid(start);
    // The mark's five characters are rewritten whatever case they were stored in, so "{\RTF1..."
    // goes out as "{\rtf1...".
    rich.replace(0, 5, QStringLiteral("{\\rtf"));
    return rich;
}

QString packQuestion(const QString &question, const QString &keywords) {
    if (keywords.isEmpty() || keywords.contains(QString::fromUtf16(kKeywordPlaceholder)))
        return question;
    QString packed = keywords;
    // Keywords "tea  cup" with question "Q" give "Q||tea||||cup".
    packed.replace(QLatin1Char(' '), QStringLiteral("||"));
    return question + QStringLiteral("||") + packed;
}

} // namespace sabeli
