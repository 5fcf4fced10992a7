// Cutting text into words: forward maximum matching over the dictionary and
// the user words, ASCII runs whole, everything else a separator.
#include "TextFixtures.h"

#include "text/Segmenter.h"

#include <QDir>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <random>

#include <gtest/gtest.h>

using namespace sabeli;

namespace {

// Each pair of rows straddles one edge of a range that isCjk accepts: the code unit just outside
// must be false and the one just inside true, so an off-by-one at either bound of any range fails
// here. Surrogate code units, full-width digits and the full-width comma, and plain ASCII are
// outside every range.
TEST(isCjk, RangeBoundsAreIncludedAndNeighboursAreNot) {
    struct Case {
        char16_t c;
        bool cjk;
    } cases[] = {
        {0x303F, false}, {0x3040, true},  {0x318F, true},  {0x3190, false}, {0x32FF, false},
        {0x3300, true},  {0x337F, true},  {0x3380, false}, {0x33FF, false}, {0x3400, true},
        {0x3D2D, true},  {0x3D2E, false}, {0x4DFF, false}, {0x4E00, true},  {0x9FFF, true},
        {0xA000, false}, {0xABFF, false}, {0xAC00, true},  {0xD7AF, true},  {0xD7B0, false},
        {0xD800, false}, {0xDFFF, false}, {0xF8FF, false}, {0xF900, true},  {0xFAFF, true},
        {0xFB00, false}, {0xFF10, false}, {0xFF0C, false}, {u'a', false},  {u'3', false},
    };
    // The table rows have no names, so the failing code unit is printed in hex to identify the
    // case.
    for (const Case &c : cases)
        EXPECT_EQ(isCjk(c.c), c.cjk) << std::hex << int(c.c);
}

// One row of the parameterised cut test. name becomes the gtest case suffix through the lambda
// passed to INSTANTIATE_TEST_SUITE_P. text is the UTF-8 input, and words is the expected
// segmentText output: words joined by single blanks, with no trailing blank.
struct SegmentCase {
    const char *name;
    const char *text;
    const char *words;
};

// Dictionary of the fixture: few words, chosen so that each case below has
// exactly one right answer under forward maximum matching.
const QStringList kWords = {
    QStringLiteral("天气"),   QStringLiteral("中华"),   QStringLiteral("中华人民共和国"),
    QStringLiteral("人民"),   QStringLiteral("共和国"), QStringLiteral("淘宝"),
    QStringLiteral("型号"),   QStringLiteral("手机"),   QStringLiteral("价格"),
    QStringLiteral("ありがとう"), QStringLiteral("하세요"),
};

// The dictionary file is built once for the whole suite, since every case reads the same words.
// Each case still makes its own Lexicon, so the user word added in one case never reaches the
// next.
class SegmentTextCases : public ::testing::TestWithParam<SegmentCase> {
protected:
    static void SetUpTestSuite() {
        s_dictionary = new textfixtures::TinyDictionary(kWords);
    }
    static void TearDownTestSuite() {
        delete s_dictionary;
        s_dictionary = nullptr;
    }
    // The suite owns this pointer: SetUpTestSuite creates it and TearDownTestSuite deletes and
    // resets it, so it outlives every case that reads path().
    static textfixtures::TinyDictionary *s_dictionary;
};

textfixtures::TinyDictionary *SegmentTextCases::s_dictionary = nullptr;

// openReady both opens and readies the dictionary; the later
// DictionaryIsNotConsultedUntilMarkedReady test shows that lookups answer nothing without the
// ready step. The dictionary holds 手机 but not 小米手机, so the user_word case shows that the longest
// match is taken across both sources.
TEST_P(SegmentTextCases, CutsAsExpected) {
    Lexicon lexicon;
    textfixtures::openReady(lexicon, s_dictionary->path());
    lexicon.userWords.addUserWord(QStringLiteral("小米手机"));
    const SegmentCase &c = GetParam();
    EXPECT_EQ(segmentText(QString::fromUtf8(c.text), lexicon), QString::fromUtf8(c.words));
}

// Traced example: in 中华人民共和国成立 the longest prefix found is the seven-character 中华人民共和国, which
// beats 中华; 成 and 立 are not words, so each stands alone. Punctuation, the underscore, the accented
// letter, full-width letters and the emoji only split and vanish. ASCII letter-digit runs stay
// whole. A digit of another script is a word of its own, yet an ASCII letter after it joins it, as
// ٣x shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, SegmentTextCases,
    ::testing::Values(
        SegmentCase{"last_two_form_a_word", "今天天气", "今 天 天气"},
        SegmentCase{"longest_prefix_wins", "中华人民共和国成立", "中华人民共和国 成 立"},
        SegmentCase{"shorter_word_when_longer_is_absent", "中华人民", "中华 人民"},
        SegmentCase{"product_code_then_chinese", "ABC123型号的手机，价格3999元!", "ABC123 型号 的 手机 价格 3999 元"},
        SegmentCase{"user_word_beats_dictionary_prefix", "买小米手机", "买 小米手机"},
        SegmentCase{"latin_glued_to_chinese", "iPhone手机", "iPhone 手机"},
        SegmentCase{"only_punctuation_and_blanks", " ，。！?  ...\t", ""},
        SegmentCase{"empty", "", ""},
        SegmentCase{"case_is_kept", "Hello hello HELLO", "Hello hello HELLO"},
        SegmentCase{"underscore_and_accent_separate", "abc_def café", "abc def caf"},
        SegmentCase{"digit_of_another_script_starts_a_word_alone", "١٢٣x", "١ ٢ ٣x"},
        SegmentCase{"fullwidth_digits_are_digits_fullwidth_letters_are_dropped", "１２ＡＢ", "１ ２"},
        SegmentCase{"kana_and_hangul_are_cut_too", "ありがとう안녕하세요", "ありがとう 안 녕 하세요"},
        SegmentCase{"emoji_separates", "天气😀天气", "天气 天气"},
        SegmentCase{"run_of_digits_and_letters", "型号X9a-b7", "型号 X9a b7"}),
    [](const auto &info) { return std::string(info.param.name); });

// With no file set, the cut leaves the dictionary closed and there are no user words, so every CJK
// character falls back to a word of one character.
TEST(segmentText, WithoutDictionaryOrUserWordsEveryCharacterIsAWord) {
    Lexicon lexicon;  // no file named: nothing to open
    EXPECT_EQ(segmentText(QStringLiteral("今天天气"), lexicon), QStringLiteral("今 天 天 气"));
    EXPECT_FALSE(lexicon.dictionary.isOpen());
}

// A dictionary file that cannot be opened does not stop the cut: user words still match, here 天气
// inside 今天天气好.
TEST(segmentText, MissingDictionaryStillUsesUserWords) {
    Lexicon lexicon;
    lexicon.dictionary.setFile(QStringLiteral("/nonexistent/dict.db"));
    lexicon.userWords.addUserWord(QStringLiteral("天气"));
    EXPECT_EQ(segmentText(QStringLiteral("今天天气好"), lexicon), QStringLiteral("今 天 天气 好"));
}

// Open and ready are separate states. The first segmentText opens the file, yet lookups still
// answer nothing until setReady(true); only after that does 天气 come out as one word.
TEST(segmentText, DictionaryIsNotConsultedUntilMarkedReady) {
    textfixtures::TinyDictionary dict({QStringLiteral("天气")});
    Lexicon lexicon;
    lexicon.dictionary.setFile(dict.path());
    EXPECT_EQ(segmentText(QStringLiteral("天气"), lexicon), QStringLiteral("天 气"));
    EXPECT_TRUE(lexicon.dictionary.isOpen()) << "the first cut opens the dictionary";
    lexicon.dictionary.setReady(true);
    EXPECT_EQ(segmentText(QStringLiteral("天气"), lexicon), QStringLiteral("天气"));
}

// Lengths up to eight code units are tried. The eight-character user word matches even with a
// ninth character after it, while the nine-character word is never found, so that text falls back
// to one character at a time. Unlike segmentText, segmentChinese ends every word with a blank,
// including the last one. An empty input gives an empty first word.
TEST(segmentFirstWord, TriesAtMostEightCharacters) {
    Lexicon lexicon;
    const QString eight = QStringLiteral("一二三四五六七八");
    const QString nine = QStringLiteral("甲乙丙丁戊己庚辛壬");
    lexicon.userWords.addUserWord(eight);
    lexicon.userWords.addUserWord(nine);
    EXPECT_EQ(segmentFirstWord(eight + QStringLiteral("九"), lexicon), eight);
    EXPECT_EQ(segmentFirstWord(nine, lexicon), QStringLiteral("甲"));
    EXPECT_EQ(segmentText(nine, lexicon), QStringLiteral("甲 乙 丙 丁 戊 己 庚 辛 壬"));
    EXPECT_EQ(segmentChinese(nine.left(3), lexicon), QStringLiteral("甲 乙 丙 "));
    EXPECT_EQ(segmentFirstWord(QString(), lexicon), QString());
}

// User words match exactly. Adding an empty word stores nothing, so size stays 1. There is no case
// folding and no mapping of full-width letters to ASCII, so ABc and ａｂc each fall back to their
// first character.
TEST(segmentFirstWord, UserWordsCompareExactly) {
    Lexicon lexicon;
    lexicon.userWords.addUserWord(QStringLiteral("ab"));
    lexicon.userWords.addUserWord(QString());
    EXPECT_EQ(lexicon.userWords.size(), 1);
    EXPECT_EQ(segmentFirstWord(QStringLiteral("abc"), lexicon), QStringLiteral("ab"));
    EXPECT_EQ(segmentFirstWord(QStringLiteral("ABc"), lexicon), QStringLiteral("A"));
    EXPECT_EQ(segmentFirstWord(QStringLiteral("ａｂc"), lexicon), QStringLiteral("ａ"));
}

// wordFrequency answers -1 before setReady and for any string that is not stored whole. The
// fixture's 天气 reads back as 5 once ready; a prefix, a longer string and the empty string are all
// misses.
TEST(WordDictionary, AnswersFrequencyOnlyWhenReadyAndFound) {
    textfixtures::TinyDictionary dict({QStringLiteral("天气")});
    WordDictionary d(dict.path());
    d.openDictionary();
    EXPECT_EQ(d.wordFrequency(u"天气"), -1) << "not ready yet";
    d.setReady(true);
    EXPECT_EQ(d.wordFrequency(u"天气"), 5);
    EXPECT_EQ(d.wordFrequency(u"天"), -1);
    EXPECT_EQ(d.wordFrequency(u"天气好"), -1);
    EXPECT_EQ(d.wordFrequency(u""), -1);
}

// A file that openDictionary must refuse. sql builds a schema lacking the words table, the poss
// table or the word index; an empty string gives a database with no tables at all.
struct BrokenDictionary {
    const char *name;
    const char *sql;  // run on a fresh file; nullptr: the file is not a database
};

class WordDictionaryRefuses : public ::testing::TestWithParam<BrokenDictionary> {};

// The first open throws DictionaryError. A second call neither throws nor opens, so the failure is
// reported only once. Even after setReady, every lookup then answers -1.
TEST_P(WordDictionaryRefuses, WithAnErrorOnceAndThenAnswersNoWord) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("dict.db"));
    // The schema is written through sqlite3 directly, so the test decides exactly which tables and
    // which index exist.
    if (GetParam().sql) {
        sqlite3 *db = nullptr;
        sqlite3_open(QFile::encodeName(file).constData(), &db);
        ASSERT_EQ(sqlite3_exec(db, GetParam().sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    } else {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file is 4096 bytes of letters with no SQLite header, so it is not a SQLite database.
        f.write(QByteArray(4096, 'x'));
    }
    WordDictionary d(file);
    EXPECT_THROW(d.openDictionary(), DictionaryError);
    EXPECT_NO_THROW(d.openDictionary()) << "a second open returns at once";
    EXPECT_FALSE(d.isOpen());
    d.setReady(true);
    EXPECT_EQ(d.wordFrequency(u"天气"), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WordDictionaryRefuses,
    ::testing::Values(
        BrokenDictionary{"not_a_database", nullptr},
        BrokenDictionary{"no_poss", "CREATE TABLE words(wid, word, wfreq); CREATE INDEX word ON words(word);"},
        BrokenDictionary{"no_word_index", "CREATE TABLE words(wid, word, wfreq); CREATE TABLE poss(wid, pos, pfreq, pid);"},
        BrokenDictionary{"no_words", "CREATE TABLE poss(wid, pos, pfreq, pid);"},
        BrokenDictionary{"empty_file", ""}),
    [](const auto &info) { return std::string(info.param.name); });

// A path whose folder does not exist is refused with the same exception as a broken file.
TEST(WordDictionary, MissingFileIsRefused) {
    WordDictionary d(QStringLiteral("/nonexistent/dict.db"));
    EXPECT_THROW(d.openDictionary(), DictionaryError);
}

// Whether another connection could take the write lock on the file now.
bool writerCanLock(const QString &file) {
    // BEGIN EXCLUSIVE fails with SQLITE_BUSY while another connection holds a lock on the file,
    // and with no busy timeout set it fails at once. Success therefore means the dictionary's
    // connection holds no lock at that moment.
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(file).constData(), &db);
    const bool ok = sqlite3_exec(db, "BEGIN EXCLUSIVE; COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// A dictionary in a folder whose name holds the characters a file address
// gives a meaning to, and words written to it by the dictionary builder.
QString buildDictionaryIn(const QTemporaryDir &dir, const QStringList &words) {
    const QString folder = dir.filePath(QStringLiteral("词典 %3F?#x"));
    EXPECT_TRUE(QDir().mkpath(folder));
    QByteArray text;
    for (const QString &w : words)
        text += w.toUtf8() + " 5 n\n";
    const QString source = folder + QStringLiteral("/dict.txt");
    QFile f(source);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    const QString target = folder + QStringLiteral("/dict.db");
    const DictionaryBuildResult r = buildDictionary(source, target);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return target;
}

// Nested ReadScopes on one dictionary are allowed, and neither they nor a cut inside them may hold
// a lock that blocks a writer. After the rebuild, the old connection keeps reading the replaced
// file: 今天 still answers 5 and 晴天 answers -1. A fresh Lexicon sees only 晴天, so 天气 splits for it.
TEST(WordDictionary, CutsTakeNoLockAndKeepReadingTheFileTheyOpened) {
    QTemporaryDir dir;
    const QString file = buildDictionaryIn(dir, {QStringLiteral("天气"), QStringLiteral("今天")});
    Lexicon lexicon;
    textfixtures::openReady(lexicon, file);
    {
        WordDictionary::ReadScope outer(lexicon.dictionary);
        {
            WordDictionary::ReadScope inner(lexicon.dictionary);
            EXPECT_EQ(lexicon.dictionary.wordFrequency(u"天气"), 5);
        }
        EXPECT_EQ(segmentText(QStringLiteral("今天天气"), lexicon), QStringLiteral("今天 天气"));
        EXPECT_TRUE(writerCanLock(file)) << "no lock on the dictionary, even inside a cut";
    }
    // A new dictionary replaces the file by rename; the open one goes on
    // answering from the file it opened, remembered answers and fresh seeks alike.
    buildDictionaryIn(dir, {QStringLiteral("晴天")});
    EXPECT_EQ(segmentText(QStringLiteral("今天天气"), lexicon), QStringLiteral("今天 天气"));
    EXPECT_EQ(lexicon.dictionary.wordFrequency(u"今天"), 5);
    EXPECT_EQ(lexicon.dictionary.wordFrequency(u"晴天"), -1);
    EXPECT_TRUE(writerCanLock(file));

    Lexicon fresh;
    textfixtures::openReady(fresh, file);
    EXPECT_EQ(segmentText(QStringLiteral("晴天天气"), fresh), QStringLiteral("晴天 天 气"));
}

// This test runs only when the real dictionary has been built. It checks common text end to end:
// punctuation is removed and the ASCII product code and the price stay whole.
TEST(segmentText, RealDictionaryCutsCommonText) {
    const QString file = textfixtures::realDictionaryPath();
    if (!QFile::exists(file))
        GTEST_SKIP() << "build/data/dict.db not built (scripts/data.sh)";
    Lexicon lexicon;
    textfixtures::openReady(lexicon, file);
    EXPECT_EQ(segmentText(QStringLiteral("我们在淘宝买了ABC123型号的手机，价格是3999元。"), lexicon),
              QStringLiteral("我们 在 淘宝 买 了 ABC123 型号 的 手机 价格 是 3999 元"));
    EXPECT_EQ(segmentText(QStringLiteral("中华人民共和国成立了"), lexicon), QStringLiteral("中华人民共和国 成立 了"));
}

} // namespace

namespace {

// The cut as the plain rule states it: the longest prefix of at most eight
// code units that is a dictionary word (one lookup per length) or a user
// word, else one code unit.
QString referenceCut(QString text, Lexicon &lexicon) {
    // One ReadScope covers the whole loop, as it would in a cut. Lengths are tried from min(size,
    // 8) down to 2 with one wordFrequency call each, and n stops at 1, so a single code unit is
    // always taken. Example: 中华人民, with 中华 and 人民 as words, tries 4, 3 and 2, takes 中华, then takes
    // 人民.
    WordDictionary::ReadScope scope(lexicon.dictionary);
    QString out;
    while (!text.isEmpty()) {
        // The length counts UTF-16 code units, so a character outside the basic plane uses two of
        // the eight.
        int n = int(std::min<qsizetype>(text.size(), 8));
        while (n > 1 && lexicon.dictionary.wordFrequency(QStringView(text).first(n)) == -1 &&
               !lexicon.userWords.isUserWord(text.left(n)))
            --n;
        out += text.left(n) + QLatin1Char(' ');
        text.remove(0, n);
    }
    return out;
}

// Three thousand random strings of 1 to 16 characters over a small alphabet are compared with
// referenceCut. The seed 7 makes a failure repeat. segmentChinese may make fewer dictionary seeks,
// but it must give the same cut. In the last check, nine 人 take the eight-unit word, because the
// nine-unit word is beyond the limit, and one 人 is left over.
TEST(segmentChinese, FewerSeeksCutExactlyAsOneLookupPerLength) {
    // Words nested in each other and sharing prefixes, so that the walk over
    // the sorted words has to stop, go on and seek again in every way.
    textfixtures::TinyDictionary dict({
        QStringLiteral("中国"), QStringLiteral("中国人"), QStringLiteral("中国人民"), QStringLiteral("中国人民银行"),
        QStringLiteral("中国银行"), QStringLiteral("中华"), QStringLiteral("中华人民共和国"), QStringLiteral("人民"),
        QStringLiteral("人民币"), QStringLiteral("国人"), QStringLiteral("银行"), QStringLiteral("和国"),
        QStringLiteral("共和国"), QStringLiteral("国民"), QStringLiteral("民国"), QStringLiteral("华人"),
        QStringLiteral("人人人人人人人人"), QStringLiteral("人人人人人人人人人"), QString::fromUtf8("\xF0\xA0\x80\x80" "人"),
    });
    Lexicon lexicon;
    textfixtures::openReady(lexicon, dict.path());
    lexicon.userWords.addUserWord(QStringLiteral("民银"));
    lexicon.userWords.addUserWord(QStringLiteral("行中华人"));
    const QString alphabet = QStringLiteral("中国人民银行华共和币") + QString::fromUtf8("\xF0\xA0\x80\x80");
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pick(0, int(alphabet.size()) - 1);
    std::uniform_int_distribution<int> length(1, 16);
    for (int i = 0; i < 3000; ++i) {
        QString text;
        const int n = length(rng);
        for (int k = 0; k < n; ++k)
            text += alphabet[pick(rng)];
        // ASSERT stops at the first mismatch and prints that input, so the failing case can be
        // replayed.
        ASSERT_EQ(segmentChinese(text, lexicon), referenceCut(text, lexicon)) << text.toStdString();
    }
    EXPECT_EQ(segmentChinese(QString(9, QChar(u'人')), lexicon), QStringLiteral("人人人人人人人人 人 "));
}

// The same equivalence is checked on a long real passage, where the real dictionary holds many
// words that share prefixes.
TEST(segmentChinese, RealDictionaryCutsTheManualPagesAsOneLookupPerLength) {
    const QString file = textfixtures::realDictionaryPath();
    if (!QFile::exists(file))
        GTEST_SKIP() << "build/data/dict.db not built (scripts/data.sh)";
    Lexicon lexicon;
    textfixtures::openReady(lexicon, file);
    const QString text = QStringLiteral(
        "列出指定文件默认为当前目录的信息如果既没有指定中任何一个也没有指定则按字母排序项目必选参数对长短选项同时适用"
        "不要忽略以点号起始的条目与同时使用时列出每个文件的作者将无法显示的字符显示为风格的转义形式中华人民共和国成立了");
    EXPECT_EQ(segmentChinese(text, lexicon), referenceCut(text, lexicon));
}

} // namespace
