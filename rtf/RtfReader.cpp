#include "base/CodePage.h"
#include "base/RichTextMark.h"
#include "rtf/RtfCodec.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace sabeli {
namespace {

// Word's largest size, 1638 points: a larger \fs is taken as this.
constexpr int kMaxHalfPoints = 3276;

enum class Destination { Text, Skip, FontTable, ColourTable };

// What a group inherits from its parent and restores when it ends.
struct GroupState {
    Destination destination = Destination::Text;
    int font = -1;  // -1: the document's default font (\deff)
    int halfPoints = 24;
    int colour = -1;  // index into the colour table; -1, unknown or an empty entry: automatic
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int unicodeSkip = 1;  // \uc: characters that stand in for each \uN
};

// Destinations whose content is no text of the document.
bool isSkippedDestination(QStringView word) {
    static const QStringList names = {
        QStringLiteral("stylesheet"), QStringLiteral("info"), QStringLiteral("pict"),
        QStringLiteral("object"), QStringLiteral("header"), QStringLiteral("headerl"),
        QStringLiteral("headerr"), QStringLiteral("headerf"), QStringLiteral("footer"),
        QStringLiteral("footerl"), QStringLiteral("footerr"), QStringLiteral("footerf"),
        QStringLiteral("footnote"), QStringLiteral("annotation"), QStringLiteral("fldinst"),
        QStringLiteral("listtable"), QStringLiteral("listoverridetable"), QStringLiteral("revtbl"),
        QStringLiteral("rsidtbl"), QStringLiteral("generator"), QStringLiteral("themedata"),
        QStringLiteral("colorschememapping"), QStringLiteral("latentstyles"), QStringLiteral("datastore"),
        QStringLiteral("xmlnstbl"), QStringLiteral("pntxta"), QStringLiteral("pntxtb"),
        QStringLiteral("bkmkstart"), QStringLiteral("bkmkend"), QStringLiteral("xe"), QStringLiteral("tc"),
    };
    return names.contains(word);
}

// Control words that stand for one character. Looked up once per control
// word of every document read, so without building a string.
QChar namedCharacter(QStringView word) {
    struct Named {
        QStringView word;
        char16_t character;
    };
    static constexpr Named table[] = {
        {u"emdash", 0x2014},    {u"endash", 0x2013},    {u"lquote", 0x2018},
        {u"rquote", 0x2019},    {u"ldblquote", 0x201C}, {u"rdblquote", 0x201D},
        {u"bullet", 0x2022},    {u"emspace", 0x2003},   {u"enspace", 0x2002},
    };
    for (const Named &n : table)
        if (n.word == word)
            return QChar(n.character);
    return QChar();
}

bool isUnderlineOn(QStringView word) {
    return word == u"ul" || word == u"uld" || word == u"uldb" || word == u"uldash" || word == u"ulth" ||
           word == u"ulw" || word == u"ulwave";
}

int hexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Whether code page 936 bytes end on a lead byte still waiting for its trail.
bool endsOnLeadByte(const QByteArray &bytes) {
    qsizetype i = 0;
    while (i < bytes.size())
        i += (uchar(bytes[i]) >= 0x81 && uchar(bytes[i]) <= 0xFE) ? 2 : 1;
    return i > bytes.size();
}

// The code page of a font's \fcharset, for the ones that name their own;
// 0 for ANSI, default and symbol fonts, which follow the document's.
int codePageOfCharset(int charset) {
    switch (charset) {
    case 128: return 932;   // Shift-JIS
    case 129: return 949;   // Hangul
    case 134: return 936;   // GB2312
    case 136: return 950;   // Big5
    case 161: return 1253;  // Greek
    case 162: return 1254;  // Turkish
    case 163: return 1258;  // Vietnamese
    case 177: return 1255;  // Hebrew
    case 178: return 1256;  // Arabic
    case 186: return 1257;  // Baltic
    case 204: return 1251;  // Cyrillic
    case 222: return 874;   // Thai
    case 238: return 1250;  // Eastern European
    default: return 0;
    }
}

class Reader {
public:
    explicit Reader(QStringView rtf) : m_in(rtf) {}

    RtfReadResult run() {
        if (!isRichText(m_in))
            m_result.problems << QStringLiteral("not rich text: it does not begin with {\\rtf");
        while (m_pos < m_in.size())
            step();
        flushBytes();
        if (!m_stack.empty())
            m_result.problems << QStringLiteral("unbalanced braces: %1 group(s) not closed at the end")
                                     .arg(m_stack.size());
        // A last \par ends the last paragraph; it opens no empty one.
        QList<RtfParagraph> &paragraphs = m_result.document.paragraphs;
        if (!paragraphs.isEmpty() && paragraphs.last().runs.isEmpty())
            paragraphs.removeLast();
        return std::move(m_result);
    }

private:
    void step() {
        const QChar c = m_in[m_pos];
        if (c == u'{') {
            ++m_pos;
            openGroup();
        } else if (c == u'}') {
            ++m_pos;
            closeGroup();
        } else if (c == u'\\') {
            controlSequence();
        } else {
            ++m_pos;
            if (c == u'\r' || c == u'\n' || c.unicode() == 0)
                return;
            literal(c);
        }
    }

    void openGroup() {
        flushBytes();
        m_skipChars = 0;
        m_stack.push_back(m_state);
    }

    void closeGroup() {
        flushBytes();
        m_skipChars = 0;
        if (m_state.destination == Destination::FontTable)
            endFontEntry();
        if (m_stack.empty()) {
            if (!m_reportedStray)
                m_result.problems << QStringLiteral("unbalanced braces: a } without its { at offset %1")
                                         .arg(m_pos - 1);
            m_reportedStray = true;
            return;
        }
        m_state = m_stack.back();
        m_stack.pop_back();
    }

    void literal(QChar c) {
        if (consumeSkipped())
            return;
        // A trail byte that a writer left unescaped after an escaped lead byte.
        if (!m_bytes.isEmpty() && c.unicode() >= 0x40 && c.unicode() <= 0x7E &&
            isDoubleByteCodePage(bytesCodePage()) && endsOnLeadByte(m_bytes)) {
            m_bytes.append(char(c.unicode()));
            return;
        }
        flushBytes();
        switch (m_state.destination) {
        case Destination::Text:
            emitText(QStringView(&c, 1));
            break;
        case Destination::FontTable:
            if (c == u';')
                endFontEntry();
            else
                m_fontName += c;
            break;
        case Destination::ColourTable:
            if (c == u';')
                endColourEntry();
            break;
        case Destination::Skip:
            break;
        }
    }

    // Counts down the characters that stand in for the last \uN.
    bool consumeSkipped() {
        if (m_skipChars <= 0)
            return false;
        --m_skipChars;
        return true;
    }

    void controlSequence() {
        const qsizetype start = m_pos;
        ++m_pos;  // the backslash
        if (m_pos >= m_in.size()) {
            m_result.problems << QStringLiteral("a lone \\ at the end");
            return;
        }
        const QChar c = m_in[m_pos];
        if (c == u'\'') {
            ++m_pos;
            hexByte(start);
            return;
        }
        if (!c.isLetter() || c.unicode() > 0x7F) {
            ++m_pos;
            controlSymbol(c);
            return;
        }
        const qsizetype wordStart = m_pos;
        while (m_pos < m_in.size() && m_pos - wordStart < 32 && m_in[m_pos].unicode() < 0x80 &&
               m_in[m_pos].isLetter())
            ++m_pos;
        const QStringView word = m_in.mid(wordStart, m_pos - wordStart);
        bool hasParam = false;
        bool negative = false;
        qint64 param = 0;
        if (m_pos < m_in.size() && m_in[m_pos] == u'-' && m_pos + 1 < m_in.size() && m_in[m_pos + 1].isDigit()) {
            negative = true;
            ++m_pos;
        }
        int digits = 0;
        while (m_pos < m_in.size() && m_in[m_pos].unicode() >= '0' && m_in[m_pos].unicode() <= '9') {
            if (digits < 10)
                param = param * 10 + (m_in[m_pos].unicode() - '0');
            ++digits;
            ++m_pos;
            hasParam = true;
        }
        if (m_pos < m_in.size() && m_in[m_pos] == u' ')
            ++m_pos;  // the delimiter belongs to the word
        controlWord(word, hasParam, int(negative ? -param : param));
    }

    void hexByte(qsizetype start) {
        int value = 0;
        int digits = 0;
        while (digits < 2 && m_pos < m_in.size() && hexValue(m_in[m_pos]) >= 0) {
            value = value * 16 + hexValue(m_in[m_pos]);
            ++digits;
            ++m_pos;
        }
        if (digits < 2) {
            m_result.problems << QStringLiteral("a \\' without two hexadecimal digits at offset %1").arg(start);
            return;
        }
        if (consumeSkipped())
            return;
        if (m_state.destination == Destination::Text || m_state.destination == Destination::FontTable)
            m_bytes.append(char(value));
    }

    void controlSymbol(QChar c) {
        if (c == u'*') {
            flushBytes();
            m_state.destination = Destination::Skip;
            return;
        }
        if (consumeSkipped())
            return;
        switch (c.unicode()) {
        case '\\':
        case '{':
        case '}':
            literalText(c);
            break;
        case '~':
            literalText(QChar(0x00A0));
            break;
        case '_':
            literalText(QChar(0x2011));
            break;
        case '\r':
        case '\n':
            paragraph();
            break;
        case '\t':
            literalText(QChar(u'\t'));
            break;
        default:  // \- (optional hyphen), \: and \| carry no text
            break;
        }
    }

    // A character that is text even where a literal would be syntax.
    void literalText(QChar c) {
        flushBytes();
        if (m_state.destination == Destination::Text)
            emitText(QStringView(&c, 1));
        else if (m_state.destination == Destination::FontTable)
            m_fontName += c;
    }

    void controlWord(QStringView word, bool hasParam, int param) {
        // Words that stand for text count as the stand-ins of a \uN.
        const QChar named = namedCharacter(word);
        const bool isText = word == u"par" || word == u"line" || word == u"tab" || word == u"cell" ||
                            word == u"nestcell" || !named.isNull();
        if (isText && consumeSkipped())
            return;
        flushBytes();
        const bool on = !hasParam || param != 0;
        GroupState &s = m_state;
        if (word == u"u") {
            unicode(param);
        } else if (word == u"uc") {
            s.unicodeSkip = qMax(0, param);
        } else if (word == u"par") {
            // Inside a table a paragraph that a cell's end follows at once
            // is the cell's own end, no break of the text.
            if (m_inTable && s.destination == Destination::Text)
                m_pendingParagraph = true;
            else
                paragraph();
        } else if (word == u"cell" || word == u"nestcell") {
            if (s.destination == Destination::Text) {
                m_pendingParagraph = false;
                ++m_pendingCells;
            }
        } else if (word == u"row" || word == u"nestrow") {
            if (s.destination == Destination::Text) {
                m_pendingCells = 0;
                m_pendingParagraph = true;
                m_inTable = false;
            }
        } else if (word == u"intbl") {
            m_inTable = true;
        } else if (word == u"pard") {
            m_inTable = false;
        } else if (word == u"ansicpg") {
            if (param > 0)
                m_codePage = param;
        } else if (word == u"line") {
            literalText(QChar(kLineBreak));
        } else if (word == u"tab") {
            literalText(QChar(u'\t'));
        } else if (!named.isNull()) {
            literalText(named);
        } else if (word == u"fonttbl") {
            s.destination = Destination::FontTable;
        } else if (word == u"colortbl") {
            s.destination = Destination::ColourTable;
        } else if (word == u"bin") {
            m_pos = qMin(m_in.size(), m_pos + qMax(0, param));
        } else if (isSkippedDestination(word)) {
            s.destination = Destination::Skip;
        } else if (s.destination == Destination::FontTable) {
            if (word == u"f")
                startFontEntry(param);
            else if (word == u"fcharset" && m_fontId >= 0)
                m_fontCodePages.insert(m_fontId, codePageOfCharset(param));
        } else if (s.destination == Destination::ColourTable) {
            colourComponent(word, param);
        } else if (word == u"deff") {
            m_defaultFont = param;
        } else if (word == u"f") {
            s.font = param;
        } else if (word == u"fs") {
            s.halfPoints = param > 0 ? qMin(param, kMaxHalfPoints) : 24;
        } else if (word == u"cf") {
            s.colour = param;
        } else if (word == u"b") {
            s.bold = on;
        } else if (word == u"i") {
            s.italic = on;
        } else if (isUnderlineOn(word)) {
            s.underline = on;
        } else if (word == u"ulnone") {
            s.underline = false;
        } else if (word == u"plain") {
            s.font = -1;
            s.halfPoints = 24;
            s.colour = -1;
            s.bold = s.italic = s.underline = false;
        }
        // Every other word (\pard, \lang, \viewkind, ...) changes nothing here.
    }

    void unicode(int param) {
        const char16_t unit = char16_t(param < 0 ? param + 65536 : param);
        literalText(QChar(unit));
        m_skipChars = m_state.unicodeSkip;
    }

    void paragraph() {
        flushBytes();
        if (m_state.destination != Destination::Text)
            return;
        flushTableBreaks();
        newParagraph();
    }

    // The breaks a table left waiting for the text after them: a row's (or
    // a cell paragraph's) end as a paragraph break, each cell's end as a tab.
    // Breaks with no text after them (the last cell of a row, the end of the
    // last row) are never written.
    void flushTableBreaks() {
        if (m_pendingParagraph) {
            m_pendingParagraph = false;
            newParagraph();
        }
        const int cells = m_pendingCells;
        m_pendingCells = 0;
        for (int i = 0; i < cells; ++i)
            appendText(u"\t");
    }

    void newParagraph() {
        if (m_result.document.paragraphs.isEmpty())
            m_result.document.newParagraph();
        m_result.document.newParagraph();
    }

    // Control characters other than the tab carry no text in RTF (the
    // writer leaves them out too); kept, they would reach a buyer's window.
    // Most text comes a character at a time, so only text that holds such a
    // character is copied to drop it.
    void emitText(QStringView text) {
        const auto isControl = [](QChar c) { return (c.unicode() < 0x20 && c != u'\t') || c.unicode() == 0x7F; };
        if (std::any_of(text.begin(), text.end(), isControl)) {
            QString kept = text.toString();
            kept.removeIf(isControl);
            appendText(kept);
        } else {
            appendText(text);
        }
    }

    void appendText(QStringView text) {
        if (text.isEmpty())
            return;
        if (m_pendingParagraph || m_pendingCells > 0)
            flushTableBreaks();
        if (m_result.document.paragraphs.isEmpty())
            m_result.document.newParagraph();
        m_result.document.append(text, currentFormat());
    }

    RtfCharFormat currentFormat() const {
        RtfCharFormat f;
        const int font = m_state.font >= 0 ? m_state.font : m_defaultFont;
        f.font = m_fonts.value(font);
        f.halfPoints = m_state.halfPoints;
        if (m_state.colour >= 0 && m_state.colour < m_colours.size())
            f.colour = m_colours[m_state.colour];
        f.bold = m_state.bold;
        f.italic = m_state.italic;
        f.underline = m_state.underline;
        return f;
    }

    // Decodes the \'hh bytes gathered so far; a lead byte without its trail
    // byte is dropped.
    void flushBytes() {
        if (m_bytes.isEmpty())
            return;
        const QString text = fromCodePage(bytesCodePage(), m_bytes);
        m_bytes.clear();
        if (m_state.destination == Destination::Text)
            emitText(text);
        else if (m_state.destination == Destination::FontTable)
            m_fontName += text;
    }

    // The code page of \'hh bytes here: the font's own when its charset
    // names one, else the document's (\ansicpg; 936 when it names none).
    int bytesCodePage() const {
        if (m_state.destination == Destination::Text) {
            const int font = m_state.font >= 0 ? m_state.font : m_defaultFont;
            if (const int own = m_fontCodePages.value(font, 0))
                return own;
        }
        return m_codePage;
    }

    void startFontEntry(int id) {
        endFontEntry();
        m_fontId = id;
    }

    void endFontEntry() {
        flushBytes();
        if (m_fontId >= 0 && !m_fontName.trimmed().isEmpty())
            m_fonts.insert(m_fontId, m_fontName.trimmed());
        m_fontId = -1;
        m_fontName.clear();
    }

    void colourComponent(QStringView word, int value) {
        const quint32 v = quint32(qBound(0, value, 255));
        if (word == u"red")
            m_colour = (m_colour & 0x00FFFF) | (v << 16);
        else if (word == u"green")
            m_colour = (m_colour & 0xFF00FF) | (v << 8);
        else if (word == u"blue")
            m_colour = (m_colour & 0xFFFF00) | v;
        else
            return;
        m_colourGiven = true;
    }

    void endColourEntry() {
        m_colours.append(m_colourGiven ? std::optional<quint32>(m_colour) : std::nullopt);
        m_colour = 0;
        m_colourGiven = false;
    }

    QStringView m_in;
    qsizetype m_pos = 0;
    RtfReadResult m_result;
    GroupState m_state;
    std::vector<GroupState> m_stack;
    QByteArray m_bytes;  // \'hh bytes not yet decoded
    int m_skipChars = 0;
    bool m_reportedStray = false;

    int m_codePage = 936;
    bool m_inTable = false;           // a paragraph of a table (\intbl) is open
    bool m_pendingParagraph = false;  // see flushTableBreaks
    int m_pendingCells = 0;

    int m_defaultFont = 0;
    QHash<int, QString> m_fonts;
    QHash<int, int> m_fontCodePages;  // font id -> code page of its charset
    int m_fontId = -1;
    QString m_fontName;
    QList<std::optional<quint32>> m_colours;
    quint32 m_colour = 0;
    bool m_colourGiven = false;
};

} // namespace

RtfReadResult readRtf(QStringView rtf) {
    return Reader(rtf).run();
}

QString rtfPlainText(QStringView rtf, QStringView separator) {
    return readRtf(rtf).document.plainText(separator);
}

} // namespace sabeli
