/*
 * Makes text showable on one line by writing control characters as escapes; text without any is
 * returned unchanged.
 */
#include "base/Printable.h"

namespace sabeli {

namespace {
bool isControl(char16_t u) { return u < 0x20 || (u >= 0x7f && u <= 0x9f); }
} // namespace

QString escapeControls(const QString &text) {
    qsizetype i = 0;
    while (i < text.size() && !isControl(text.at(i).unicode()))
        ++i;
    if (i == text.size())
        return text;  // the usual case: nothing to escape, no copy
    // The clean prefix is copied once, with extra room because each escape adds characters.
    QString out = text.left(i);
    out.reserve(text.size() + 16);
    static const char hex[] = "0123456789abcdef";
    for (; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        switch (u) {
        case '\r': out += QLatin1String("\\r"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default:
            if (isControl(u)) {
                // Other C0 and C1 controls fit in two hex digits: U+0007 gives \x07 and U+0085
                // gives \x85.
                out += QLatin1String("\\x");
                out += QLatin1Char(hex[(u >> 4) & 15]);
                out += QLatin1Char(hex[u & 15]);
            } else {
                out += QChar(u);
            }
        }
    }
    return out;
}

} // namespace sabeli
