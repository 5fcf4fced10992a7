/*
 * Reduces text to the characters a match compares. Surrogate pairs are joined into code points,
 * full-width forms are shifted to ASCII and ASCII letters are lower-cased. CJK characters go
 * through simplified, which converts them one at a time when the OpenCC converter opened and
 * caches each answer. questionKey strips the blanks from normalise's result.
 */
#include "text/MatchNormaliser.h"

#ifdef SABELI_WITH_OPENCC
#include <opencc.h>
#endif

#include <QString>

namespace sabeli {

bool isMatchedCjk(char32_t c) {
    return (c >= 0x3040 && c <= 0x30FF)       // kana
           || (c >= 0x3400 && c <= 0x4DBF)    // extension A
           || (c >= 0x4E00 && c <= 0x9FFF)    // unified ideographs
           || (c >= 0xAC00 && c <= 0xD7AF)    // Hangul syllables
           || (c >= 0xF900 && c <= 0xFAFF)    // compatibility ideographs
           || (c >= 0x20000 && c <= 0x3FFFF); // extensions B and later
}

namespace {

bool isAsciiWordChar(char32_t c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Full-width ASCII forms (U+FF01..U+FF5E) to ASCII.
char32_t halfWidth(char32_t c) {
    // The full-width block sits 0xFEE0 above ASCII: U+FF21 (Ａ) becomes U+0041 (A), and U+FF0C
    // becomes a plain comma.
    return (c >= 0xFF01 && c <= 0xFF5E) ? c - 0xFEE0 : c;
}

} // namespace

#ifdef SABELI_WITH_OPENCC
struct MatchNormaliser::Converter {
    opencc_t handle;
    explicit Converter(opencc_t h) : handle(h) {}
    ~Converter() { opencc_close(handle); }
};
#else
struct MatchNormaliser::Converter {};
#endif

MatchNormaliser::MatchNormaliser() {
#ifdef SABELI_WITH_OPENCC
    const opencc_t handle = opencc_open(OPENCC_DEFAULT_CONFIG_TRAD_TO_SIMP);
    // A failed open leaves m_converter null, so simplified then returns every character unchanged.
    if (handle != opencc_t(-1))
        m_converter = std::make_unique<Converter>(handle);
#endif
}

MatchNormaliser::~MatchNormaliser() = default;

char32_t MatchNormaliser::simplified(char32_t c) {
    if (!m_converter)
        return c;
    // Every answer is cached, unchanged ones included, so each distinct character reaches the
    // library once.
    const auto known = m_folded.constFind(c);
    if (known != m_folded.constEnd())
        return *known;
    char32_t folded = c;
#ifdef SABELI_WITH_OPENCC
    const QByteArray utf8 = QString::fromUcs4(&c, 1).toUtf8();
    if (char *out = opencc_convert_utf8(m_converter->handle, utf8.constData(), size_t(utf8.size()))) {
        const std::u32string converted = QString::fromUtf8(out).toStdU32String();
        opencc_convert_utf8_free(out);
        // Only a one-character result is taken; a longer or empty result keeps the character as it
        // was.
        if (converted.size() == 1)
            folded = converted.front();
    }
#endif
    m_folded.insert(c, folded);
    return folded;
}

std::u32string MatchNormaliser::normalise(QStringView text) {
    std::u32string out;
    out.reserve(size_t(text.size()));
    bool pendingBreak = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        // A lone surrogate stays one code unit, is neither word nor CJK, and so acts as a break.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        c = halfWidth(c);
        if (isAsciiWordChar(c)) {
            if (c >= 'A' && c <= 'Z')
                c += 'a' - 'A';
        } else if (isMatchedCjk(c)) {
            c = simplified(c);
        } else {
            // A break is recorded only after something was kept and written only before the next
            // kept character, so breaks at either end vanish and a run yields one blank: "Ｈｉ，世界"
            // gives "hi 世界".
            pendingBreak = !out.empty();
            continue;
        }
        if (pendingBreak)
            out.push_back(U' ');
        pendingBreak = false;
        out.push_back(c);
    }
    return out;
}

QString MatchNormaliser::questionKey(QStringView text) {
    std::u32string kept = normalise(text);
    // With the blanks removed, "Hi, 世界" and "hi世界" share the key "hi世界".
    std::erase(kept, U' ');
    return QString::fromUcs4(kept.data(), qsizetype(kept.size()));
}

} // namespace sabeli
