// The answer editor's rich edit control: RTF in and out of a QTextDocument,
// and the formatting operations on its selection.
#include "rtf/RtfCodec.h"
#include "../RtfFixtures.h"
#include "widgets/RichTextEdit.h"
#include "widgets/RichTextDocument.h"

#include <QTextCursor>

#include <gtest/gtest.h>

using namespace sabeli;
using namespace sabeli::ui;

namespace {

using testsupport::rtfFormat;

// The anchor goes to from and the cursor moves to to with the anchor kept, so the range between
// them is selected. The cursor is set back on the edit because QTextCursor is a copy.
void select(RichTextEdit &edit, int from, int to) {
    QTextCursor c = edit.textCursor();
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    edit.setTextCursor(c);
}

// The format of the character at `position` (0-based).
RtfCharFormat formatAt(const RichTextEdit &edit, int position) {
    // The document is converted back to RTF runs and walked while run lengths are summed. Each
    // paragraph break takes one position, as it does in QTextDocument. Example: with paragraphs
    // "ab" and "c", position 2 skips "ab" (at becomes 2, then 3 after the break) and lands in run
    // "c". A position on a break therefore reports the next paragraph's first run.
    const RtfDocument d = rtfContent(*edit.document());
    int at = 0;
    for (const RtfParagraph &p : d.paragraphs) {
        for (const RtfRun &r : p.runs) {
            if (position < at + r.text.size())
                return r.format;
            at += int(r.text.size());
        }
        ++at;  // the paragraph break
    }
    // ADD_FAILURE marks the test failed but lets it go on, so the caller compares against a
    // default format.
    ADD_FAILURE() << "no character at " << position;
    return {};
}

} // namespace

TEST(RichEdit, DocumentRtfDocumentKeepsEverything) {
    RtfDocument doc;
    doc.paragraphs.resize(3);
    // The three paragraphs cover a run with no colour beside explicit colours, and a line break
    // and a tab inside one run. They also cover a surrogate-pair emoji and an apostrophe, so every
    // format flag and odd character must survive both directions.
    doc.paragraphs[0].runs = {{QStringLiteral("您好，"), rtfFormat(QStringLiteral("宋体"), 20, std::nullopt, false, false, false)},
                              {QStringLiteral("欢迎"), rtfFormat(QStringLiteral("Noto Sans CJK SC"), 36, 0xCC0000, true, false, true)}};
    doc.paragraphs[1].runs = {{QStringLiteral("Tea") + QChar(kLineBreak) + QStringLiteral("\t茶"),
                               rtfFormat(QStringLiteral("DejaVu Serif"), 17, 0x0000FF, false, true, false)}};
    doc.paragraphs[2].runs = {{QStringLiteral("😀 x's"), rtfFormat(QStringLiteral("宋体"), 48, 0x008000, true, true, true)}};

    RichTextEdit edit;
    const QString rtf = writeRtf(doc);
    // An empty return from loadRtfText is the success case this test expects.
    EXPECT_TRUE(edit.loadRtfText(rtf).isEmpty());
    EXPECT_EQ(rtfContent(*edit.document()), doc);
    const QString saved = edit.saveRtfText();
    EXPECT_EQ(readRtf(saved).document, doc);
    // Paragraph breaks and the in-run line break both read back as CRLF.
    EXPECT_EQ(edit.readPlainText(), QStringLiteral("您好，欢迎\r\nTea\r\n\t茶\r\n😀 x's"));

    // Loading replaces what was there, and is one step of undo.
    edit.loadRtfText(QStringLiteral("{\\rtf1 new}"));
    EXPECT_EQ(edit.readPlainText(), QStringLiteral("new"));
    // One undo brings back the whole earlier document, so the load counts as a single step.
    edit.undo();
    EXPECT_EQ(edit.readPlainText(), QStringLiteral("您好，欢迎\r\nTea\r\n\t茶\r\n😀 x's"));
}

TEST(RichEdit, ToggleFollowsTheSelection) {
    struct Case {
        const char *what;
        // Equal boldFrom and boldTo mean nothing is bold before the toggle.
        int boldFrom, boldTo;  // the bold part before the toggle
        int from, to;          // the selection toggled
        bool expected;
    } cases[] = {
        {"uniformly plain", 0, 0, 0, 4, true},
        {"uniformly bold", 0, 4, 0, 4, false},
        {"mixed", 0, 2, 0, 4, true},
        {"bold part of a wider selection", 2, 4, 1, 3, true},
    };
    for (const Case &c : cases) {
        RichTextEdit edit;
        edit.setPlainText(QStringLiteral("abcd"));
        if (c.boldTo > c.boldFrom) {
            select(edit, c.boldFrom, c.boldTo);
            edit.toggleCharEffect(CharEffect::Bold);
        }
        select(edit, c.from, c.to);
        edit.toggleCharEffect(CharEffect::Bold);
        // Only the toggled characters are checked. In the last case, b is plain and c is bold, so
        // the mixed selection becomes all bold.
        for (int i = c.from; i < c.to; ++i)
            EXPECT_EQ(formatAt(edit, i).bold, c.expected) << c.what << " at " << i;
    }
    RichTextEdit edit;
    edit.setPlainText(QStringLiteral("ab"));
    select(edit, 0, 2);
    // Italic and underline are toggled in turn on the same selection; each adds its effect and
    // leaves bold off.
    edit.toggleCharEffect(CharEffect::Italic);
    edit.toggleCharEffect(CharEffect::Underline);
    EXPECT_TRUE(formatAt(edit, 1).italic);
    EXPECT_TRUE(formatAt(edit, 1).underline);
    EXPECT_FALSE(formatAt(edit, 1).bold);
}

TEST(RichEdit, FaceSizeAndColourOfTheSelection) {
    RichTextEdit edit;
    edit.setPlainText(QStringLiteral("abcd"));
    select(edit, 1, 3);
    // A 40-character face name is cut to kMaxFaceLength.
    edit.applyFontFace(QString(40, QLatin1Char('F')));
    edit.applyFontSize(14);
    EXPECT_EQ(formatAt(edit, 1).font, QString(kMaxFaceLength, QLatin1Char('F')));
    // 14 points are stored as 28 half-points, and only on the selected characters 1 and 2.
    EXPECT_EQ(formatAt(edit, 2).halfPoints, 28);
    EXPECT_NE(formatAt(edit, 0).halfPoints, 28);

    // The chooser is replaced so no dialog opens. The initial colour of text with automatic colour
    // is black.
    edit.setColourChooser([](QWidget *, const QColor &initial) -> std::optional<QColor> {
        EXPECT_EQ(initial, QColor(Qt::black));
        return QColor(0x12, 0x34, 0x56);
    });
    edit.pickTextColor();
    EXPECT_EQ(formatAt(edit, 1).colour, std::optional<quint32>(0x123456));
    EXPECT_EQ(formatAt(edit, 0).colour, std::nullopt);

    // Cancel: the automatic colour becomes an explicit black, a chosen one stays.
    edit.setColourChooser([](QWidget *, const QColor &) { return std::optional<QColor>(); });
    select(edit, 0, 1);
    edit.pickTextColor();
    EXPECT_EQ(formatAt(edit, 0).colour, std::optional<quint32>(0x000000));
    select(edit, 1, 3);
    edit.pickTextColor();
    EXPECT_EQ(formatAt(edit, 2).colour, std::optional<quint32>(0x123456));
}
