#include "kb/ExchangeText.h"

#include "base/CodePage.h"

#include <algorithm>


namespace sabeli {

namespace {

constexpr QChar kBackslash = QLatin1Char('\\');
constexpr QChar kHash = QLatin1Char('#');
const QString kEscapedCrLf = QStringLiteral("\\r\\n");
const QString kEscapedLf = QStringLiteral("\\x0A");
const QString kEscapedCr = QStringLiteral("\\x0D");
// What may follow the backslash of an escape, "#" aside.
const QString kAfterCrLf = QStringLiteral("r\\n");
const QString kAfterLf = QStringLiteral("x0A");
const QString kAfterCr = QStringLiteral("x0D");

constexpr qint64 kChunkBytes = 64 * 1024;

qsizetype backslashRun(const QString &s, qsizetype from) {
    qsizetype k = 0;
    while (from + k < s.size() && s[from + k] == kBackslash)
        ++k;
    return k;
}

// The escape that a backslash run ending before `at` would start, as the
// characters it stands for; empty when none starts there. `length` gets how
// many characters after the run it spans.
QString escapedAt(const QString &s, qsizetype at, qsizetype &length) {
    const QStringView rest = QStringView(s).mid(at);
    if (rest.startsWith(kHash)) {
        length = 1;
        return QStringLiteral("#");
    }
    if (rest.startsWith(kAfterCrLf)) {
        length = kAfterCrLf.size();
        return QStringLiteral("\r\n");
    }
    if (rest.startsWith(kAfterLf)) {
        length = kAfterLf.size();
        return QStringLiteral("\n");
    }
    if (rest.startsWith(kAfterCr)) {
        length = kAfterCr.size();
        return QStringLiteral("\r");
    }
    length = 0;
    return QString();
}

// Whether the source text at `at` will be written as something a backslash
// run in front of it would escape.
bool escapableAt(const QString &field, qsizetype at, bool beforeSeparator) {
    if (at >= field.size())
        return beforeSeparator;  // the separator's "#"
    const QChar c = field[at];
    if (c == kHash || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
        return true;
    qsizetype length = 0;
    return !escapedAt(field, at, length).isEmpty();
}

bool validUtf8(const QByteArray &bytes, QString &text) {
    return decodeUtf8(bytes, text);
}

} // namespace

QString encodeField(const QString &field, bool beforeSeparator) {
    QString out;
    out.reserve(field.size() + 8);
    const qsizetype n = field.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = field[i];
        if (c == kBackslash) {
            // Doubled only where the reader would take it for an escape.
            const qsizetype k = backslashRun(field, i);
            out += QString(escapableAt(field, i + k, beforeSeparator) ? 2 * k : k, kBackslash);
            i += k;
        } else if (c == kHash) {
            // No "##" may appear, and no "#" may meet the separator.
            const bool pairs = (i + 1 < n && field[i + 1] == kHash) || (i + 1 == n && beforeSeparator);
            if (pairs)
                out += kBackslash;
            out += kHash;
            ++i;
        } else if (c == QLatin1Char('\r')) {
            const bool pair = i + 1 < n && field[i + 1] == QLatin1Char('\n');
            out += pair ? kEscapedCrLf : kEscapedCr;
            i += pair ? 2 : 1;
        } else if (c == QLatin1Char('\n')) {
            out += kEscapedLf;
            ++i;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

QString decodeField(const QString &written, bool beforeSeparator) {
    if (!written.contains(kBackslash))
        return written;
    QString out;
    out.reserve(written.size());
    const qsizetype n = written.size();
    for (qsizetype i = 0; i < n;) {
        if (written[i] != kBackslash) {
            out += written[i++];
            continue;
        }
        const qsizetype k = backslashRun(written, i);
        qsizetype length = 0;
        const QString escaped = escapedAt(written, i + k, length);
        if (i + k == n && beforeSeparator) {
            // Doubled in front of the separator.
            out += QString(k / 2, kBackslash);
            break;
        }
        if (escaped.isEmpty()) {
            out += QString(k, kBackslash);
            i += k;
            continue;
        }
        out += QString(k / 2, kBackslash);
        i += k;
        if (k % 2 == 1) {
            out += escaped;
            i += length;
        }
        // With an even run the next character is read as itself.
    }
    return out;
}

bool splitFields(const QString &line, int count, QStringList &fields) {
    fields.clear();
    const qsizetype n = line.size();
    qsizetype from = 0;
    qsizetype p = 0;
    while (p + 1 < n && fields.size() < count - 1) {
        if (line[p] == kBackslash) {
            const qsizetype k = backslashRun(line, p);
            p += k;
            if (k % 2 == 1 && p < n && line[p] == kHash)
                ++p;  // an escaped "#"
            continue;
        }
        if (line[p] == kHash && line[p + 1] == kHash) {
            fields.append(decodeField(line.mid(from, p - from), true));
            p += 2;
            from = p;
            continue;
        }
        ++p;
    }
    if (fields.size() < count - 1)
        return false;
    fields.append(decodeField(line.mid(from)));
    return true;
}

// ---- Reading ---------------------------------------------------------------------

namespace {

// What the lines of a whole file say of its character set: the first line
// that only UTF-8 explains and the first that only code page 936 explains.
// Lines of ASCII, or of bytes that read as either, say nothing.
struct EncodingEvidence {
    qint64 utf8Line = 0;
    qint64 ansiLine = 0;

    void judge(const QByteArray &line, qint64 number) {
        if (std::all_of(line.begin(), line.end(), [](char c) { return uchar(c) < 0x80; }))
            return;
        QString text;
        if (!validUtf8(line, text)) {
            if (ansiLine == 0)
                ansiLine = number;
            return;
        }
        if (utf8Line == 0 && detectEncoding(line) == TextEncoding::Utf8)
            utf8Line = number;
    }
    // The set the evidence gives, or false with the reason when it gives both.
    bool decide(bool byteOrderMark, const QString &name, TextEncoding &encoding, QString &error) const {
        if (ansiLine > 0 && (utf8Line > 0 || byteOrderMark)) {
            const QString utf8Where =
                utf8Line > 0 ? QStringLiteral("第 %1 行").arg(utf8Line) : QStringLiteral("开头的字节顺序标记");
            error = QStringLiteral("文件 %1 混用了两种编码：%2是 UTF-8，第 %3 行是代码页 936（GBK），没有导入。"
                                   "请把整个文件另存为同一种编码后再导入")
                        .arg(name, utf8Where)
                        .arg(ansiLine);
            return false;
        }
        if (byteOrderMark)
            encoding = TextEncoding::Utf8;
        else
            encoding = utf8Line > 0 ? TextEncoding::Utf8 : TextEncoding::CodePage936;
        return true;
    }
};

// Reads the whole file once, a piece at a time, and judges every line, so
// that a file whose first part is ASCII is still read in the set its later
// lines need.
bool gatherEvidence(const QString &path, char lineEnd, EncodingEvidence &evidence, QString &error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("无法打开文件 %1：%2").arg(path, file.errorString());
        return false;
    }
    QByteArray pending;
    qint64 number = 0;
    for (;;) {
        const QByteArray piece = file.read(1024 * 1024);
        if (piece.isEmpty())
            break;
        pending += piece;
        qsizetype start = 0;
        for (qsizetype end = pending.indexOf(lineEnd); end >= 0; end = pending.indexOf(lineEnd, start)) {
            evidence.judge(pending.mid(start, end - start), ++number);
            start = end + 1;
        }
        pending.remove(0, start);
        if (pending.size() > TextLineReader::kMaxLineBytes)
            pending.clear();  // a line the reader skips anyway
    }
    if (file.error() != QFileDevice::NoError) {
        error = QStringLiteral("读取文件 %1 时出错：%2").arg(path, file.errorString());
        return false;
    }
    if (!pending.isEmpty())
        evidence.judge(pending, ++number);
    return true;
}

} // namespace

bool TextLineReader::open(const QString &path) {
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("无法打开文件 %1：%2").arg(path, m_file.errorString());
        return false;
    }
    m_size = m_file.isSequential() ? 0 : m_file.size();
    while (!m_eof && m_buffer.size() < kChunkBytes)
        fill();
    if (!m_error.isEmpty())
        return false;
    if (m_buffer.startsWith("\xFF\xFE") || m_buffer.startsWith("\xFE\xFF")) {
        m_error = QStringLiteral("文件 %1 是 UTF-16 文本，无法导入：请另存为 UTF-8 或代码页 936（GBK）").arg(path);
        return false;
    }
    if (m_buffer.contains('\0')) {
        m_error = QStringLiteral("文件 %1 不是文本文件（含有 NUL 字节），没有导入").arg(path);
        return false;
    }
    const bool byteOrderMark = m_buffer.startsWith(kUtf8Bom);
    if (byteOrderMark) {
        m_encoding = TextEncoding::Utf8;
        m_start = 3;
        m_consumed = 3;
    } else {
        m_encoding = detectEncoding(m_buffer);
    }
    m_crOnly = !m_buffer.contains('\n') && m_buffer.contains('\r');
    // A file (not a pipe) is judged whole; a file that needs both sets is
    // refused: either reading would store half of it as wrong characters.
    if (!m_file.isSequential()) {
        EncodingEvidence evidence;
        if (!gatherEvidence(path, m_crOnly ? '\r' : '\n', evidence, m_error))
            return false;
        if (!evidence.decide(byteOrderMark, path, m_encoding, m_error))
            return false;
    }
    return true;
}

bool TextLineReader::fill() {
    if (m_eof)
        return false;
    if (m_start > 0 && m_start * 2 >= m_buffer.size()) {
        m_buffer.remove(0, m_start);
        m_start = 0;
    }
    // A file of known size is read in pieces no bigger than what is left
    // (one byte more, to see its end), so that a small file costs no more
    // than its size; a pipe, or a file that grew, goes by whole pieces.
    const qint64 left = m_size - m_file.pos() + 1;
    const qint64 want = m_size > 0 && left > 0 ? qMin(left, kChunkBytes) : kChunkBytes;
    const qsizetype before = m_buffer.size();
    m_buffer.resize(before + want);
    const qint64 got = m_file.read(m_buffer.data() + before, want);
    m_buffer.resize(before + qMax<qint64>(got, 0));
    if (got < 0)
        m_error = QStringLiteral("读取文件 %1 时出错：%2").arg(m_file.fileName(), m_file.errorString());
    if (got <= 0)
        m_eof = true;
    return got > 0;
}

bool TextLineReader::next(TextLine &line) {
    const char end = m_crOnly ? '\r' : '\n';
    QByteArray bytes;
    bool tooLong = false;
    for (;;) {
        const qsizetype at = m_buffer.indexOf(end, m_start);
        if (at >= 0) {
            tooLong = tooLong || at - m_start > kMaxLineBytes;
            if (!tooLong)
                bytes = m_buffer.mid(m_start, at - m_start);
            m_consumed += at + 1 - m_start;
            m_start = at + 1;
            break;
        }
        if (tooLong || m_buffer.size() - m_start > kMaxLineBytes) {
            // Forget what was read of the line and look for its end.
            tooLong = true;
            m_consumed += m_buffer.size() - m_start;
            m_buffer.clear();
            m_start = 0;
        }
        if (m_eof || !fill()) {
            if (!tooLong && m_start >= m_buffer.size())
                return false;
            if (!tooLong)
                bytes = m_buffer.mid(m_start);
            m_consumed += m_buffer.size() - m_start;
            m_buffer.clear();
            m_start = 0;
            break;
        }
    }
    line.number = ++m_lineNumber;
    line.problem.clear();
    if (tooLong) {
        line.text.clear();
        line.problem = QStringLiteral("这一行长于 %1 字节，没有读取").arg(kMaxLineBytes);
        return true;
    }
    if (!m_crOnly && bytes.endsWith('\r'))
        bytes.chop(1);
    line.text = decode(bytes, line.problem);
    return true;
}

QString TextLineReader::decode(const QByteArray &bytes, QString &problem) const {
    QString text;
    if (m_encoding == TextEncoding::Utf8) {
        if (!validUtf8(bytes, text))
            problem = QStringLiteral("这一行不是有效的 UTF-8 文本");
    } else if (!fromAnsiStrict(bytes, text)) {
        problem = QStringLiteral("这一行含有代码页 936 以外的字节");
    }
    return text;
}

bool detectWholeEncoding(QByteArray &bytes, const QString &name, TextEncoding &encoding, QString &error) {
    const bool byteOrderMark = bytes.startsWith(kUtf8Bom);
    if (byteOrderMark)
        bytes.remove(0, 3);
    EncodingEvidence evidence;
    qint64 number = 0;
    qsizetype start = 0;
    for (qsizetype end = bytes.indexOf('\n'); end >= 0; end = bytes.indexOf('\n', start)) {
        evidence.judge(bytes.mid(start, end - start), ++number);
        start = end + 1;
    }
    if (start < bytes.size())
        evidence.judge(bytes.mid(start), ++number);
    return evidence.decide(byteOrderMark, name, encoding, error);
}

} // namespace sabeli
