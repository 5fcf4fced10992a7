#include "kb/StoredText.h"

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

QString packQuestion(const QString &question, const QString &keywords) {
    if (keywords.isEmpty() || keywords.contains(QString::fromUtf16(kKeywordPlaceholder)))
        return question;
    QString packed = keywords;
    packed.replace(QLatin1Char(' '), QStringLiteral("||"));
    return question + QStringLiteral("||") + packed;
}

} // namespace sabeli
