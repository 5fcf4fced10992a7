#pragma once
// Rich-text answers in a QTextDocument: the RTF codec's document model in and
// out of Qt's text document, format for format (typeface, size, colour, bold,
// italic, underline, paragraphs, line breaks).
#include "rtf/RtfDocument.h"

#include <QTextCursor>
#include <QTextDocument>

namespace sabeli::ui {

// The document's content; characters without a typeface or size of their own
// take the document's default font.
RtfDocument rtfContent(const QTextDocument &document);

// Inserts the content at the cursor (replacing its selection), paragraph for
// paragraph, as one undo step.
void insertRtfContent(QTextCursor &cursor, const RtfDocument &content);

// The document's content as RTF, and the document filled from RTF (what the
// reader found wrong is returned, the readable text is loaded either way).
QString documentToRtf(const QTextDocument &document);
QStringList setDocumentRtf(QTextDocument &document, QStringView rtf);

} // namespace sabeli::ui
