// The RTF codec: what the answer editor writes reads back the same, what a
// Windows rich edit control writes reads to the right characters and
// formats, and malformed input yields the text it can.
#include "base/CodePage.h"
#include "base/RichTextMark.h"
#include "kb/StoredText.h"
#include "rtf/RtfCodec.h"
#include "RtfFixtures.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace sabeli;

namespace {

using testsupport::rtfFormat;

// Builds a paragraph from a brace list of runs so that expected documents can be written inline;
// an empty list gives a paragraph with no runs, as in the blank second paragraph of the round
// trip.
RtfParagraph paragraph(std::initializer_list<RtfRun> runs) {
    RtfParagraph p;
    p.runs = runs;
    return p;
}

// Prints each paragraph in brackets and each run as font, half-points, colour in hex or "auto",
// the b/i/u flags and the quoted text, so a failed comparison shows both documents side by side.
// For example, Arial at 18 half-points in colour 0x008000, italic and underlined, prints as (Arial
// 18 8000 iu " Tea & Co. ").
std::string describe(const RtfDocument &d) {
    QString out;
    for (const RtfParagraph &p : d.paragraphs) {
        out += QStringLiteral("[");
        for (const RtfRun &r : p.runs)
            out += QStringLiteral("(%1 %2 %3 %4%5%6 \"%7\")")
                       .arg(r.format.font)
                       .arg(r.format.halfPoints)
                       .arg(r.format.colour ? QString::number(*r.format.colour, 16) : QStringLiteral("auto"))
                       .arg(r.format.bold ? "b" : "")
                       .arg(r.format.italic ? "i" : "")
                       .arg(r.format.underline ? "u" : "")
                       .arg(r.text);
        out += QStringLiteral("]");
    }
    return out.toStdString();
}

// True only when every character is printable ASCII (0x20 to 0x7E) or a CR or LF. A tab or any
// non-Latin character fails it, so the writer must escape all of them.
bool isAscii(const QString &s) {
    for (QChar c : s)
        if (c.unicode() > 0x7E || (c.unicode() < 0x20 && c != u'\r' && c != u'\n'))
            return false;
    // An empty string passes.
    return true;
}

// A rich answer as a Chinese Windows rich edit control streams it out.
const QString kRichEditAnswer = QStringLiteral(
    "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052{\\fonttbl{\\f0\\fnil\\fcharset134 "
    "\\'cb\\'ce\\'cc\\'e5;}{\\f1\\fswiss\\fprq2\\fcharset0 Arial;}{\\f2\\fnil\\fcharset134 "
    "\\'ce\\'a2\\'c8\\'ed\\'d1\\'c5\\'ba\\'da;}}\r\n"
    "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green128\\blue0;}\r\n"
    "{\\*\\generator Msftedit 5.41.21.2510;}\\viewkind4\\uc1\\pard\\cf1\\lang2052\\b\\f0\\fs24 "
    "\\'c4\\'fa\\'ba\\'c3\\b0\\cf0\\f1\\fs20  Tea\\par\r\n"
    "\\cf2\\i\\f2\\fs28\\'c2\\'fa199\\'bc\\'f5\\ul 20\\ulnone\\i0\\cf0\\f0\\par\r\n"
    "\\lang1033\\u8364?\\u-10179?\\u-8704?\\lang2052\\par\r\n}\r\n");

} // namespace

// The document covers an empty paragraph, a line break and a tab inside one run, mixed fonts,
// sizes, colours and flags, and characters outside code page 936, so one comparison exercises most
// of what the writer escapes.
TEST(RtfCodec, DocumentsSurviveWritingAndReading) {
    const RtfCharFormat plain = rtfFormat(QStringLiteral("宋体"), 20);
    RtfDocument doc;
    doc.paragraphs = {
        paragraph({{QStringLiteral("您好，"), plain},
                   {QStringLiteral("欢迎光临"), rtfFormat(QStringLiteral("微软雅黑"), 28, 0xFF0000, true)},
                   {QStringLiteral(" Tea & Co. "), rtfFormat(QStringLiteral("Arial"), 18, 0x008000, false, true, true)}}),
        paragraph({}),
        paragraph({{QStringLiteral("满199减20\t包邮") + QChar(kLineBreak) + QStringLiteral("第二行"),
                    rtfFormat(QStringLiteral("宋体"), 48, 0x0000FF, true, true, false)}}),
        // RTF's own characters, an apostrophe, a literal "/!" and characters
        // code page 936 cannot hold.
        paragraph({{QStringLiteral("{a}\\b '/!x' //!") + QStringLiteral("😀ế"), rtfFormat(QStringLiteral("Arial"), 24, 0, false, false, true)}}),
        paragraph({{QStringLiteral("末行"), plain}}),
    };
    // The writer's output must open with the code page 936 header and hold nothing but ASCII.
    // Every other character has to travel as an escape.
    const QString rtf = writeRtf(doc);
    EXPECT_TRUE(rtf.startsWith(QStringLiteral("{\\rtf1\\ansi\\ansicpg936")));
    EXPECT_TRUE(isAscii(rtf)) << rtf.toStdString();

    // Reading back must report no problems and give a document equal to the one written, run for
    // run.
    const RtfReadResult direct = readRtf(rtf);
    EXPECT_TRUE(direct.problems.isEmpty()) << direct.problems.join('\n').toStdString();
    EXPECT_EQ(direct.document, doc) << describe(direct.document) << "\n" << describe(doc);

    // The knowledge base's form of the same text reads back the same too.
    const QString stored = toStoredRtf(rtf);
    // The stored form replaces every \' escape, which fromStoredRtf undoes. A literal "/!" in the
    // text must still survive this. The writer spells that "!" as \'21, so it never looks like a
    // stored escape.
    EXPECT_FALSE(stored.contains(QStringLiteral("\\'")));
    EXPECT_EQ(readRtf(fromStoredRtf(stored)).document, doc) << stored.toStdString();
}

// Each case is one short text written in 宋体 at 20 half-points. The expected fragment must appear
// somewhere in the output, and reading the plain text must return the input exactly.
TEST(RtfCodec, WriterSpellsTextAsTheSystemsReadersExpect) {
    struct Case {
        QString text;
        QString expected;  // must appear in the written RTF
    } cases[] = {
        // \uN for the readers that know it, the code page bytes for the rest.
        {QStringLiteral("你好"), QStringLiteral("\\uc2 \\u20320\\'c4\\'e3\\u22909\\'ba\\'c3")},
        {QStringLiteral("café"), QStringLiteral("caf\\uc2 \\u233\\'a8\\'a6")},
        // The stand-in's length changes \ucN where it changes.
        {QStringLiteral("你€好"),
         QStringLiteral("\\uc2 \\u20320\\'c4\\'e3\\uc1 \\u8364\\'80\\uc2 \\u22909\\'ba\\'c3")},
        {QStringLiteral("😀"), QStringLiteral("\\u-10179?\\u-8704?")},
        {QStringLiteral("你😀"), QStringLiteral("\\uc2 \\u20320\\'c4\\'e3\\uc1 \\u-10179?\\u-8704?")},
        {QStringLiteral("a{b}c\\"), QStringLiteral("a\\{b\\}c\\\\")},
        {QStringLiteral("a\tb"), QStringLiteral("a\\tab b")},
        {QStringLiteral("x/!y"), QStringLiteral("x/\\'21y")},
    };
    for (const Case &c : cases) {
        RtfDocument doc;
        doc.append(c.text, rtfFormat(QStringLiteral("宋体"), 20));
        const QString rtf = writeRtf(doc);
        EXPECT_TRUE(rtf.contains(c.expected)) << rtf.toStdString();
        // Every written document has this font 0 entry, charset 134, in exactly this form.
        EXPECT_TRUE(rtf.contains(QStringLiteral("{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}"))) << rtf.toStdString();
        EXPECT_EQ(rtfPlainText(rtf), c.text);
    }
}

// What the writer writes, read by a reader that knows only code page 936
// bytes (no \uN) and by one that knows \uN but ignores the document's code
// page (it takes \'hh as code page 1252): both get the text.
TEST(RtfCodec, ReadersOfEitherFormGetTheWrittenText) {
    // The text mixes characters code page 936 holds in two bytes, a euro sign it holds in one
    // byte, a Latin accent, an emoji it cannot hold and a tab.
    const QString text = QStringLiteral("您好，龙井€12 café 😀\t尾");
    RtfDocument doc;
    doc.append(text, rtfFormat(QStringLiteral("宋体"), 20));
    const QString rtf = writeRtf(doc);

    QString bytesOnly = rtf;
    bytesOnly.remove(QRegularExpression(QStringLiteral("\\\\uc?-?\\d+ ?")));
    EXPECT_FALSE(bytesOnly.contains(QRegularExpression(QStringLiteral("\\\\u-?\\d")))) << bytesOnly.toStdString();
    // The code page cannot hold the emoji: such a reader sees its stand-ins.
    EXPECT_EQ(rtfPlainText(bytesOnly), QString(text).replace(QStringLiteral("😀"), QStringLiteral("??")));

    QString unicodeOnly = rtf;
    unicodeOnly.replace(QStringLiteral("\\ansicpg936"), QStringLiteral("\\ansicpg1252"));
    unicodeOnly.replace(QStringLiteral("\\fcharset134"), QStringLiteral("\\fcharset0"));
    EXPECT_EQ(rtfPlainText(unicodeOnly), text) << unicodeOnly.toStdString();
}

// With no \ansicpg, bytes are read as code page 936. A font with charset 134 or 136 overrides the
// document's code page. A font with charset 0 follows the document, so in a 936 document its bytes
// still read as Chinese.
TEST(RtfCodec, BytesAreReadInTheCodePageOfTheFontOrTheDocument) {
    struct Case {
        const char *what;
        QString rtf;
        QString text;
    } cases[] = {
        {"no code page named: 936", QStringLiteral("{\\rtf1\\ansi \\'c4\\'e3}"), QStringLiteral("你")},
        {"\\ansicpg1252", QStringLiteral("{\\rtf1\\ansi\\ansicpg1252 caf\\'e9 \\'80}"), QStringLiteral("café €")},
        {"\\ansicpg1251", QStringLiteral("{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8}"), QStringLiteral("При")},
        {"a GB2312 font in a 1252 document",
         QStringLiteral("{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fcharset0 Arial;}{\\f1\\fcharset134 SimSun;}}"
                        "\\f0 caf\\'e9 \\f1\\'c4\\'e3}"),
         QStringLiteral("café 你")},
        {"a Big5 font", QStringLiteral("{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fcharset136 MingLiU;}}\\f0\\'a7\\'41}"),
         QStringLiteral("你")},
        {"an ANSI font follows the document", QStringLiteral("{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fcharset0 Arial;}}\\f0\\'c4\\'e3}"),
         QStringLiteral("你")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(rtfPlainText(c.rtf), c.text) << c.what;
}

// A size table as other programs write it: the cells of a row apart by a
// tab, each row a line of its own, nothing after the last cell or row.
TEST(RtfCodec, TableCellsAndRowsStayApart) {
    // Both cases must give the same text: cells of a row joined by a tab, rows and paragraphs by a
    // newline, and no trailing tab or newline after the last cell or row.
    struct Case {
        const char *what;
        QString rtf;
    } cases[] = {
        {"cells ended by \\cell, rows by \\row",
         QStringLiteral("{\\rtf1\\ansi\\ansicpg936 前\\par\\trowd\\cellx1000\\cellx2000\\pard\\intbl \\'b3\\'df\\'c2\\'eb\\cell "
                        "\\'bc\\'db\\'b8\\'f1\\cell\\row\\trowd\\cellx1000\\cellx2000\\pard\\intbl S\\cell 99\\cell\\row"
                        "\\pard 后\\par}")},
        {"each cell a paragraph in its own group",
         QStringLiteral("{\\rtf1\\ansi 前\\par{\\trowd\\cellx1000\\cellx2000{\\pard\\intbl \\u23610?\\u30721?\\par}\\cell "
                        "{\\pard\\intbl \\u20215?\\u26684?\\par}\\cell}\\row{\\trowd\\cellx1000\\cellx2000"
                        "{\\pard\\intbl S\\par}\\cell{\\pard\\intbl 99\\par}\\cell}\\row{\\pard 后\\par}}")},
    };
    for (const Case &c : cases) {
        const RtfReadResult read = readRtf(c.rtf);
        EXPECT_EQ(read.document.plainText(), QStringLiteral("前\n尺码\t价格\nS\t99\n后")) << c.what;
        EXPECT_TRUE(read.problems.isEmpty()) << c.what;
    }
    // An empty cell keeps its place.
    EXPECT_EQ(rtfPlainText(QStringLiteral("{\\rtf1\\intbl\\cell b\\cell\\cell d\\cell\\row}")), QStringLiteral("\tb\t\td"));
}

// Leading spaces, CR, LF and tabs before the opening brace are dropped, and the \rtf word is sent
// in lower case whatever its case. The digit after it is optional. Any text before the brace, a
// shorter word such as \rt, a blank string or an empty string means the plain answer goes.
TEST(RichTextMark, RichTextIsKnownByItsContent) {
    struct Case {
        QString stored;
        QString sent;  // empty: the plain answer goes
    } cases[] = {
        {QStringLiteral("{\\rtf1 x}"), QStringLiteral("{\\rtf1 x}")},
        {QStringLiteral(" \r\n\t{\\rtf1 x}"), QStringLiteral("{\\rtf1 x}")},
        {QStringLiteral("{\\RTF1\\ansi /!c4/!e3}"), QStringLiteral("{\\rtf1\\ansi /!c4/!e3}")},
        {QStringLiteral("{\\Rtf x}"), QStringLiteral("{\\rtf x}")},
        {QStringLiteral("plain {\\rtf1 x}"), QString()},
        {QStringLiteral("{\\rt x}"), QString()},
        {QStringLiteral("   "), QString()},
        {QString(), QString()},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(sendableRichAnswer(c.stored), c.sent) << c.stored.toStdString();
        // isRichText must agree with sendableRichAnswer: rich exactly when something would be
        // sent.
        EXPECT_EQ(isRichText(c.stored), !c.sent.isEmpty()) << c.stored.toStdString();
    }
    // What reads as rich text reads without a complaint about its start.
    EXPECT_TRUE(readRtf(QStringLiteral("\r\n{\\RTF1 x}")).problems.isEmpty());
}

TEST(RtfCodec, ReadsWhatAWindowsRichEditWrites) {
    const RtfReadResult read = readRtf(kRichEditAnswer);
    EXPECT_TRUE(read.problems.isEmpty()) << read.problems.join('\n').toStdString();
    RtfDocument expected;
    // The third paragraph takes font 0 from the \f0 set just before the second \par, and keeps
    // size 28 from \fs28. The euro sign and the two surrogates join into "€😀". A single \par at
    // the very end adds no empty fourth paragraph.
    expected.paragraphs = {
        paragraph({{QStringLiteral("您好"), rtfFormat(QStringLiteral("宋体"), 24, 0xFF0000, true)},
                   {QStringLiteral(" Tea"), rtfFormat(QStringLiteral("Arial"), 20)}}),
        paragraph({{QStringLiteral("满199减"), rtfFormat(QStringLiteral("微软雅黑"), 28, 0x008000, false, true)},
                   {QStringLiteral("20"), rtfFormat(QStringLiteral("微软雅黑"), 28, 0x008000, false, true, true)}}),
        paragraph({{QStringLiteral("€😀"), rtfFormat(QStringLiteral("宋体"), 28)}}),
    };
    EXPECT_EQ(read.document, expected) << describe(read.document);
    // plainText takes the paragraph separator as its argument; here CR LF joins the three
    // paragraphs.
    EXPECT_EQ(read.document.plainText(u"\r\n"), QStringLiteral("您好 Tea\r\n满199减20\r\n€😀"));
}

// Each case must read without any reported problem, so these are all well-formed forms.
TEST(RtfCodec, TextOfTheRtfForms) {
    struct Case {
        const char *what;
        QString rtf;
        QString text;
    } cases[] = {
        {"a lead and a trail byte in two escapes", QStringLiteral("{\\rtf1\\ansi \\'c4\\'e3}"), QStringLiteral("你")},
        {"a trail byte left unescaped", QStringLiteral("{\\rtf1\\ansi \\'81@x}"), QStringLiteral("丂x")},
        {"\\uN with one fallback byte skipped", QStringLiteral("{\\rtf1\\uc1\\u20320?\\u22909?!}"), QStringLiteral("你好!")},
        {"\\uN with a two-byte fallback", QStringLiteral("{\\rtf1\\uc2\\u20320\\'c4\\'e3x}"), QStringLiteral("你x")},
        {"\\uc0 skips nothing", QStringLiteral("{\\rtf1\\uc0\\u20320 x}"), QStringLiteral("你x")},
        {"the fallback ends with its group", QStringLiteral("{\\rtf1{\\uc3\\u20320}x}"), QStringLiteral("你x")},
        {"\\* destinations and fields", QStringLiteral("{\\rtf1 a{\\*\\unknown b}{\\field{\\*\\fldinst HYPERLINK x}{\\fldrslt c}}}"),
         QStringLiteral("ac")},
        {"unknown control words", QStringLiteral("{\\rtf1 a\\foo12 b\\bar-3\\baz c}"), QStringLiteral("abc")},
        {"pictures and style sheets", QStringLiteral("{\\rtf1{\\stylesheet{\\s0 Normal;}}a{\\pict\\pngblip 89504e47}b}"),
         QStringLiteral("ab")},
        {"line, tab, escapes and named characters",
         QStringLiteral("{\\rtf1 a\\line b\\tab c\\{\\}\\\\ \\emdash\\ldblquote x\\rdblquote\\~}"),
         QStringLiteral("a\nb\tc{}\\ \u2014\u201Cx\u201D\u00A0")},
        {"line breaks of the file are no text", QStringLiteral("{\\rtf1 a\r\nb\\par\r\nc\\par\r\n}"), QStringLiteral("ab\nc")},
        {"an empty paragraph at the end stays", QStringLiteral("{\\rtf1 a\\par\\par}"), QStringLiteral("a\n")},
        {"binary data is skipped", QStringLiteral("{\\rtf1 a\\bin3 }{}b}"), QStringLiteral("ab")},
    };
    for (const Case &c : cases) {
        const RtfReadResult read = readRtf(c.rtf);
        EXPECT_EQ(read.document.plainText(), c.text) << c.what;
        EXPECT_TRUE(read.problems.isEmpty()) << c.what << ": " << read.problems.join('\n').toStdString();
    }
}

// \deff1 makes Courier New the default font, and unsized text gets 24 half-points. The colour
// table here has no leading empty entry, so \cf1 is 9,8,7, which gives 0x090807. The bold group's
// formats end with its closing brace.
TEST(RtfCodec, FormatsFollowGroupsAndResets) {
    const RtfReadResult read = readRtf(QStringLiteral(
        "{\\rtf1{\\fonttbl\\f0\\fswiss Arial;\\f1 Courier New;}{\\colortbl\\red0\\green0\\blue0;\\red9\\green8\\blue7;}"
        "\\deff1 a{\\b\\cf1\\f0\\fs40 b}c\\cf0\\ul\\i d\\plain e\\fs0 f}"));
    RtfDocument expected;
    // \plain clears the colour, underline and italic set before d. \fs0 gives no zero size: f
    // stays at 24 and joins e in a single run.
    expected.paragraphs = {paragraph({
        {QStringLiteral("a"), rtfFormat(QStringLiteral("Courier New"), 24)},
        {QStringLiteral("b"), rtfFormat(QStringLiteral("Arial"), 40, 0x090807, true)},
        {QStringLiteral("c"), rtfFormat(QStringLiteral("Courier New"), 24)},
        // An explicit first colour is no automatic colour.
        {QStringLiteral("d"), rtfFormat(QStringLiteral("Courier New"), 24, 0x000000, false, true, true)},
        {QStringLiteral("ef"), rtfFormat(QStringLiteral("Courier New"), 24)},
    })};
    EXPECT_EQ(read.document, expected) << describe(read.document);
}

// Each case must return the text it can and also report at least one problem, even input that is
// not RTF at all.
TEST(RtfCodec, MalformedInputYieldsWhatCanBeRead) {
    struct Case {
        const char *what;
        QString rtf;
        QString text;
    } cases[] = {
        {"a group never closed", QStringLiteral("{\\rtf1 abc{\\b def"), QStringLiteral("abcdef")},
        {"closing braces to spare", QStringLiteral("{\\rtf1 abc}}}def"), QStringLiteral("abcdef")},
        {"a lone \\' at the end", QStringLiteral("{\\rtf1 ab\\'"), QStringLiteral("ab")},
        {"a truncated \\'h", QStringLiteral("{\\rtf1 ab\\'c}"), QStringLiteral("ab")},
        {"a \\' without hex digits", QStringLiteral("{\\rtf1 ab\\'zz}"), QStringLiteral("abzz")},
        {"a lone backslash at the end", QStringLiteral("{\\rtf1 ab\\"), QStringLiteral("ab")},
        {"no rich text at all", QStringLiteral("just text"), QStringLiteral("just text")},
    };
    for (const Case &c : cases) {
        const RtfReadResult read = readRtf(c.rtf);
        EXPECT_EQ(read.document.plainText(), c.text) << c.what;
        EXPECT_FALSE(read.problems.isEmpty()) << c.what;
    }
    // A lead byte whose trail never comes is dropped, the rest is kept.
    EXPECT_EQ(rtfPlainText(QStringLiteral("{\\rtf1 \\'c4 x\\'c4\\'e3}")), QStringLiteral(" x你"));
}

// The bold set inside the innermost of 100000 groups must end when they all close. That leaves
// three runs a, b and c, with only b bold. The unclosed variant must keep the text and report a
// problem.
TEST(RtfCodec, DeepNestingNeitherCrashesNorHangs) {
    constexpr int depth = 100000;
    const QString open = QStringLiteral("{").repeated(depth);
    const QString close = QStringLiteral("}").repeated(depth);
    const RtfReadResult balanced = readRtf(QStringLiteral("{\\rtf1 a") + open + QStringLiteral("\\b b") + close + QStringLiteral("c}"));
    EXPECT_EQ(balanced.document.plainText(), QStringLiteral("abc"));
    EXPECT_TRUE(balanced.problems.isEmpty());
    ASSERT_EQ(balanced.document.paragraphs.value(0).runs.size(), 3);
    EXPECT_TRUE(balanced.document.paragraphs[0].runs[1].format.bold);
    EXPECT_FALSE(balanced.document.paragraphs[0].runs[2].format.bold);

    const RtfReadResult unclosed = readRtf(QStringLiteral("{\\rtf1 a") + open + QStringLiteral("b"));
    EXPECT_EQ(unclosed.document.plainText(), QStringLiteral("ab"));
    EXPECT_FALSE(unclosed.problems.isEmpty());
}

// Apostrophes become U+275C. toStoredRtf and fromStoredRtf swap \' and /! both ways.
TEST(StoredText, EditorsConventions) {
    EXPECT_EQ(replaceApostrophes(QStringLiteral("it's 'x'")), QStringLiteral("it\u275Cs \u275Cx\u275C"));
    EXPECT_EQ(toStoredRtf(QStringLiteral("{\\rtf1 \\'c4\\'e3}")), QStringLiteral("{\\rtf1 /!c4/!e3}"));
    EXPECT_EQ(fromStoredRtf(QStringLiteral("{\\rtf1 /!c4/!e3}")), QStringLiteral("{\\rtf1 \\'c4\\'e3}"));

    // packQuestion joins the question and keywords with "||", each space acting as a separator. "a
    // b " thus gives an empty keyword between a and b and a trailing "||". Keywords that are
    // empty, or that contain the placeholder anywhere, store the question alone. Apostrophes in
    // keywords are kept unchanged.
    struct Case {
        QString question, keywords, stored;
    } cases[] = {
        {QStringLiteral("q"), QStringLiteral("a b"), QStringLiteral("q||a||b")},
        {QStringLiteral("q"), QStringLiteral("a  b "), QStringLiteral("q||a||||b||")},
        {QStringLiteral("q"), QString(), QStringLiteral("q")},
        {QStringLiteral("q"), QString::fromUtf16(kKeywordPlaceholder), QStringLiteral("q")},
        {QStringLiteral("q"), QStringLiteral("a ") + QString::fromUtf16(kKeywordPlaceholder), QStringLiteral("q")},
        {QStringLiteral("q"), QStringLiteral("it's"), QStringLiteral("q||it's")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(packQuestion(c.question, c.keywords), c.stored) << c.keywords.toStdString();
}
