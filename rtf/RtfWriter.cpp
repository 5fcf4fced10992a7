#include "base/CodePage.h"
#include "rtf/RtfCodec.h"

namespace sabeli {
namespace {

QString fontName(const RtfCharFormat &f) {
    return f.font.isEmpty() ? kDefaultFace.toString() : f.font;
}

// Appends text as ASCII: RTF's special characters escaped, everything
// outside ASCII as \uN followed by its code page 936 bytes (\'hh) for the
// readers that know no \uN, or by "?" when the code page cannot hold it.
// `unicodeSkip` is the \ucN in force in the group written to: it is changed
// (\uc1, \uc2) only where a character's stand-in has another length.
class TextEscaper {
public:
    TextEscaper(QString &out, int &unicodeSkip) : m_out(out), m_unicodeSkip(&unicodeSkip) {}
    // Font names: as code page 936 bytes alone, which every reader of a
    // \fcharset134 font table takes.
    explicit TextEscaper(QString &out) : m_out(out) {}

    void append(QStringView text) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            const char16_t u = c.unicode();
            if (u == '\\' || u == '{' || u == '}') {
                put(QLatin1Char('\\'));
                put(c);
            } else if (u == '!' && m_lastWasSlash) {
                // The stored form turns every backslash-apostrophe into "/!"
                // and back: a literal "/!" must not read back as an escape.
                putByte('!');
            } else if (u == '\t') {
                put(QStringLiteral("\\tab "));
            } else if (u == kLineBreak) {
                put(QStringLiteral("\\line "));
            } else if (u >= 0x20 && u < 0x7F) {
                put(c);
            } else if (u < 0x20 || u == 0x7F) {
                continue;  // control characters carry no text
            } else {
                nonAscii(text, i);
            }
        }
    }

private:
    void nonAscii(QStringView text, qsizetype &i) {
        const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const QStringView one = text.mid(i, pair ? 2 : 1);
        QByteArray bytes;
        if (!text[i].isSurrogate() && toAnsiStrict(one.toString(), bytes) && !bytes.isEmpty()) {
            if (m_unicodeSkip) {
                setUnicodeSkip(int(bytes.size()));
                putUnicode(qint16(text[i].unicode()));
            }
            for (char b : bytes)
                putByte(uchar(b));
        } else {
            setUnicodeSkip(1);
            for (QChar unit : one) {
                putUnicode(qint16(unit.unicode()));
                put(QLatin1Char('?'));
            }
        }
        if (pair)
            ++i;
    }

    void setUnicodeSkip(int count) {
        if (!m_unicodeSkip || count == *m_unicodeSkip)
            return;
        *m_unicodeSkip = count;
        put(u"\\uc");
        put(QString::number(count));
        put(QLatin1Char(' '));
    }

    void putByte(uchar b) {
        static constexpr char16_t kHex[] = u"0123456789abcdef";
        const char16_t escape[] = {u'\\', u'\'', kHex[b >> 4], kHex[b & 0xF]};
        put(QStringView(escape, 4));
    }
    // \uN with N as a signed 16-bit number, as RTF readers expect.
    void putUnicode(qint16 unit) {
        put(u"\\u");
        put(QString::number(unit));
    }
    void put(QStringView s) {
        m_out += s;
        m_lastWasSlash = s.endsWith(u'/');
    }
    void put(QChar c) {
        m_out += c;
        m_lastWasSlash = c == u'/';
    }

    QString &m_out;
    int *m_unicodeSkip = nullptr;  // none: no \uN before code page bytes
    bool m_lastWasSlash = false;
};

QString colourEntry(quint32 rgb) {
    return QStringLiteral("\\red%1\\green%2\\blue%3;").arg((rgb >> 16) & 0xFF).arg((rgb >> 8) & 0xFF).arg(rgb & 0xFF);
}

} // namespace

QString writeRtf(const RtfDocument &document) {
    QStringList fonts;
    QList<quint32> colours;
    for (const RtfParagraph &p : document.paragraphs)
        for (const RtfRun &run : p.runs) {
            if (!fonts.contains(fontName(run.format)))
                fonts << fontName(run.format);
            if (run.format.colour && !colours.contains(*run.format.colour))
                colours << *run.format.colour;
        }
    if (fonts.isEmpty())
        fonts << kDefaultFace.toString();

    QString out = QStringLiteral("{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052{\\fonttbl");
    for (qsizetype i = 0; i < fonts.size(); ++i) {
        out += QStringLiteral("{\\f%1\\fnil\\fcharset134 ").arg(i);
        TextEscaper(out).append(fonts[i]);
        out += QStringLiteral(";}");
    }
    out += QStringLiteral("}\r\n{\\colortbl ;");
    for (quint32 c : colours)
        out += colourEntry(c);
    out += QStringLiteral("}\r\n\\viewkind4\\uc1\\pard\\lang2052");

    // The format in force, compared with each run's so that only changes
    // are written; nothing is in force before the first run.
    std::optional<RtfCharFormat> current;
    int unicodeSkip = 1;  // the header's \uc1
    for (const RtfParagraph &p : document.paragraphs) {
        for (const RtfRun &run : p.runs) {
            const RtfCharFormat &f = run.format;
            QString words;
            auto changed = [&](auto member) { return !current || (*current).*member != f.*member; };
            if (!current || fontName(*current) != fontName(f))
                words += QStringLiteral("\\f%1").arg(fonts.indexOf(fontName(f)));
            if (changed(&RtfCharFormat::halfPoints))
                words += QStringLiteral("\\fs%1").arg(f.halfPoints);
            if (changed(&RtfCharFormat::colour))
                words += QStringLiteral("\\cf%1").arg(f.colour ? colours.indexOf(*f.colour) + 1 : 0);
            if (changed(&RtfCharFormat::bold))
                words += f.bold ? QStringLiteral("\\b") : QStringLiteral("\\b0");
            if (changed(&RtfCharFormat::italic))
                words += f.italic ? QStringLiteral("\\i") : QStringLiteral("\\i0");
            if (changed(&RtfCharFormat::underline))
                words += f.underline ? QStringLiteral("\\ul") : QStringLiteral("\\ulnone");
            if (!words.isEmpty())
                out += words + QLatin1Char(' ');
            current = f;
            TextEscaper(out, unicodeSkip).append(run.text);
        }
        out += QStringLiteral("\\par\r\n");
    }
    out += QStringLiteral("}\r\n");
    return out;
}

} // namespace sabeli
