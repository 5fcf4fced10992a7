#include "text/TokenScanner.h"

#include "text/Segmenter.h"

namespace sabeli {
namespace {

constexpr int kEnd = -1;
constexpr int kMax = kMaxTokenLength;

bool isSpaceCode(int c) {
    return c >= 0 && QChar(char16_t(c)).isSpace();
}
// Letters of any script except the CJK code units, which only ever form
// CJK words.
bool isLetterCode(int c) {
    return c >= 0 && !isCjk(char16_t(c)) && QChar(char16_t(c)).isLetter();
}
bool isDigitCode(int c) {
    return c >= 0 && QChar(char16_t(c)).isDigit();
}
bool isAlnumCode(int c) {
    return isLetterCode(c) || isDigitCode(c);
}
bool isWordCode(int c) {
    return isAlnumCode(c) || c == '_';
}
bool isCjkCode(int c) {
    return c >= 0 && isCjk(char16_t(c));
}

bool hasDotOrAsciiDigit(const QString &s) {
    for (QChar c : s)
        if (c == QLatin1Char('.') || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            return true;
    return false;
}

// Letters in the even places and dots in the odd places, the last one
// included: "U.S.A.".
bool isDottedAcronym(const QString &s) {
    for (qsizetype i = 0; i + 1 < s.size(); ++i) {
        const bool ok = (i % 2 == 0) ? isLetterCode(s[i].unicode()) : s[i] == QLatin1Char('.');
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

const wchar_t *tokenTypeName(TokenType type) {
    switch (type) {
    case TokenType::Unknown: return L"<UNKNOWN>";
    case TokenType::AlphaNum: return L"<ALPHANUM>";
    case TokenType::Apostrophe: return L"<APOSTROPHE>";
    case TokenType::Acronym: return L"<ACRONYM>";
    case TokenType::Company: return L"<COMPANY>";
    case TokenType::Email: return L"<EMAIL>";
    case TokenType::Host: return L"<HOST>";
    case TokenType::Number: return L"<NUM>";
    case TokenType::Cjk: return L"<CJK>";
    }
    return L"<UNKNOWN>";
}

TokenScanner::TokenScanner(Lexicon &lexicon) : m_lexicon(lexicon) {}

void TokenScanner::reset(const QString &text) {
    m_text = text;
    m_next = 0;
    m_readPos = -1;
    m_ended = false;
    m_tokenStart = -1;
    m_wordLengths.clear();
    m_nextWord = 0;
    m_runPos = 0;
}

// Reading past the end keeps counting positions, and putting back after the
// end only moves the position back: the offsets and the "nothing of value"
// test depend on both.
int TokenScanner::read() {
    ++m_readPos;
    if (m_ended || m_next >= m_text.size()) {
        m_ended = true;
        return kEnd;
    }
    return m_text[m_next++].unicode();
}

void TokenScanner::unread() {
    --m_readPos;
    if (!m_ended)
        --m_next;
}

int TokenScanner::peek() {
    if (m_ended || m_next >= m_text.size()) {
        m_ended = true;
        return kEnd;
    }
    return m_text[m_next].unicode();
}

void TokenScanner::putBackIfCjk(int c) {
    if (isCjkCode(c))
        unread();
}

// Appends characters while `accept` holds and the text is shorter than the
// limit; the character that stops it is read and returned, not appended.
int TokenScanner::consumeWhile(QString &str, bool (*accept)(int)) {
    for (;;) {
        const int c = read();
        if (c == kEnd || !accept(c) || str.size() >= kMax)
            return c;
        str.append(QChar(char16_t(c)));
    }
}

// Whether a reader that started after position `markPos` found nothing that
// continues the token: it read nothing, or only one character that cannot be
// part of a token.
bool TokenScanner::consumedNothing(int markPos, int c) const {
    if (m_readPos == markPos)
        return true;
    if (m_readPos != markPos + 1)
        return false;
    return isSpaceCode(c) || !(isAlnumCode(c) || c == '.' || c == '-' || c == '_');
}

TokenScanner::Piece TokenScanner::readAlphaNum(int first) {
    QString str{QChar(char16_t(first))};
    const int c = consumeWhile(str, isWordCode);
    if (isCjkCode(c)) {
        unread();
        return {str, TokenType::AlphaNum};
    }
    if (!m_ended && str.size() < kMax - 1) {
        switch (c) {
        case '.':
            return readDotted(str + QLatin1Char('.'), TokenType::Unknown);
        case '\'':
            return readApostrophe(str + QLatin1Char('\''));
        case '@':
            return readAt(str + QLatin1Char('@'));
        case '&':
            return readCompany(str + QLatin1Char('&'));
        default:
            break;
        }
    }
    return {str, TokenType::AlphaNum};
}

bool TokenScanner::readNumber(const QString *previous, int first, Piece &out) {
    QString str;
    TokenType type = TokenType::Number;
    bool decimalAlone = first == '.';
    if (previous) {
        // Another dotted group after a complete number: an address such as
        // 192.168.1.3.
        str = *previous;
        type = TokenType::Host;
        decimalAlone = false;
    }
    if (str.size() >= kMax)
        return false;
    str.append(QChar(char16_t(first)));
    const bool signAlone = first == '-';

    int c = consumeWhile(str, isDigitCode);
    const bool noDigits = str.size() < 2;
    if (noDigits && ((signAlone && c != '.') || decimalAlone)) {
        if (!m_ended)
            unread();
        return false;
    }
    if (!m_ended) {
        if (c != '.') {
            unread();
        } else {
            if (str.size() >= kMax)
                return false;
            str.append(QLatin1Char('.'));
            c = consumeWhile(str, isDigitCode);
            if (!isDigitCode(c) && c != '.')
                unread();
            else if (!m_ended && c == '.' && isDigitCode(peek()))
                return readNumber(&str, '.', out);
        }
    }
    if (str.endsWith(QLatin1Char('.'))) {
        str.chop(1);
        unread();
    }
    if (str.isEmpty() || str.endsWith(QLatin1Char('-')))
        return false;
    out = {str, type};
    return true;
}

TokenScanner::Piece TokenScanner::readDotted(QString str, TokenType type) {
    const int markPos = m_readPos;
    int c = peek();
    // A segment may not start with a dot or a dash: "abc.--def" is two tokens.
    if (c != '.' && c != '-') {
        bool prevDot = str.endsWith(QLatin1Char('.'));
        bool prevDash = str.endsWith(QLatin1Char('-'));
        while (!m_ended && str.size() < kMax - 1) {
            c = read();
            const bool dot = c == '.';
            const bool dash = c == '-';
            if (!(isWordCode(c) || dot || dash))
                break;
            // Two dots or dashes in a row end the token ("U.S.A.--yes");
            // a dot before them stays for the acronym test.
            if ((dot || dash) && (prevDot || prevDash)) {
                if (!prevDot)
                    str.chop(1);
                break;
            }
            str.append(QChar(char16_t(c)));
            prevDot = dot;
            prevDash = dash;
        }
    }

    const bool endsWithDot = str.endsWith(QLatin1Char('.'));
    const bool nothingMore = consumedNothing(markPos, c);
    if (nothingMore) {
        if (endsWithDot)
            str.chop(1);
        if (!str.contains(QLatin1Char('.')))
            type = TokenType::AlphaNum;
    } else if (endsWithDot) {
        if (isDottedAcronym(str)) {
            type = TokenType::Acronym;
        } else {
            str.chop(1);
            if (!str.contains(QLatin1Char('.')))
                type = TokenType::AlphaNum;
        }
    }

    // After a segment that ended with a dot ("U.S.A.", "x.y.") an "@" starts
    // no address: it is put back and read on its own.
    const bool continuesWithAt = c == '@' && !(endsWithDot && !nothingMore);
    if (!m_ended) {
        if (continuesWithAt && str.size() < kMax - 1)
            return readAt(str + QLatin1Char('@'));
        unread();
    }
    return {str, type == TokenType::Unknown ? TokenType::Host : type};
}

TokenScanner::Piece TokenScanner::readApostrophe(QString str) {
    const int markPos = m_readPos;
    TokenType type = TokenType::Apostrophe;
    const int c = consumeWhile(str, isLetterCode);
    if (str.endsWith(QLatin1Char('\'')) || consumedNothing(markPos, c)) {
        // Nothing after the apostrophe: a plain word without it.
        str.chop(1);
        type = TokenType::AlphaNum;
    }
    if (!m_ended)
        unread();
    return {str, type};
}

TokenScanner::Piece TokenScanner::readAt(QString str) {
    Piece p = readDotted(std::move(str), TokenType::Email);
    // A name after "@" without dots or digits is a company, not an address.
    if (!hasDotOrAsciiDigit(p.text))
        p.type = TokenType::Company;
    return p;
}

TokenScanner::Piece TokenScanner::readCompany(QString str) {
    const int markPos = m_readPos;
    const int c = consumeWhile(str, isWordCode);
    if (consumedNothing(markPos, c)) {
        str.chop(1);  // the "&"
        putBackIfCjk(c);
        return {str, TokenType::AlphaNum};
    }
    if (!m_ended)
        unread();
    return {str, TokenType::Company};
}

void TokenScanner::startCjkRun() {
    const int runStart = m_readPos;
    int runEnd = runStart + 1;
    for (;;) {
        const int c = read();
        if (!isCjkCode(c)) {
            if (c != kEnd)
                unread();
            break;
        }
        runEnd = m_readPos + 1;
    }
    QStringView run = QStringView(m_text).sliced(runStart, runEnd - runStart);
    m_wordLengths.clear();
    m_nextWord = 0;
    m_runPos = runStart;
    detail::ensureDictionary(m_lexicon);
    WordDictionary::ReadScope scope(m_lexicon.dictionary);
    while (!run.isEmpty()) {
        const int n = detail::firstWordLength(run, m_lexicon);
        m_wordLengths.push_back(n);
        run = run.sliced(n);
    }
}

void TokenScanner::emitCjkWord(ScannedToken &token) {
    const int n = m_wordLengths[m_nextWord++];
    token.text = m_text.mid(m_runPos, n);
    token.type = TokenType::Cjk;
    token.start = m_runPos;
    token.end = m_runPos + n;
    m_runPos += n;
    if (m_nextWord == m_wordLengths.size()) {
        m_wordLengths.clear();
        m_nextWord = 0;
    }
}

bool TokenScanner::next(ScannedToken &token) {
    if (m_nextWord < m_wordLengths.size()) {
        emitCjkWord(token);
        return true;
    }
    while (!m_ended) {
        const int c = read();
        if (c == kEnd || c == 0 || isSpaceCode(c))
            continue;
        Piece piece;
        if (isCjkCode(c)) {
            startCjkRun();
            emitCjkWord(token);
            return true;
        }
        if (isLetterCode(c) || c == '_') {
            m_tokenStart = m_readPos;
            piece = readAlphaNum(c);
        } else if (isDigitCode(c) || c == '-' || c == '.') {
            m_tokenStart = m_readPos;
            if (!readNumber(nullptr, c, piece))
                continue;
        } else {
            continue;
        }
        token.start = m_tokenStart;
        token.end = m_tokenStart + int(piece.text.size());
        token.text = std::move(piece.text);
        token.type = piece.type;
        return true;
    }
    return false;
}

std::vector<ScannedToken> scanTokens(const QString &text, Lexicon &lexicon) {
    std::vector<ScannedToken> tokens;
    detail::ensureDictionary(lexicon);
    WordDictionary::ReadScope scope(lexicon.dictionary);
    TokenScanner scanner(lexicon);
    scanner.reset(text);
    ScannedToken t;
    while (scanner.next(t))
        tokens.push_back(t);
    return tokens;
}

} // namespace sabeli
