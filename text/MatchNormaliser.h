#pragma once
// The text a ranked match compares, so that the same question written in
// another way still meets its stored form: CJK characters and ASCII letters
// and digits are kept, ASCII letters lower-cased, full-width forms folded to
// their ASCII twins, traditional characters folded to simplified ones (where
// the OpenCC library serves), and every other character becomes a break.
#include <QHash>
#include <QStringView>

#include <memory>
#include <string>

namespace sabeli {

// True for the characters a match keeps as Chinese: kana, Hangul, CJK
// ideographs of every block (surrogate pairs included).
bool isMatchedCjk(char32_t c);

class MatchNormaliser {
public:
    // Opens the traditional-to-simplified table when the library has one;
    // without it the text is matched as written.
    MatchNormaliser();
    ~MatchNormaliser();
    MatchNormaliser(const MatchNormaliser &) = delete;
    MatchNormaliser &operator=(const MatchNormaliser &) = delete;

    // The kept characters in order, one blank where anything else stood
    // (never two in a row, none at either end).
    std::u32string normalise(QStringView text);

    // The kept characters alone, without the breaks: two questions with the
    // same key are asked the same way as far as a match can tell.
    QString questionKey(QStringView text);

    // Whether traditional characters are folded.
    bool foldsTraditional() const { return m_converter != nullptr; }

private:
    char32_t simplified(char32_t c);

    struct Converter;
    std::unique_ptr<Converter> m_converter;
    // One lookup per distinct character: the library converts phrases, so a
    // character alone gives its usual simplified form.
    QHash<char32_t, char32_t> m_folded;
};

} // namespace sabeli
