/*
 * Moves content between Qt's text document and the RTF codec's model: rtfFormat and qtFormat map
 * one character format each way, while rtfContent and insertRtfContent walk paragraphs and runs.
 */
#include "widgets/RichTextDocument.h"

#include "rtf/RtfCodec.h"

#include <QTextBlock>
#include <QTextCharFormat>

namespace sabeli::ui {
namespace {

RtfCharFormat rtfFormat(const QTextCharFormat &f, const QFont &defaultFont) {
    // Unset properties come from the document's default font, so each run has a full face and
    // size.
    const QFont font = f.font().resolve(defaultFont);
    RtfCharFormat out;
    out.font = font.families().value(0, font.family());
    // Half points: 10.5 pt gives 21; a pixel-sized font, with no point size, gets 24; 0.2 pt
    // rounds to 0 and is kept at 1.
    out.halfPoints = font.pointSizeF() > 0 ? qMax(1, qRound(font.pointSizeF() * 2)) : 24;
    // Only an explicit colour is written, masked to 24-bit RGB.
    if (f.foreground().style() != Qt::NoBrush)
        out.colour = f.foreground().color().rgb() & 0xFFFFFF;
    out.bold = font.bold();
    out.italic = font.italic();
    out.underline = f.fontUnderline();
    return out;
}

QTextCharFormat qtFormat(const RtfCharFormat &f) {
    QTextCharFormat out;
    out.setFontFamilies({f.font.isEmpty() ? kDefaultFace.toString() : f.font});
    // Half points back to points: 21 gives 10.5.
    out.setFontPointSize(f.halfPoints / 2.0);
    // The RTF colour has no alpha, so full opacity is added.
    if (f.colour)
        out.setForeground(QColor(QRgb(0xFF000000u | *f.colour)));
    out.setFontWeight(f.bold ? QFont::Bold : QFont::Normal);
    out.setFontItalic(f.italic);
    out.setFontUnderline(f.underline);
    return out;
}

} // namespace

RtfDocument rtfContent(const QTextDocument &document) {
    RtfDocument out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // Each block opens a paragraph, so an empty document still gives one empty paragraph.
        out.newParagraph();
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            QString text = fragment.text();
            // Pictures and other objects have no place in an answer's RTF.
            text.remove(QChar::ObjectReplacementCharacter);
            out.append(text, rtfFormat(fragment.charFormat(), document.defaultFont()));
        }
    }
    return out;
}

void insertRtfContent(QTextCursor &cursor, const RtfDocument &content) {
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    for (qsizetype i = 0; i < content.paragraphs.size(); ++i) {
        // A block goes in only between paragraphs, so the first paragraph joins the block the
        // cursor stands in.
        if (i > 0)
            cursor.insertBlock();
        for (const RtfRun &run : content.paragraphs[i].runs)
            cursor.insertText(run.text, qtFormat(run.format));
    }
    cursor.endEditBlock();
}

QString documentToRtf(const QTextDocument &document) {
    return writeRtf(rtfContent(document));
}

QStringList setDocumentRtf(QTextDocument &document, QStringView rtf) {
    RtfReadResult read = readRtf(rtf);
    document.clear();
    QTextCursor cursor(&document);
    insertRtfContent(cursor, read.document);
    return read.problems;
}

} // namespace sabeli::ui
