#include "text/Segmenter.h"

#include "text/TextLogging.h"

#include <string>
#include <string_view>

namespace sabeli {
namespace detail {

void ensureDictionary(Lexicon &lexicon) {
    try {
        lexicon.dictionary.openDictionary();
    } catch (const DictionaryError &e) {
        // Reported to the seller once by the start-up unit; cutting goes on
        // without it.
        qCDebug(lcText) << "cutting without the dictionary:" << e.what();
    }
}

namespace {

// UTF-8 of the first code units of a word, with the byte length of every
// prefix; a prefix that ends inside a surrogate pair gets -1 (never a word).
struct Utf8Window {
    char bytes[kMaxWordLength * 3 + 4];
    int prefixBytes[kMaxWordLength + 1];

    explicit Utf8Window(QStringView w) {
        int b = 0;
        prefixBytes[0] = 0;
        const qsizetype n = w.size();
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = w[i].unicode();
            if (c < 0x80) {
                bytes[b++] = char(c);
            } else if (c < 0x800) {
                bytes[b++] = char(0xC0 | (c >> 6));
                bytes[b++] = char(0x80 | (c & 0x3F));
            } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(w[i + 1].unicode())) {
                const char32_t u = QChar::surrogateToUcs4(c, w[i + 1].unicode());
                bytes[b++] = char(0xF0 | (u >> 18));
                bytes[b++] = char(0x80 | ((u >> 12) & 0x3F));
                bytes[b++] = char(0x80 | ((u >> 6) & 0x3F));
                bytes[b++] = char(0x80 | (u & 0x3F));
                prefixBytes[i + 1] = -1;
                ++i;
            } else if (QChar::isSurrogate(c)) {
                // A lone surrogate: nothing ending here or later is a word.
                for (qsizetype j = i; j < n; ++j)
                    prefixBytes[j + 1] = -1;
                return;
            } else {
                bytes[b++] = char(0xE0 | (c >> 12));
                bytes[b++] = char(0x80 | ((c >> 6) & 0x3F));
                bytes[b++] = char(0x80 | (c & 0x3F));
            }
            prefixBytes[i + 1] = b;
        }
    }
};

} // namespace

// The longest n in 2..window such that the first n code units are a
// dictionary word, else 1. Walks the prefixes upwards and stops as soon as no
// dictionary word starts with the prefix; the word found by one seek answers
// for every longer prefix it is not below.
int longestDictionaryWord(const Utf8Window &utf8, int window, WordDictionary &dictionary) {
    int best = 1;
    std::string key;
    bool haveKey = false;
    for (int n = 2; n <= window; ++n) {
        const int bytes = utf8.prefixBytes[n];
        if (bytes < 0)
            continue;  // ends inside a surrogate pair
        const std::string_view prefix(utf8.bytes, size_t(bytes));
        if (!haveKey || std::string_view(key) < prefix) {
            if (!dictionary.seekAtOrAfter(utf8.bytes, bytes, key))
                break;
            haveKey = true;
        }
        if (std::string_view(key) == prefix)
            best = n;
        else if (std::string_view(key).substr(0, prefix.size()) != prefix)
            break;
    }
    return best;
}

int firstWordLength(QStringView text, Lexicon &lexicon) {
    if (text.isEmpty())
        return 0;
    const int window = int(std::min<qsizetype>(text.size(), kMaxWordLength));
    const bool dictionaryUsable = lexicon.dictionary.ready() && lexicon.dictionary.isOpen();
    int best = 1;
    if (dictionaryUsable)
        best = longestDictionaryWord(Utf8Window(text.first(window)), window, lexicon.dictionary);
    // A longer user word wins; none is longer than the longest user word.
    for (int n = std::min(window, lexicon.userWords.maxLength()); n > best; --n)
        if (lexicon.userWords.isUserWord(text.first(n).toString()))
            return n;
    return best;
}

} // namespace detail

QString segmentFirstWord(const QString &text, Lexicon &lexicon) {
    detail::ensureDictionary(lexicon);
    WordDictionary::ReadScope scope(lexicon.dictionary);
    return text.left(detail::firstWordLength(text, lexicon));
}

namespace {

void appendChinese(QStringView text, Lexicon &lexicon, QString &out) {
    while (!text.isEmpty()) {
        const int n = detail::firstWordLength(text, lexicon);
        out.append(text.first(n));
        out.append(QLatin1Char(' '));
        text = text.sliced(n);
    }
}

bool isAsciiAlnum(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

} // namespace

QString segmentChinese(const QString &text, Lexicon &lexicon) {
    detail::ensureDictionary(lexicon);
    WordDictionary::ReadScope scope(lexicon.dictionary);
    QString out;
    out.reserve(text.size() * 2);
    appendChinese(text, lexicon, out);
    return out;
}

QString segmentText(const QString &text, Lexicon &lexicon) {
    detail::ensureDictionary(lexicon);
    WordDictionary::ReadScope scope(lexicon.dictionary);
    QString out;
    out.reserve(text.size() * 2);
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        const QChar c = text[i];
        if (c.isDigit() || (c.unicode() < 0x80 && isAsciiAlnum(c.unicode()))) {
            qsizetype j = i + 1;
            while (j < size && isAsciiAlnum(text[j].unicode()))
                ++j;
            out.append(QStringView(text).sliced(i, j - i));
            out.append(QLatin1Char(' '));
            i = j;
        } else if (isCjk(c)) {
            qsizetype j = i + 1;
            while (j < size && isCjk(text[j]))
                ++j;
            appendChinese(QStringView(text).sliced(i, j - i), lexicon, out);
            i = j;
        } else {
            ++i;
        }
    }
    while (!out.isEmpty() && out.back().isSpace())
        out.chop(1);
    return out;
}

QStringList segmentWords(const QString &text, Lexicon &lexicon) {
    const QString words = segmentText(text, lexicon);
    return words.isEmpty() ? QStringList() : words.split(QLatin1Char(' '));
}

} // namespace sabeli
