/*
 * A QTextEdit that loads and saves RTF through the shared document conversion; each formatting
 * action merges a format holding one property into the selection or typing position, and colours
 * come from a replaceable chooser.
 */
#include "widgets/RichTextEdit.h"

#include "rtf/RtfCodec.h"
#include "widgets/RichTextDocument.h"

#include <QColorDialog>
#include <QTextBlock>

namespace sabeli::ui {
namespace {

bool hasEffect(const QTextCharFormat &f, CharEffect effect) {
    switch (effect) {
    case CharEffect::Bold:
        return f.font().bold();
    case CharEffect::Italic:
        return f.fontItalic();
    case CharEffect::Underline:
        return f.fontUnderline();
    }
    return false;
}

void setEffect(QTextCharFormat &f, CharEffect effect, bool on) {
    switch (effect) {
    case CharEffect::Bold:
        f.setFontWeight(on ? QFont::Bold : QFont::Normal);
        break;
    case CharEffect::Italic:
        f.setFontItalic(on);
        break;
    case CharEffect::Underline:
        f.setFontUnderline(on);
        break;
    }
}

std::optional<QColor> askForColour(QWidget *parent, const QColor &initial) {
    const QColor chosen = QColorDialog::getColor(initial, parent);
    if (!chosen.isValid())
        return std::nullopt;
    return chosen;
}

} // namespace

RichTextEdit::RichTextEdit(QWidget *parent) : QTextEdit(parent), m_chooseColour(askForColour) {
    setAcceptRichText(true);
    setLineWrapMode(QTextEdit::WidgetWidth);
}

QStringList RichTextEdit::loadRtfText(const QString &rtf) {
    const RtfReadResult read = readRtf(rtf);
    QTextCursor cursor(document());
    // The outer edit block takes in the one insertRtfContent opens, so clearing and filling undo
    // together.
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    insertRtfContent(cursor, read.document);
    cursor.endEditBlock();
    return read.problems;
}

QString RichTextEdit::saveRtfText() const {
    return documentToRtf(*document());
}

QString RichTextEdit::readPlainText() const {
    // Plain text goes through the RTF model, so embedded objects are dropped just as in saving.
    return rtfContent(*document()).plainText(u"\r\n");
}

void RichTextEdit::applyFontFace(const QString &face) {
    QTextCharFormat f;
    // A longer name is cut: a 40-character face keeps its first 31.
    f.setFontFamilies({face.left(kMaxFaceLength)});
    mergeCurrentCharFormat(f);
}

void RichTextEdit::applyFontSize(int points) {
    QTextCharFormat f;
    f.setFontPointSize(points);
    mergeCurrentCharFormat(f);
}

bool RichTextEdit::selectionHas(CharEffect effect) const {
    const QTextCursor cursor = textCursor();
    // Without a selection, the format at the cursor decides.
    if (!cursor.hasSelection())
        return hasEffect(cursor.charFormat(), effect);
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    // Blocks from the one holding the start up to the first at or past the end; within them only
    // fragments overlapping [start, end) count.
    for (QTextBlock block = document()->findBlock(start); block.isValid() && block.position() < end;
         block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int from = fragment.position();
            const int to = from + fragment.length();
            // Example: selecting 3 to 8 over bold [0,5) and plain [5,10) finds the plain fragment,
            // so bold counts as absent and toggling switches it on.
            if (to > start && from < end && !hasEffect(fragment.charFormat(), effect))
                return false;
        }
    return true;
}

void RichTextEdit::toggleCharEffect(CharEffect effect) {
    QTextCharFormat f;
    // The format holds only this effect, so merging leaves face, size and colour alone.
    setEffect(f, effect, !selectionHas(effect));
    mergeCurrentCharFormat(f);
}

void RichTextEdit::pickTextColor() {
    const QTextCharFormat current = textCursor().charFormat();
    // An automatic colour shows as black.
    QColor colour = current.foreground().style() == Qt::NoBrush ? QColor(Qt::black) : current.foreground().color();
    if (const std::optional<QColor> chosen = m_chooseColour(this, QColor(Qt::black)))
        colour = *chosen;
    QTextCharFormat f;
    f.setForeground(colour);
    mergeCurrentCharFormat(f);
}

} // namespace sabeli::ui
