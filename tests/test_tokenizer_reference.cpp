// On ASCII text without CJK the analyzer's grammar is the full-text library's
// standard one: compare both on many generated texts.
#include "text/TokenScanner.h"
#include "text/WideText.h"

#include <CLucene.h>
#include <CLucene/analysis/standard/StandardTokenizer.h>

#include <gtest/gtest.h>

#include <random>

using namespace sabeli;

namespace {

QString libraryTokens(const QString &text) {
    const std::wstring wide = toWide(text);
    lucene::util::StringReader reader(wide.c_str(), int32_t(wide.size()), false);
    lucene::analysis::standard::StandardTokenizer tokenizer(&reader);
    QStringList parts;
    lucene::analysis::Token token;
    while (tokenizer.next(&token)) {
        QString type = fromWide(token.type());
        // The library labels hosts "<UNKNOWN>"; the analyzer names them.
        if (type == QLatin1String("<UNKNOWN>"))
            type = QStringLiteral("<HOST>");
        parts << fromWide(token.termBuffer(), token.termLength()) + QLatin1Char('/') + type;
    }
    return parts.join(QLatin1Char(' '));
}

QString scannerTokens(const QString &text) {
    Lexicon lexicon;
    QStringList parts;
    for (const ScannedToken &t : scanTokens(text, lexicon))
        parts << t.text + QLatin1Char('/') + fromWide(tokenTypeName(t.type));
    return parts.join(QLatin1Char(' '));
}

TEST(TokenGrammarReference, SameTokensAsTheStandardTokenizerOnAsciiText) {
    const char *fixed[] = {
        "O'Neil's isn't", "U.S.A.--yes", "I.B.M. www.example.com", "shop@example.com x@y", "AT&T R&D &x",
        "-12.5 3.14 .5 5. 007 1.2.3.4 1..2 -.5 -. --3", "a_b _x __", "abc.--def", "a.b-c.d-.e", "x.y. z",
        "wow!! what?? 12,000", "mail.me@home.", "a'b'c", "v1.2.3-beta", "e-mail", "end.",
    };
    for (const char *t : fixed) {
        const QString text = QString::fromLatin1(t);
        EXPECT_EQ(scannerTokens(text), libraryTokens(text)) << t;
    }
    // Random texts over the characters that matter to the grammar.
    const char alphabet[] = "aZk09..--''@@&&__  ,!";
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<int> pick(0, int(sizeof(alphabet)) - 2);
    std::uniform_int_distribution<int> length(1, 24);
    int differences = 0;
    int compared = 0;
    for (int i = 0; i < 3000 && differences < 10; ++i) {
        QString text;
        const int n = length(rng);
        for (int k = 0; k < n; ++k)
            text += QLatin1Char(alphabet[pick(rng)]);
        const QString mine = scannerTokens(text);
        const QString theirs = libraryTokens(text);
        // The library sometimes glues an "@" that is not in the text onto an
        // e-mail token ("a@Z." becomes "a@Z@"); ours never does.
        bool libraryInvented = false;
        for (const QString &t : theirs.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            libraryInvented |= !text.contains(t.section(QLatin1Char('/'), 0, -2));
        if (libraryInvented)
            continue;
        ++compared;
        if (mine != theirs) {
            ++differences;
            ADD_FAILURE() << "text [" << text.toStdString() << "]\n ours:    " << mine.toStdString()
                          << "\n library: " << theirs.toStdString();
        }
    }
    EXPECT_GT(compared, 2000);
}

} // namespace
