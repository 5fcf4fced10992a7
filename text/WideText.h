#pragma once
// The full-text library takes and gives wchar_t text (32 bits here: one
// code point each); the program's text is UTF-16. These convert at that
// boundary. Lone surrogates pass through unchanged in both directions.
#include <QString>
#include <QStringView>

#include <string>

namespace sabeli {

std::wstring toWide(QStringView text);
void appendWide(std::wstring &out, QStringView text);
QString fromWide(const wchar_t *text, qsizetype length = -1);
inline QString fromWide(const std::wstring &text) {
    return fromWide(text.data(), qsizetype(text.size()));
}

} // namespace sabeli
