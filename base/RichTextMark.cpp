/*
 * Finds where rich text starts by skipping leading whitespace, then matching its marker
 * case-insensitively.
 */
#include "base/RichTextMark.h"

namespace sabeli {

qsizetype richTextStart(QStringView text) {
    qsizetype at = 0;
    while (at < text.size() && text[at].isSpace())
        ++at;
    return text.mid(at).startsWith(u"{\\rtf", Qt::CaseInsensitive) ? at : -1;
}

} // namespace sabeli
