#include "base/IniFile.h"

#include "base/CodePage.h"

#include <QFile>
#include <QSaveFile>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace sabeli {
namespace {

// The lines of a file, each as its bytes (line end included) and its decoded
// text (line end removed). One decode serves the whole file: code page 936
// never uses '\r' or '\n' inside a character, and a lead byte cut off by a
// line end is dropped alone, so the decoded text holds the same lines as the
// bytes.
class LineWalk {
public:
    explicit LineWalk(const QByteArray &bytes) : m_bytes(bytes), m_text(fromAnsi(bytes)) {}

    bool next() {
        if (m_byteEnd >= m_bytes.size())
            return false;
        m_byteStart = m_byteEnd;
        const qsizetype nl = m_bytes.indexOf('\n', m_byteStart);
        m_byteEnd = nl < 0 ? m_bytes.size() : nl + 1;
        const qsizetype textEnd = m_text.indexOf(QLatin1Char('\n'), m_textNext);
        m_line = QStringView(m_text).sliced(m_textNext, (textEnd < 0 ? m_text.size() : textEnd) - m_textNext);
        m_textNext = textEnd < 0 ? m_text.size() : textEnd + 1;
        while (m_line.endsWith(QLatin1Char('\r')))
            m_line.chop(1);
        return true;
    }

    QStringView text() const { return m_line; }
    qsizetype byteStart() const { return m_byteStart; }  // where the line's bytes start
    qsizetype byteEnd() const { return m_byteEnd; }      // just after its line end

private:
    const QByteArray &m_bytes;
    const QString m_text;
    QStringView m_line;
    qsizetype m_byteStart = 0;
    qsizetype m_byteEnd = 0;
    qsizetype m_textNext = 0;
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

} // namespace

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
    QByteArray content;
    if (!readWhole(m_path, content))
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
    QByteArray original;
    if (QFile::exists(m_path) && !readWhole(m_path, original))
        return false;
    QString flat = value;
    flat.replace(QLatin1String("\r\n"), QLatin1String("\\n"));
    flat.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    flat.replace(QLatin1Char('\r'), QLatin1String("\\n"));
    const QString storedKey = encodeKey(key);
    const QByteArray newLine = toAnsi(storedKey + QLatin1Char('=') + flat) + "\r\n";

    // Byte ranges of the lines that matter: the wanted key's line, or the
    // last key line of the wanted section (its header when it has none).
    qsizetype keyStart = -1, keyEnd = -1;
    qsizetype lastEnd = -1;
    bool inSection = false;
    for (LineWalk line(original); keyStart < 0 && line.next();) {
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
        out = original.left(keyStart) + newLine + original.mid(keyEnd);
    } else if (lastEnd >= 0) {
        out = original.left(lastEnd);
        if (!out.endsWith('\n'))
            out += "\r\n";
        out += newLine + original.mid(lastEnd);
    } else {
        out = original;
        if (!out.isEmpty() && !out.endsWith('\n'))
            out += "\r\n";
        out += toAnsi(QLatin1Char('[') + section + QLatin1Char(']')) + "\r\n" + newLine;
    }

    // The value is already there: leave the file and its time alone.
    if (out == original)
        return true;
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(out);
    return file.commit();
}

} // namespace sabeli
