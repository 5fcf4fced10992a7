#include "base/CodePage.h"

#include <QStringDecoder>

#include <iconv.h>

#include <cctype>
#include <cerrno>
#include <map>
#include <memory>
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

QString fromCodePage(int codePage, const QByteArray &bytes) {
    if (codePage == 936 || bytes.isEmpty())
        return fromAnsi(bytes);
    if (codePage == 65001) {
        QString text;
        decodeUtf8(bytes, text);
        return text;
    }
    // One converter per code page met, kept for the next document.
    static std::mutex mapLock;
    static std::map<int, std::unique_ptr<Converter>> converters;
    Converter *conv = nullptr;
    {
        std::lock_guard<std::mutex> guard(mapLock);
        std::unique_ptr<Converter> &slot = converters[codePage];
        if (!slot)
            slot = std::make_unique<Converter>("UTF-16LE", QByteArray("CP" + QByteArray::number(codePage)).constData());
        conv = slot.get();
    }
    if (conv->cd == reinterpret_cast<iconv_t>(-1))
        return fromAnsi(bytes);
    QByteArray utf16;
    run(*conv, bytes.constData(), size_t(bytes.size()), utf16, false, skipAnsi);
    return QString(reinterpret_cast<const QChar *>(utf16.constData()), utf16.size() / 2);
}

bool isDoubleByteCodePage(int codePage) {
    return codePage == 936 || codePage == 950 || codePage == 932 || codePage == 949;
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
    if (name == "utf-8" || name == "utf8")
        return decodeUtf8(bytes, out);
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

bool decodeUtf8(const QByteArray &bytes, QString &text) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    text = decoder.decode(bytes);
    return !decoder.hasError();
}

TextEncoding detectEncoding(const QByteArray &bytes) {
    // A piece may end inside a character: leave out a last sequence that
    // its lead byte announces longer than what is there.
    qsizetype end = bytes.size();
    for (qsizetype back = 1; back <= 4 && back <= bytes.size(); ++back) {
        const uchar c = uchar(bytes[bytes.size() - back]);
        if ((c & 0xC0) == 0x80)
            continue;  // a continuation byte
        const qsizetype needed = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (needed > back)
            end = bytes.size() - back;
        break;
    }
    const QByteArray judged = bytes.left(end);
    QString asUtf8;
    if (!decodeUtf8(judged, asUtf8))
        return TextEncoding::CodePage936;
    bool multibyte = false;
    bool wide = false;  // a character of three or more bytes: Chinese, for one
    for (const QChar c : asUtf8) {
        if (c.unicode() < 0x80)
            continue;
        multibyte = true;
        if (c.unicode() >= 0x800)
            wide = true;
    }
    if (!multibyte)
        return TextEncoding::CodePage936;  // plain ASCII: the same either way
    if (wide)
        return TextEncoding::Utf8;
    // Only Latin letters and the like: nearly every pair of such UTF-8 bytes
    // is a code page 936 character too, and the program's own files are
    // code page 936; UTF-8 only when the bytes make no sense as that.
    QString asAnsi;
    return fromAnsiStrict(judged, asAnsi) ? TextEncoding::CodePage936 : TextEncoding::Utf8;
}

} // namespace sabeli
