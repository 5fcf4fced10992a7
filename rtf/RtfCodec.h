#pragma once
// RTF in and out, for rich-text answers: what the answer editor writes and
// what stored knowledge bases and the chat client's clipboard hold.
//
// Read: the font table and \f, \fs (half-points), the colour table and \cf,
// \b \i \ul and their 0 forms (\ulnone), \plain, \par, \line, \tab, groups,
// \'hh bytes in the code page of the font's \fcharset, else the document's
// \ansicpg, else 936 (a lead byte and its trail byte in two escapes make one
// character), \uN with its fallback skipped (\ucN), a few named characters
// (\emdash, \rquote, ...). Tables keep their cells apart: a tab between the
// cells of a row (\cell), a paragraph break after each row (\row). \* destinations, pictures, style
// sheets, document information and unknown control words are skipped.
// Malformed text (unbalanced braces, a lone or truncated \', deep nesting)
// never stops the reader: it returns the text it could read and says what
// was wrong.
//
// Write: \ansicpg936, every character outside ASCII as \uN followed by its
// code page 936 bytes as \'hh under \uc2 (or "?" under \uc1 when the code
// page cannot hold it), so that a reader that knows only \uN and one that
// knows only code page 936 both get the text. Only ASCII leaves the writer,
// so the text survives any code page.
#include "rtf/RtfDocument.h"

#include <QString>
#include <QStringList>
#include <QStringView>

namespace sabeli {

// The mark that tells rich text from plain text.
inline constexpr QStringView kRtfStart = u"{\\rtf";

// The face the writer uses for runs without one, and the editors' default.
inline constexpr QStringView kDefaultFace = u"宋体";

struct RtfReadResult {
    RtfDocument document;
    // What was wrong with the input, one line each; empty when it was sound.
    QStringList problems;
};

RtfReadResult readRtf(QStringView rtf);

QString writeRtf(const RtfDocument &document);

// The plain text of an RTF text, paragraphs separated by `separator`.
QString rtfPlainText(QStringView rtf, QStringView separator = u"\n");

} // namespace sabeli
