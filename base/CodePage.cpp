#include "base/CodePage.h"

#include <iconv.h>

#include <QStringDecoder>

#include <cctype>
#include <cerrno>
#include <mutex>

namespace sabeli {
namespace {

// One converter per direction, created on first use. iconv descriptors are
// not thread-safe, so each is guarded.
struct Converter {
    iconv_t cd;
    std::mutex lock;
    Converter(const char *to, const char *from) : cd(iconv_open(to, from)) {}
    ~Converter() {
        if (cd != reinterpret_cast<iconv_t>(-1))
            iconv_close(cd);
    }
};

Converter &encoder() {
    static Converter c("CP936", "UTF-16LE");
    return c;
}

Converter &decoder() {
    static Converter c("UTF-16LE", "CP936");
    return c;
}

// Runs one conversion. `skip` tells how many input bytes to drop at a bad
// sequence; returns false when something was dropped.
bool run(Converter &conv, const char *in, size_t inLen, QByteArray &out, bool stopAtBad,
         size_t (*skip)(const char *, size_t)) {
    std::lock_guard<std::mutex> guard(conv.lock);
    out.clear();
    if (conv.cd == reinterpret_cast<iconv_t>(-1))
        return inLen == 0;
    iconv(conv.cd, nullptr, nullptr, nullptr, nullptr);
    bool clean = true;
    char *src = const_cast<char *>(in);
    size_t left = inLen;
    char buffer[4096];
    while (left > 0) {
        char *dst = buffer;
        size_t room = sizeof buffer;
        size_t rc = iconv(conv.cd, &src, &left, &dst, &room);
        out.append(buffer, int(dst - buffer));
        if (rc != size_t(-1))
            continue;
        if (errno == E2BIG)
            continue;
        // EILSEQ or EINVAL (truncated sequence at the end): drop and go on.
        clean = false;
        if (stopAtBad)
            break;
        size_t n = skip(src, left);
        src += n;
        left -= n;
        iconv(conv.cd, nullptr, nullptr, nullptr, nullptr);
    }
    return clean;
}

size_t skipUtf16(const char *p, size_t left) {
    if (left < 2)
        return left;
    ushort unit = ushort(uchar(p[0]) | (uchar(p[1]) << 8));
    if (QChar::isHighSurrogate(unit) && left >= 4) {
        ushort next = ushort(uchar(p[2]) | (uchar(p[3]) << 8));
        if (QChar::isLowSurrogate(next))
            return 4;
    }
    return 2;
}

size_t skipAnsi(const char *p, size_t left) {
    // A lead byte with a bad trail byte: drop the lead byte only, so that an
    // ASCII trail byte is still read.
    return left > 0 ? 1 : 0;
}

} // namespace

QByteArray toAnsi(const QString &text) {
    QByteArray out;
    run(encoder(), reinterpret_cast<const char *>(text.utf16()), size_t(text.size()) * 2, out, false,
        skipUtf16);
    return out;
}

bool toAnsiStrict(const QString &text, QByteArray &out) {
    return run(encoder(), reinterpret_cast<const char *>(text.utf16()), size_t(text.size()) * 2, out,
               true, skipUtf16);
}

QString fromAnsi(const QByteArray &bytes) {
    QByteArray utf16;
    run(decoder(), bytes.constData(), size_t(bytes.size()), utf16, false, skipAnsi);
    return QString(reinterpret_cast<const QChar *>(utf16.constData()), utf16.size() / 2);
}

bool fromAnsiStrict(const QByteArray &bytes, QString &out) {
    QByteArray utf16;
    const bool clean = run(decoder(), bytes.constData(), size_t(bytes.size()), utf16, false, skipAnsi);
    out = QString(reinterpret_cast<const QChar *>(utf16.constData()), utf16.size() / 2);
    return clean;
}

bool fitsAnsi(const QString &text) {
    QByteArray ignored;
    return toAnsiStrict(text, ignored);
}

QString reduceToAnsi(const QString &text) {
    return fromAnsi(toAnsi(text));
}

bool roundTripsAnsi(const QString &text) {
    QByteArray bytes;
    if (!toAnsiStrict(text, bytes))
        return false;
    QString back;
    return fromAnsiStrict(bytes, back) && back == text;
}

bool decodeCharset(const QByteArray &bytes, const QByteArray &charset, QString &out) {
    const QByteArray name = charset.trimmed().toLower();
    if (name == "utf-8" || name == "utf8") {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        out = utf8.decode(bytes);
        return !utf8.hasError();
    }
    // The code page's own names, and the older set it extends.
    if (name == "gbk" || name == "cp936" || name == "gb2312" || name == "x-gbk" || name == "windows-936" ||
        name == "ms936")
        return fromAnsiStrict(bytes, out);
    if (name == "us-ascii" || name == "ascii") {
        out = QString::fromLatin1(bytes);
        for (const char b : bytes)
            if (uchar(b) > 0x7F)
                return false;
        return true;
    }
    if (name == "iso-8859-1" || name == "latin1") {
        out = QString::fromLatin1(bytes);
        return true;
    }
    // Any other set iconv knows (gb18030, big5, ...).
    out.clear();
    for (const char c : name)
        if (!(std::isalnum(uchar(c)) || c == '-' || c == '_' || c == '.' || c == ':'))
            return false;
    Converter conv("UTF-16LE", name.constData());
    if (name.isEmpty() || conv.cd == reinterpret_cast<iconv_t>(-1))
        return false;
    QByteArray utf16;
    const bool clean = run(conv, bytes.constData(), size_t(bytes.size()), utf16, false, skipAnsi);
    out = QString(reinterpret_cast<const QChar *>(utf16.constData()), utf16.size() / 2);
    return clean;
}

} // namespace sabeli
