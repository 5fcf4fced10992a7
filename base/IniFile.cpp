#include "base/IniFile.h"

#include <algorithm>

#include "base/CodePage.h"

#include <QFile>
#include <QSaveFile>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace sabeli {
namespace {

// Where the line end starting at `at` ends: CR LF, LF and CR alone are each
// one line end.
template <typename Text, typename Char>
qsizetype lineEndAfter(const Text &text, qsizetype at, Char cr) {
    return text[at] == cr && at + 1 < text.size() && text[at + 1] == Char('\n') ? at + 2 : at + 1;
}

template <typename Text, typename Char>
qsizetype nextLineEnd(const Text &text, qsizetype from, Char cr) {
    for (qsizetype i = from; i < text.size(); ++i)
        if (text[i] == cr || text[i] == Char('\n'))
            return i;
    return -1;
}

// A settings file as read: its bytes, how they are written, and their text.
struct IniContent {
    QByteArray bytes;
    IniFile::Format format;
    qsizetype textStart = 0;  // after the byte-order mark

    void decode() {
        format.exists = true;
        format.byteOrderMark = bytes.startsWith(kUtf8Bom);
        textStart = format.byteOrderMark ? 3 : 0;
        format.encoding = format.byteOrderMark ? TextEncoding::Utf8 : detectEncoding(bytes.mid(textStart));
        const qsizetype end = nextLineEnd(bytes, 0, '\r');
        if (end >= 0)
            format.lineEnd = bytes.mid(end, 2) == "\r\n" ? QByteArray("\r\n") : bytes.mid(end, 1);
    }

    QByteArray encode(const QString &line) const {
        return format.encoding == TextEncoding::Utf8 ? line.toUtf8() : toAnsi(line);
    }
    QString decodeLine(const QByteArray &line) const {
        QString text;
        if (format.encoding == TextEncoding::Utf8)
            decodeUtf8(line, text);
        else
            text = fromAnsi(line);
        return text;
    }
};

// The lines of a file, each as its bytes (line end included) and its decoded
// text (line end removed). Each line is decoded apart: a broken lead byte
// before a line end would otherwise take the line end into its character,
// and the text would hold other lines than the bytes.
class LineWalk {
public:
    explicit LineWalk(const IniContent &content)
        : m_content(content), m_bytes(content.bytes), m_byteEnd(content.textStart) {}

    bool next() {
        if (m_byteEnd >= m_bytes.size())
            return false;
        m_byteStart = m_byteEnd;
        const qsizetype end = nextLineEnd(m_bytes, m_byteStart, '\r');
        const qsizetype textEnd = end < 0 ? m_bytes.size() : end;
        m_byteEnd = end < 0 ? m_bytes.size() : lineEndAfter(m_bytes, end, '\r');
        m_text = m_content.decodeLine(m_bytes.mid(m_byteStart, textEnd - m_byteStart));
        m_line = m_text;
        return true;
    }

    QStringView text() const { return m_line; }
    qsizetype byteStart() const { return m_byteStart; }  // where the line's bytes start
    qsizetype byteEnd() const { return m_byteEnd; }      // just after its line end

private:
    const IniContent &m_content;
    const QByteArray &m_bytes;
    QString m_text;
    QStringView m_line;
    qsizetype m_byteStart = 0;
    qsizetype m_byteEnd = 0;
};

// The section name when the line is a section header.
bool sectionOf(QStringView text, QStringView &name) {
    const QStringView t = text.trimmed();
    if (!t.startsWith(QLatin1Char('[')))
        return false;
    const qsizetype close = t.indexOf(QLatin1Char(']'));
    if (close < 0)
        return false;
    name = t.mid(1, close - 1).trimmed();
    return true;
}

// The key and value when the line is a key line.
bool keyOf(QStringView text, QStringView &key, QStringView &value) {
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    if (eq < 0)
        return false;
    key = text.left(eq).trimmed();
    value = text.mid(eq + 1).trimmed();
    return true;
}

bool sameName(QStringView a, QStringView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QStringView unquote(QStringView value) {
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

// The whole file. Settings files are small and read often, so this reads
// with plain system calls: QFile's engine checks the file more than once
// before a read, which costs more than the read itself.
bool readWhole(const QString &path, QByteArray &content) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    content.clear();
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            content.append(buffer, n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            ::close(fd);
            return n == 0;
        }
    }
}

bool endsWithLineEnd(const QByteArray &bytes) {
    return bytes.endsWith('\n') || bytes.endsWith('\r');
}

bool readContent(const QString &path, IniContent &content) {
    if (!readWhole(path, content.bytes))
        return false;
    content.decode();
    return true;
}

} // namespace

QString IniFile::Format::describe() const {
    QString text = encoding == TextEncoding::Utf8 ? QStringLiteral("UTF-8") : QStringLiteral("code page 936");
    if (byteOrderMark)
        text += QStringLiteral(" (byte-order mark)");
    const QString end = lineEnd == "\r\n" ? QStringLiteral("CR LF") : lineEnd == "\r" ? QStringLiteral("CR") : QStringLiteral("LF");
    text += QStringLiteral(", ") + end;
    if (!exists)
        text += QStringLiteral(" (no file yet)");
    return text;
}

IniFile::Format IniFile::format() const {
    IniContent content;
    return readContent(m_path, content) ? content.format : Format();
}

QString IniFile::encodeKey(const QString &key) {
    QString out;
    out.reserve(key.size());
    for (qsizetype i = 0; i < key.size(); ++i) {
        const QChar c = key.at(i);
        const bool edgeBlank = c.isSpace() && (i == 0 || i == key.size() - 1);
        const bool special = c == QLatin1Char('=') || c == QLatin1Char('[') || c == QLatin1Char(']')
                             || c == QLatin1Char('%') || c == QLatin1Char('\r')
                             || c == QLatin1Char('\n') || (i == 0 && c == QLatin1Char(';'));
        if ((special || edgeBlank) && c.unicode() < 0x80)
            out += QStringLiteral("%%1").arg(int(c.unicode()), 2, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out;
}

QString IniFile::read(const QString &section, const QString &key) const {
    IniContent content;
    if (!readContent(m_path, content))
        return QString();
    const QString wanted = encodeKey(key);
    bool inSection = false;
    for (LineWalk line(content); line.next();) {
        QStringView name, k, v;
        if (sectionOf(line.text(), name)) {
            inSection = sameName(name, section);
            continue;
        }
        if (inSection && keyOf(line.text(), k, v) && sameName(k, wanted))
            return unquote(v).left(kBufferChars - 1).toString();
    }
    return QString();
}

bool IniFile::write(const QString &section, const QString &key, const QString &value) const {
    if (section.trimmed().isEmpty() || section.contains(QLatin1Char(']')) ||
        std::any_of(section.begin(), section.end(), [](QChar c) { return c.unicode() < 0x20; }))
        return false;
    IniContent content;
    if (QFile::exists(m_path) && !readContent(m_path, content))
        return false;
    const QByteArray &original = content.bytes;
    const QByteArray &lineEnd = content.format.lineEnd;
    QString flat = value;
    flat.replace(QLatin1String("\r\n"), QLatin1String("\\n"));
    flat.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    flat.replace(QLatin1Char('\r'), QLatin1String("\\n"));
    const QString storedKey = encodeKey(key);
    const QByteArray keyLine = content.encode(storedKey + QLatin1Char('=') + flat);
    // The new line with the file's line end, unless that is a lone CR and a
    // line feed follows: the two would read as one line end, and the line
    // after it would be lost.
    const auto newLineBefore = [&](qsizetype next) {
        const bool feedFollows = next < original.size() && original[next] == '\n';
        return keyLine + (lineEnd == "\r" && feedFollows ? QByteArray("\r\n") : lineEnd);
    };

    // Byte ranges of the lines that matter: the wanted key's line, or the
    // last key line of the wanted section (its header when it has none).
    qsizetype keyStart = -1, keyEnd = -1;
    qsizetype lastEnd = -1;
    bool inSection = false;
    for (LineWalk line(content); keyStart < 0 && line.next();) {
        QStringView name, k, v;
        if (sectionOf(line.text(), name)) {
            if (inSection)
                break;
            inSection = sameName(name, section);
            if (inSection)
                lastEnd = line.byteEnd();
            continue;
        }
        if (!inSection)
            continue;
        if (keyOf(line.text(), k, v)) {
            lastEnd = line.byteEnd();
            if (sameName(k, storedKey)) {
                keyStart = line.byteStart();
                keyEnd = line.byteEnd();
            }
        }
    }

    QByteArray out;
    if (keyStart >= 0) {
        out = original.left(keyStart) + newLineBefore(keyEnd) + original.mid(keyEnd);
    } else if (lastEnd >= 0) {
        out = original.left(lastEnd);
        if (!endsWithLineEnd(out))
            out += lineEnd;
        out += newLineBefore(lastEnd) + original.mid(lastEnd);
    } else {
        out = original;
        if (!out.isEmpty() && !endsWithLineEnd(out))
            out += lineEnd;
        out += content.encode(QLatin1Char('[') + section + QLatin1Char(']')) + lineEnd + newLineBefore(original.size());
    }

    // The value is already there: leave the file and its time alone.
    if (out == original)
        return true;
    // Code page 936 bytes can happen to be valid UTF-8 as well: a file that
    // would then read as UTF-8 is written in UTF-8 with a byte-order mark,
    // which reads back as written.
    if (content.format.encoding == TextEncoding::CodePage936 && detectEncoding(out) == TextEncoding::Utf8)
        out = QByteArray(kUtf8Bom) + fromAnsi(out).toUtf8();
    // And a UTF-8 file whose broken bytes were at its end, where a cut
    // character is forgiven, would read as code page 936 once lines follow
    // them: the byte-order mark keeps it UTF-8.
    else if (content.format.encoding == TextEncoding::Utf8 && !content.format.byteOrderMark &&
             detectEncoding(out) != TextEncoding::Utf8)
        out = QByteArray(kUtf8Bom) + out;
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(out);
    return file.commit();
}

} // namespace sabeli
