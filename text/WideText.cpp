/*
 * Converts between Qt's UTF-16 strings and wide strings that hold one code point per wchar_t,
 * joining or splitting surrogate pairs on the way.
 */
#include "text/WideText.h"

#include <cwchar>

namespace sabeli {

void appendWide(std::wstring &out, QStringView text) {
    out.reserve(out.size() + size_t(text.size()));
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            out.push_back(wchar_t(QChar::surrogateToUcs4(c, text[i + 1].unicode())));
            ++i;
        } else {
            // Unpaired surrogates are copied through as their own code unit.
            out.push_back(wchar_t(c));
        }
    }
}

std::wstring toWide(QStringView text) {
    std::wstring out;
    appendWide(out, text);
    return out;
}

QString fromWide(const wchar_t *text, qsizetype length) {
    if (!text)
        return QString();
    // A negative length means the text ends at its first null character.
    if (length < 0)
        length = qsizetype(std::wcslen(text));
    QString out;
    out.reserve(length);
    for (qsizetype i = 0; i < length; ++i) {
        const char32_t c = char32_t(text[i]);
        if (c > 0xFFFF && c <= 0x10FFFF) {
            out.append(QChar(QChar::highSurrogate(c)));
            out.append(QChar(QChar::lowSurrogate(c)));
        } else if (c <= 0xFFFF) {
            out.append(QChar(char16_t(c)));
        } else {
            // Values beyond U+10FFFF are not code points and become U+FFFD.
            out.append(QChar(QChar::ReplacementCharacter));
        }
    }
    return out;
}

} // namespace sabeli
