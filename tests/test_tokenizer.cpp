// The analyzer's token grammar: Chinese words as segmentText cuts them, the
// usual Latin/number grammar elsewhere, and the CLucene face of both.
#include "TextFixtures.h"

#include "text/ChineseAnalyzer.h"
#include "text/Segmenter.h"
#include "text/TokenScanner.h"
#include "text/WideText.h"

#include <CLucene.h>

#include <gtest/gtest.h>

using namespace sabeli;

namespace {

// "text/type" for every token, joined by blanks.
QString describe(const std::vector<ScannedToken> &tokens) {
    // The type is written as its integer value, so the expected strings of the cases depend on
    // TokenType's numbering.
    QStringList parts;
    for (const ScannedToken &t : tokens)
        parts << t.text + QLatin1Char('/') + QString::number(int(t.type));
    return parts.join(QLatin1Char(' '));
}

// One named input and the tokens it must scan to, in describe's format; the name becomes the
// instance's suffix.
struct GrammarCase {
    const char *name;
    const char *text;
    const char *tokens;  // text/type ... (2 alnum, 3 apostrophe, 4 acronym, 5 company, 6 e-mail, 7 host, 8 number, 9 CJK)
};

class TokenGrammar : public ::testing::TestWithParam<GrammarCase> {
protected:
    // The dictionary is built once for the whole suite and shared by every case through
    // s_dictionary; TearDownTestSuite deletes it.
    static void SetUpTestSuite() {
        s_dictionary = new textfixtures::TinyDictionary(
            {QStringLiteral("中国"), QStringLiteral("手机"), QStringLiteral("包邮"), QStringLiteral("发货")});
    }
    static void TearDownTestSuite() {
        delete s_dictionary;
        s_dictionary = nullptr;
    }
    static textfixtures::TinyDictionary *s_dictionary;
};

textfixtures::TinyDictionary *TokenGrammar::s_dictionary = nullptr;

TEST_P(TokenGrammar, Tokens) {
    // Each case opens its own Lexicon on the shared dictionary, so no user words carry over from
    // one case to the next.
    Lexicon lexicon;
    textfixtures::openReady(lexicon, s_dictionary->path());
    EXPECT_EQ(describe(scanTokens(QString::fromUtf8(GetParam().text), lexicon)), QString::fromUtf8(GetParam().tokens));
}

// Cases such as "I.B.M" (no final dot, type 7 rather than 4), "rock' n" (an apostrophe not
// followed by a letter ends the word) and "5." (giving "5") pin down where a token stops.
INSTANTIATE_TEST_SUITE_P(
    Latin, TokenGrammar,
    ::testing::Values(
        GrammarCase{"words_keep_case", "Hello hello_world HELLO", "Hello/2 hello_world/2 HELLO/2"},
        GrammarCase{"apostrophe", "O'Neil isn't rock' n", "O'Neil/3 isn't/3 rock/2 n/2"},
        GrammarCase{"acronym", "U.S.A. I.B.M", "U.S.A./4 I.B.M/7"},
        GrammarCase{"host", "www.example.com, sabeli.org.", "www.example.com/7 sabeli.org/7"},
        GrammarCase{"dash_ends_a_word_but_not_a_host", "a-b.c-d", "a/2 b.c-d/7"},
        GrammarCase{"double_dash_ends", "abc.--def", "abc/2 def/2"},
        GrammarCase{"email", "mail shop@example.com now", "mail/2 shop@example.com/6 now/2"},
        GrammarCase{"email_after_host", "a.b@c.d", "a.b@c.d/6"},
        GrammarCase{"company", "AT&T Yahoo@home", "AT&T/5 Yahoo@home/5"},
        GrammarCase{"ampersand_alone", "AT& T", "AT/2 T/2"},
        GrammarCase{"numbers", "42 -12.5 3.14 .5 5. 007", "42/8 -12.5/8 3.14/8 .5/8 5/8 007/8"},
        GrammarCase{"ip_address", "192.168.1.3", "192.168.1.3/7"},
        GrammarCase{"lone_signs_and_dots", "- -- . .. -x", "x/2"},
        GrammarCase{"punctuation_and_symbols", "#$%^*()[]{}<>!?", ""},
        GrammarCase{"letters_of_other_scripts", "Привет café", "Привет/2 café/2"}),
    [](const auto &info) { return std::string(info.param.name); });

// A Chinese run is cut by the dictionary, and characters in no word come out one by one. A sign
// that could only go on a Latin token is dropped before Chinese ("AT&中国" gives "AT"), but "@"
// stays on it as type 5.
INSTANTIATE_TEST_SUITE_P(
    Chinese, TokenGrammar,
    ::testing::Values(
        GrammarCase{"run_cut_by_dictionary", "中国手机包邮", "中国/9 手机/9 包邮/9"},
        GrammarCase{"latin_then_chinese", "iPhone手机", "iPhone/2 手机/9"},
        GrammarCase{"number_then_chinese", "12中国", "12/8 中国/9"},
        GrammarCase{"ampersand_before_chinese", "AT&中国", "AT/2 中国/9"},
        GrammarCase{"dot_before_chinese", "abc.中国", "abc/2 中国/9"},
        GrammarCase{"apostrophe_before_chinese", "O'中国", "O/2 中国/9"},
        GrammarCase{"at_before_chinese", "x@中国", "x@/5 中国/9"},
        GrammarCase{"host_before_chinese", "taobao.com发货", "taobao.com/7 发货/9"},
        GrammarCase{"unknown_characters_alone", "买点东西", "买/9 点/9 东/9 西/9"},
        GrammarCase{"fullwidth_punctuation_separates", "中国，手机！", "中国/9 手机/9"}),
    [](const auto &info) { return std::string(info.param.name); });

// Both faces must agree on the Chinese words of any text.
TEST(TokenizerAndSegmentText, CutTheSameChineseWords) {
    // Longer words (手机壳) and a user word (小米手机) overlap the shorter ones, so both faces must make
    // the same choice between them.
    textfixtures::TinyDictionary dict({QStringLiteral("中国"), QStringLiteral("手机"), QStringLiteral("包邮"),
                                       QStringLiteral("发货"), QStringLiteral("手机壳"), QStringLiteral("淘宝")});
    Lexicon lexicon;
    textfixtures::openReady(lexicon, dict.path());
    lexicon.userWords.addUserWord(QStringLiteral("小米手机"));
    const char *texts[] = {
        "iPhone13手机壳，3.5元包邮！www.taobao.com店铺U.S.A.发货AT&T中国",
        "小米手机-12.5元O'Neil淘宝shop@example.com发货了吗？？",
        "型号X9a_7中国.手机'包邮&发货@淘宝 2023年11月11日",
        "ありがとう안녕하세요中国abc",
    };
    // Keeps only the Cjk tokens of scanTokens and the segmentWords words whose first character
    // isCjk. The lists must match in order and be non-empty, so the check cannot pass on nothing.
    for (const char *t : texts) {
        const QString text = QString::fromUtf8(t);
        QStringList fromTokens;
        for (const ScannedToken &tok : scanTokens(text, lexicon))
            if (tok.type == TokenType::Cjk)
                fromTokens << tok.text;
        QStringList fromSegments;
        for (const QString &w : segmentWords(text, lexicon))
            if (isCjk(w.front()))
                fromSegments << w;
        EXPECT_EQ(fromTokens, fromSegments) << t;
        EXPECT_FALSE(fromTokens.isEmpty());
    }
}

// Assuming kMaxTokenLength is 255, as the name says: 300 'a's give one token of 255, one dropped
// character, then a token of 300 - 255 - 1 = 44, and "b".
TEST(TokenScanner, LongRunsAreCutAt255) {
    Lexicon lexicon;
    const QString longWord(300, QLatin1Char('a'));
    const auto tokens = scanTokens(longWord + QStringLiteral(" b"), lexicon);
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[0].text.size(), kMaxTokenLength);
    EXPECT_EQ(tokens[1].text.size(), 300 - kMaxTokenLength - 1) << "the character that ends a run is dropped";
    EXPECT_EQ(tokens[2].text, QStringLiteral("b"));
}

// start and end are indices into the QString, so mid() must give back each token's text, across
// the blanks, the CJK run and the number.
TEST(TokenScanner, OffsetsPointIntoTheText) {
    Lexicon lexicon;
    lexicon.userWords.addUserWord(QStringLiteral("手机"));
    const QString text = QStringLiteral("  ab 手机壳 3.5");
    for (const ScannedToken &t : scanTokens(text, lexicon))
        EXPECT_EQ(text.mid(t.start, t.end - t.start), t.text);
}

// Reads a token stream to the end, as "text/type" pairs.
QString drain(lucene::analysis::TokenStream *stream) {
    QStringList parts;
    // One Token on the stack is handed to next() each time, so no token is allocated.
    lucene::analysis::Token token;
    while (stream->next(&token))
        parts << fromWide(token.termBuffer(), token.termLength()) + QLatin1Char('/') + fromWide(token.type());
    // Closing after the last token lets the reusable tokenizer be reset and drained again in the
    // test below.
    stream->close();
    return parts.join(QLatin1Char(' '));
}

TEST(ChineseAnalyzer, TokenStreamsMatchTheScannerAndAreReusable) {
    Lexicon lexicon;
    lexicon.userWords.addUserWord(QStringLiteral("手机"));
    ChineseAnalyzer analyzer(lexicon);
    const std::wstring first = toWide(u"ABC手机😀 a@b.cn");
    lucene::util::StringReader r1(first.c_str(), int32_t(first.size()), false);
    // tokenStream hands its result to the caller, so it is owned here.
    std::unique_ptr<lucene::analysis::TokenStream> own(analyzer.tokenStream(L"question", &r1));
    EXPECT_EQ(drain(own.get()), QStringLiteral("ABC/<ALPHANUM> 手机/<CJK> a@b.cn/<EMAIL>"));

    const std::wstring second = toWide(u"手机手机");
    const std::wstring third = toWide(u"x");
    lucene::util::StringReader r2(second.c_str(), int32_t(second.size()), false);
    lucene::util::StringReader r3(third.c_str(), int32_t(third.size()), false);
    // Different field names still get the same kept tokenizer. The no-argument reset() is called
    // before draining, while reset(reader) has already cleared the closed state.
    lucene::analysis::TokenStream *s2 = analyzer.reusableTokenStream(L"question", &r2);
    s2->reset();
    EXPECT_EQ(drain(s2), QStringLiteral("手机/<CJK> 手机/<CJK>"));
    lucene::analysis::TokenStream *s3 = analyzer.reusableTokenStream(L"answer", &r3);
    EXPECT_EQ(s3, s2) << "one tokenizer is kept and reset";
    s3->reset();
    EXPECT_EQ(drain(s3), QStringLiteral("x/<ALPHANUM>"));
}

// The parser must keep the user word 小米手机 whole, take 多少钱 over 多少, and keep Price's case. toString
// returns a buffer freed with delete[].
TEST(ChineseAnalyzer, QueryParserBuildsWordQueries) {
    textfixtures::TinyDictionary dict({QStringLiteral("多少"), QStringLiteral("多少钱")});
    Lexicon lexicon;
    textfixtures::openReady(lexicon, dict.path());
    lexicon.userWords.addUserWord(QStringLiteral("小米手机"));
    ChineseAnalyzer analyzer(lexicon);
    lucene::queryParser::QueryParser parser(L"question", &analyzer);
    std::unique_ptr<lucene::search::Query> q(parser.parse(L"小米手机 多少钱 Price"));
    const TCHAR *text = q->toString(L"question");
    EXPECT_EQ(fromWide(text), QStringLiteral("小米手机 多少钱 Price"));
    delete[] text;
}

} // namespace
