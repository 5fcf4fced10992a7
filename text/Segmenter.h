#pragma once
// Cutting text into words. Chinese runs are cut by forward maximum matching
// (at most 8 UTF-16 code units per word) against the word dictionary and the
// user word list; ASCII letter/digit runs stay whole; everything else
// separates words. Positions and lengths count UTF-16 code units.
//
// Every function opens the lexicon's dictionary on first use and reads it in
// one transaction per call. A dictionary that cannot be opened is silently
// treated as empty (user words and single characters still work).
#include "text/WordDictionary.h"

#include <QString>
#include <QStringList>

namespace sabeli {

inline constexpr int kMaxWordLength = 8;     // longest prefix tried as a word
inline constexpr int kMaxTokenLength = 255;  // longest Latin/number token of the tokenizer

// Kana, bopomofo, Hangul, CJK compatibility, extension A (start), unified
// ideographs, compatibility ideographs. Surrogates and full-width forms are not.
constexpr bool isCjk(char16_t c) {
    return (c >= 0x3040 && c <= 0x318F) || (c >= 0x3300 && c <= 0x337F) || (c >= 0x3400 && c <= 0x3D2D) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xAC00 && c <= 0xD7AF);
}
inline bool isCjk(QChar c) {
    return isCjk(char16_t(c.unicode()));
}

// The first word of `text`: its longest prefix of at most 8 code units that
// is a dictionary word or a user word, else its first code unit. Empty for
// an empty text.
QString segmentFirstWord(const QString &text, Lexicon &lexicon);

// All words of `text` (normally a CJK run) in order, each followed by one space.
QString segmentChinese(const QString &text, Lexicon &lexicon);

// The word list of any text: words separated by single spaces, no trailing
// space; empty when the text holds no word. ASCII letter/digit runs (starting
// also at a digit of any script) are one word each; CJK runs are cut into
// words; every other character is dropped.
QString segmentText(const QString &text, Lexicon &lexicon);

// The same as segmentText, as a list.
QStringList segmentWords(const QString &text, Lexicon &lexicon);

namespace detail {
// Length in code units of the first word of `text` (0 for an empty text).
// The caller holds the dictionary open and, ideally, a read scope.
int firstWordLength(QStringView text, Lexicon &lexicon);
// Opens the dictionary if not yet tried; failures leave it closed.
void ensureDictionary(Lexicon &lexicon);
} // namespace detail

} // namespace sabeli
