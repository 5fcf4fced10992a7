#pragma once
// How rich text (RTF) is told from plain text wherever an answer is kept or
// sent: by its content, as RTF readers take it.
#include <QStringView>

namespace sabeli {

// Where the "{\rtf" that opens rich text starts in `text`: after any blanks
// and line breaks, in any letter case ("{\RTF1" too); -1 when `text` is no
// rich text.
qsizetype richTextStart(QStringView text);

inline bool isRichText(QStringView text) {
    return richTextStart(text) >= 0;
}

} // namespace sabeli
