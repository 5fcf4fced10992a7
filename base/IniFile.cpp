#include "base/IniFile.h"

#include "base/CodePage.h"

#include <QFile>
#include <QList>
#include <QSaveFile>

namespace sabeli {
namespace {

struct Line {
    QByteArray raw;  // the bytes of the line, ending included
    QString text;    // decoded, without the line ending
};

QList<Line> splitLines(const QByteArray &data) {
    QList<Line> lines;
    qsizetype start = 0;
    while (start < data.size()) {
        qsizetype nl = data.indexOf('\n', start);
        qsizetype end = nl < 0 ? data.size() : nl + 1;
        Line line;
        line.raw = data.mid(start, end - start);
        QByteArray body = line.raw;
        while (body.endsWith('\n') || body.endsWith('\r'))
            body.chop(1);
        line.text = fromAnsi(body);
        lines.append(line);
        start = end;
    }
    return lines;
}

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

// The whole file in one read: settings files are small and read often, so
// QFile's read buffer would only add a copy.
bool readWhole(const QString &path, QByteArray &content) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    content = file.readAll();
    return true;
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
    // One decode for the whole file rather than one per line: code page 936
    // never uses '\r' or '\n' inside a character, and a lead byte cut off by
    // a line end is dropped alone, so the decoded text holds the same lines.
    const QString text = fromAnsi(content);
    const QString wanted = encodeKey(key);
    bool inSection = false;
    for (QStringView line : QStringView(text).tokenize(QLatin1Char('\n'))) {
        while (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        QStringView name, k, v;
        if (sectionOf(line, name)) {
            inSection = sameName(name, section);
            continue;
        }
        if (inSection && keyOf(line, k, v) && sameName(k, wanted))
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

    QList<Line> lines = splitLines(original);
    qsizetype sectionLine = -1;  // header of the wanted section
    qsizetype lastInSection = -1;  // last key line of it
    qsizetype keyLine = -1;
    bool inSection = false;
    for (qsizetype i = 0; i < lines.size() && keyLine < 0; ++i) {
        QStringView name, k, v;
        if (sectionOf(lines[i].text, name)) {
            if (inSection)
                break;
            inSection = sameName(name, section);
            if (inSection)
                sectionLine = lastInSection = i;
            continue;
        }
        if (!inSection)
            continue;
        if (keyOf(lines[i].text, k, v)) {
            lastInSection = i;
            if (sameName(k, storedKey))
                keyLine = i;
        }
    }

    QByteArray out;
    auto terminated = [](QByteArray raw) {
        if (!raw.endsWith('\n'))
            raw += "\r\n";
        return raw;
    };
    if (keyLine >= 0) {
        for (qsizetype i = 0; i < lines.size(); ++i)
            out += i == keyLine ? newLine : lines[i].raw;
    } else if (sectionLine >= 0) {
        for (qsizetype i = 0; i < lines.size(); ++i) {
            out += i == lastInSection ? terminated(lines[i].raw) : lines[i].raw;
            if (i == lastInSection)
                out += newLine;
        }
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
