// The start-up unit: the seller's keywords become user words, then the
// dictionary opens; any failure is one event and leaves the dictionary unused.
#include "TestSupport.h"
#include "TextFixtures.h"

#include "text/DictionaryStartup.h"
#include "text/Keywords.h"
#include "text/Segmenter.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

using namespace sabeli;

namespace {

class RecordedEvents : public EventSink {
public:
    void addEvent(const QString &text) override { lines.append(text); }
    QStringList lines;
};

class FakeKeywords : public KeywordSource {
public:
    QStringList questionRows;
    bool topicsReadable = true;
    QStringList topicRows;
    bool failQuestions = false;

    QStringList questions() override {
        if (failQuestions)
            throw KeywordSourceError("NULL question");
        return questionRows;
    }
    bool hasTopics() override { return topicsReadable; }
    QStringList topicKeywordTexts() override { return topicRows; }
};

const QString kStarted = QStringLiteral("初始化字典");
const QString kFailed = QStringLiteral("初始化字典错误");

TEST(SplitQuestion, SeparatesQuestionAndKeywords) {
    struct Case {
        const char *stored;
        const char *question;
        QStringList keywords;
    } cases[] = {
        {"多少钱", "多少钱", {}},
        {"多少钱||价格||价钱", "多少钱", {"价格", "价钱"}},
        {"多少钱||||价格||", "多少钱", {"价格"}},
        {"||价格||价钱", "价格", {"价钱"}},
        {"||", "", {}},
        {"a|b||c", "a|b", {"c"}},
    };
    for (const Case &c : cases) {
        const QuestionParts p = splitQuestion(QString::fromUtf8(c.stored));
        EXPECT_EQ(p.question, QString::fromUtf8(c.question)) << c.stored;
        EXPECT_EQ(p.keywords, c.keywords) << c.stored;
    }
    EXPECT_EQ(splitQuestion(QStringLiteral("q||a||b")).keywordText(), QStringLiteral("a b "));
}

TEST(TopicKeywords, AllButTheFirstOfCommasAndBlanks) {
    EXPECT_EQ(topicKeywords(QStringLiteral("价格,价钱，多少钱")), (QStringList{"价钱", "多少钱"}));
    EXPECT_EQ(topicKeywords(QStringLiteral(" 快递  ,,物流 运费 ")), (QStringList{"物流", "运费"}));
    EXPECT_EQ(topicKeywords(QStringLiteral("售后")), QStringList());
    EXPECT_EQ(topicKeywords(QString()), QStringList());
}

TEST(InitDictionary, LoadsKeywordsOpensAndMarksReady) {
    textfixtures::TinyDictionary dict({QStringLiteral("天气")});
    FakeKeywords source;
    source.questionRows = {QStringLiteral("怎么买||小米手机||红米"), QStringLiteral("发什么快递")};
    source.topicRows = {QStringLiteral("价格,价钱，多少钱")};
    Lexicon lexicon;
    RecordedEvents events;
    EXPECT_TRUE(InitDictionary(lexicon, &source, dict.path(), events));
    EXPECT_EQ(events.lines, QStringList{kStarted});
    EXPECT_TRUE(lexicon.dictionary.ready());
    for (const char *w : {"小米手机", "红米", "价钱", "多少钱"})
        EXPECT_TRUE(lexicon.userWords.IsUserWord(QString::fromUtf8(w))) << w;
    for (const char *w : {"怎么买", "发什么快递", "价格"})
        EXPECT_FALSE(lexicon.userWords.IsUserWord(QString::fromUtf8(w))) << w;
    EXPECT_EQ(SegmentText(QStringLiteral("今天天气，小米手机多少钱"), lexicon),
              QStringLiteral("今 天 天气 小米手机 多少钱"));
}

TEST(InitDictionary, TopicsAreSkippedWhenTheirTableCannotBeRead) {
    textfixtures::TinyDictionary dict({QStringLiteral("天气")});
    FakeKeywords source;
    source.topicsReadable = false;
    source.topicRows = {QStringLiteral("价格,价钱")};
    Lexicon lexicon;
    RecordedEvents events;
    EXPECT_TRUE(InitDictionary(lexicon, &source, dict.path(), events));
    EXPECT_FALSE(lexicon.userWords.IsUserWord(QStringLiteral("价钱")));
}

TEST(InitDictionary, KnowledgeBaseErrorSkipsTheDictionaryForTheRun) {
    textfixtures::TinyDictionary dict({QStringLiteral("天气")});
    FakeKeywords source;
    source.failQuestions = true;
    Lexicon lexicon;
    RecordedEvents events;
    EXPECT_FALSE(InitDictionary(lexicon, &source, dict.path(), events));
    EXPECT_EQ(events.lines, QStringList{kFailed});
    EXPECT_FALSE(lexicon.dictionary.ready());
    EXPECT_EQ(SegmentText(QStringLiteral("天气"), lexicon), QStringLiteral("天 气"));
}

TEST(InitDictionary, NoKnowledgeBaseIsAnError) {
    textfixtures::TinyDictionary dict({QStringLiteral("天气")});
    Lexicon lexicon;
    RecordedEvents events;
    EXPECT_FALSE(InitDictionary(lexicon, nullptr, dict.path(), events));
    EXPECT_EQ(events.lines, QStringList{kFailed});
}

TEST(InitDictionary, MissingDictionaryKeepsUserWordsWorking) {
    FakeKeywords source;
    source.questionRows = {QStringLiteral("怎么买||小米手机")};
    Lexicon lexicon;
    RecordedEvents events;
    EXPECT_FALSE(InitDictionary(lexicon, &source, QStringLiteral("/nonexistent/dict.db"), events));
    EXPECT_EQ(events.lines, (QStringList{kStarted, kFailed}));
    EXPECT_FALSE(lexicon.dictionary.ready());
    EXPECT_EQ(SegmentText(QStringLiteral("买小米手机"), lexicon), QStringLiteral("买 小米手机"));
}

// sabeli-admin segment runs the same unit on a home folder.
TEST(AdminSegment, CutsArgumentOrEachInputLineWithTheHomeFoldersWords) {
    testsupport::TempHome home;
    textfixtures::TinyDictionary dict({QStringLiteral("天气"), QStringLiteral("手机")});
    ASSERT_TRUE(QFile::copy(dict.path(), home.file("dict.db")));
    auto noKb = testsupport::runProgram("sabeli-admin", {"--home=" + home.path(), "segment", "天气"});
    EXPECT_EQ(noKb.exitCode, 0);
    EXPECT_EQ(noKb.out, QStringLiteral("天 气\n")) << "without a knowledge base the dictionary is not used";
    EXPECT_TRUE(noKb.err.contains(kFailed));

    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(home.file("data.db")).constData(), &db);
    sqlite3_exec(db,
                 "CREATE TABLE t_qa(ID INTEGER PRIMARY KEY, QUESTION TEXT, ANSWER TEXT, PARENT INTEGER);"
                 "CREATE TABLE t_topic(ID INTEGER PRIMARY KEY, KEYWORD TEXT);"
                 "INSERT INTO t_qa VALUES(1, '怎么买||小米手机', 'a', 1);"
                 "INSERT INTO t_qa VALUES(2, '学来的||红米', 'a', 99999);"
                 "INSERT INTO t_topic VALUES(1, '价格,多少钱');",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
    auto lines = testsupport::runProgram("sabeli-admin", {"--home=" + home.path(), "segment"},
                                         QStringLiteral("今天天气\n\n小米手机红米多少钱?\n").toUtf8());
    EXPECT_EQ(lines.exitCode, 0) << lines.err.toStdString();
    EXPECT_EQ(lines.out, QStringLiteral("今 天 天气\n\n小米手机 红 米 多少钱\n"));
    EXPECT_EQ(lines.err, kStarted + QLatin1Char('\n'));
}

TEST(AdminInit, PutsTheDictionaryIntoTheHomeFolder) {
    testsupport::TempHome home;
    auto r = testsupport::runProgram("sabeli-admin", {"--home=" + home.path(), "init"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    WordDictionary d(home.file("dict.db"));
    ASSERT_NO_THROW(d.OpenDictionary());
    d.setReady(true);
    EXPECT_NE(d.WordFrequency(u"中国"), -1);
    const QByteArray before = testsupport::readAll(home.file("dict.db")).left(100);
    auto again = testsupport::runProgram("sabeli-admin", {"--home=" + home.path(), "init"});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_FALSE(again.out.contains(QStringLiteral("dict.db"))) << "an existing dictionary is left alone";
}

} // namespace
