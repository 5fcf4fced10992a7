#pragma once
// The token grammar of the Chinese analyzer, on UTF-16 text and free of the
// full-text library so that it can be used and tested on its own.
//
// Chinese (CJK) runs are cut into words exactly as segmentText cuts them.
// Other text follows the usual full-text grammar: letter runs, apostrophe
// words ("O'Neil"), dotted acronyms ("U.S.A."), hosts ("www.example.com",
// "192.168.1.3"), e-mail addresses, companies ("AT&T", "Yahoo@") and signed
// or dotted numbers ("-12.5"), each at most 255 code units. No case folding.
// A CJK code unit is never part of a non-CJK token, so a Latin token glued
// to Chinese ends where the Chinese begins.
#include "text/WordDictionary.h"

#include <QString>

#include <vector>

namespace sabeli {

enum class TokenType {
    Unknown = 1,
    AlphaNum = 2,
    Apostrophe = 3,
    Acronym = 4,
    Company = 5,
    Email = 6,
    Host = 7,
    Number = 8,
    Cjk = 9,
};

// "<ALPHANUM>", "<CJK>", ...: the type names the full-text library shows.
const wchar_t *tokenTypeName(TokenType type);

struct ScannedToken {
    QString text;
    TokenType type = TokenType::AlphaNum;
    int start = 0;  // offsets in UTF-16 code units of the scanned text
    int end = 0;
};

class TokenScanner {
public:
    explicit TokenScanner(Lexicon &lexicon);

    // Starts over on a new text.
    void reset(const QString &text);
    // The next token; false at the end of the text.
    bool next(ScannedToken &token);

private:
    struct Piece {
        QString text;
        TokenType type;
    };

    int read();
    void unread();
    int peek();
    void putBackIfCjk(int c);
    int consumeWhile(QString &str, bool (*accept)(int));
    bool consumedNothing(int markPos, int c) const;

    Piece readAlphaNum(int first);
    bool readNumber(const QString *previous, int first, Piece &out);
    Piece readDotted(QString str, TokenType type);
    Piece readApostrophe(QString str);
    Piece readAt(QString str);
    Piece readCompany(QString str);

    void startCjkRun();
    void emitCjkWord(ScannedToken &token);

    Lexicon &m_lexicon;
    QString m_text;
    qsizetype m_next = 0;  // index of the next code unit to read
    int m_readPos = -1;    // index of the code unit read last
    bool m_ended = false;  // a read has met the end of the text
    int m_tokenStart = -1;

    // Words of the CJK run being emitted: lengths, from m_runPos on.
    std::vector<int> m_wordLengths;
    size_t m_nextWord = 0;
    int m_runPos = 0;
};

// Every token of `text` (for tests, tools and callers that want lists).
std::vector<ScannedToken> scanTokens(const QString &text, Lexicon &lexicon);

} // namespace sabeli
