// The start-up unit: the seller's keywords become user words, then the
// dictionary opens; any failure is one event and leaves the dictionary unused.
#include "TestSupport.h"
#include "TextFixtures.h"

#include "answer/TextStartupWords.h"
#include "kb/Keywords.h"
#include "kb/KnowledgeBase.h"
#include "testing/RecordingSinks.h"
#include "text/Segmenter.h"

#include <gtest/gtest.h>

using namespace sabeli;

namespace {

using testsupport::RecordingEvents;
using testsupport::RecordingMessages;

// A real local knowledge base in a temporary folder.
class TempKb {
public:
    // home is declared before kb, so the folder exists before kb opens its file and is removed
    // only after kb is destroyed.
    TempKb() { EXPECT_TRUE(kb.openLocal(home.file("data.db"))) << kb.openError().toStdString(); }
    testsupport::TempHome home;
    KnowledgeBase kb;
};

// The exact event lines that loading reports when it starts and when it fails.
const QString kStarted = QStringLiteral("初始化字典");
const QString kFailed = QStringLiteral("初始化字典错误");

// The text before the first "||" is the question. The rest is split on "||" with empty pieces
// dropped, and a single "|" stays inside a piece. keywordText puts a space after each keyword, so
// "q||a||b" gives "a b ".
TEST(SplitQuestion, SeparatesQuestionAndKeywords) {
    struct Case {
        const char *stored;
        const char *question;
        QStringList keywords;
    } cases[] = {
        {"多少钱", "多少钱", {}},
        {"多少钱||价格||价钱", "多少钱", {"价格", "价钱"}},
        {"多少钱||||价格||", "多少钱", {"价格"}},
        {"||价格||价钱", "", {"价格", "价钱"}},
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

// Splits on ASCII commas, full-width commas and blanks, drops empty pieces, and then drops the
// first piece; a single piece leaves nothing.
TEST(TopicKeywords, AllButTheFirstOfCommasAndBlanks) {
    EXPECT_EQ(topicKeywords(QStringLiteral("价格,价钱，多少钱")), (QStringList{"价钱", "多少钱"}));
    EXPECT_EQ(topicKeywords(QStringLiteral(" 快递  ,,物流 运费 ")), (QStringList{"物流", "运费"}));
    EXPECT_EQ(topicKeywords(QStringLiteral("售后")), QStringList());
    EXPECT_EQ(topicKeywords(QString()), QStringList());
}

// Keywords after "||" in questions and every topic keyword but the first become user words.
// Question texts, the first topic keyword and self-learned entries do not, and a topic whose
// KEYWORD is NULL causes no failure.
TEST(StartupWords, LoadKeywordsOpenTheDictionaryAndMarkItReady) {
    textfixtures::TinyDictionary dict({QStringLiteral("天气")});
    TempKb db;
    ASSERT_TRUE(db.kb.insertQuestion(QStringLiteral("怎么买||小米手机||红米"), QStringLiteral("a"), 1, 0, QString()));
    ASSERT_TRUE(db.kb.insertQuestion(QStringLiteral("发什么快递"), QStringLiteral("a"), 1, 0, QString()));
    ASSERT_TRUE(db.kb.insertSelfLearned(QStringLiteral("学来的||荣耀"), QStringLiteral("a")));
    ASSERT_TRUE(db.kb.insertTopic(QStringLiteral("价格"), QStringLiteral("价格,价钱，多少钱"), 0));
    ASSERT_TRUE(db.kb.executeSql(QStringLiteral("INSERT INTO t_topic(NAME, KEYWORD, PARENT) VALUES('x', NULL, 0)")));
    Lexicon lexicon;
    RecordingEvents events;
    RecordingMessages messages;
    TextStartupWords words(lexicon, dict.path(), events);
    db.kb.loadStartupWords(messages, events, &words);
    EXPECT_EQ(events.lines, QStringList{kStarted});
    EXPECT_TRUE(lexicon.dictionary.ready());
    for (const char *w : {"小米手机", "红米", "价钱", "多少钱"})
        EXPECT_TRUE(lexicon.userWords.isUserWord(QString::fromUtf8(w))) << w;
    for (const char *w : {"怎么买", "发什么快递", "价格", "荣耀", "学来的"})
        EXPECT_FALSE(lexicon.userWords.isUserWord(QString::fromUtf8(w))) << w;
    // "今天" is neither a dictionary word nor a user word, so it splits into single characters, and
    // the full-width comma is dropped.
    EXPECT_EQ(segmentText(QStringLiteral("今天天气，小米手机多少钱"), lexicon),
              QStringLiteral("今 天 天气 小米手机 多少钱"));
}

// A NULL question fails the load, gives two events, and leaves the dictionary neither ready nor
// open, so segmentation falls back to single characters.
TEST(StartupWords, NullQuestionSkipsTheDictionaryForTheRun) {
    textfixtures::TinyDictionary dict({QStringLiteral("天气")});
    TempKb db;
    ASSERT_TRUE(db.kb.executeSql(QStringLiteral("INSERT INTO t_qa(QUESTION, ANSWER, PARENT, KU) VALUES(NULL, 'a', 1, 0)")));
    Lexicon lexicon;
    RecordingEvents events;
    RecordingMessages messages;
    TextStartupWords words(lexicon, dict.path(), events);
    EXPECT_FALSE(db.kb.loadStartupWords(messages, events, &words));
    // The second event names the file and what is wrong with it.
    ASSERT_EQ(events.lines.size(), 2) << events.lines.join('|').toStdString();
    EXPECT_EQ(events.lines[0], kFailed);
    EXPECT_TRUE(events.lines[1].startsWith(QStringLiteral("知识库 ") + db.home.file("data.db")))
        << events.lines[1].toStdString();
    EXPECT_FALSE(lexicon.dictionary.ready());
    EXPECT_FALSE(lexicon.dictionary.isOpen());
    EXPECT_EQ(segmentText(QStringLiteral("天气"), lexicon), QStringLiteral("天 气"));
}

// An unopened knowledge base gives only the failure event, without the start event.
TEST(StartupWords, KnowledgeBaseNotOpenIsAnError) {
    textfixtures::TinyDictionary dict({QStringLiteral("天气")});
    KnowledgeBase kb;
    Lexicon lexicon;
    RecordingEvents events;
    RecordingMessages messages;
    TextStartupWords words(lexicon, dict.path(), events);
    EXPECT_FALSE(kb.loadStartupWords(messages, events, &words));
    EXPECT_EQ(events.lines, QStringList{kFailed});
    EXPECT_FALSE(lexicon.dictionary.ready());
}

// The load still succeeds and the user word is still cut whole; the failure events name the
// missing file.
TEST(StartupWords, MissingDictionaryKeepsUserWordsWorking) {
    TempKb db;
    ASSERT_TRUE(db.kb.insertQuestion(QStringLiteral("怎么买||小米手机"), QStringLiteral("a"), 1, 0, QString()));
    Lexicon lexicon;
    RecordingEvents events;
    RecordingMessages messages;
    TextStartupWords words(lexicon, QStringLiteral("/nonexistent/dict.db"), events);
    // The knowledge base was read: only the dictionary is missing.
    EXPECT_TRUE(db.kb.loadStartupWords(messages, events, &words));
    EXPECT_EQ(events.lines,
              (QStringList{kStarted, kFailed, QStringLiteral("词典 /nonexistent/dict.db 不存在")}));
    EXPECT_FALSE(lexicon.dictionary.ready());
    EXPECT_EQ(segmentText(QStringLiteral("买小米手机"), lexicon), QStringLiteral("买 小米手机"));
}

// sabeli-admin segment runs the same unit on a home folder.
TEST(AdminSegment, CutsArgumentOrEachInputLineWithTheHomeFoldersWords) {
    testsupport::TempHome home;
    textfixtures::TinyDictionary dict({QStringLiteral("天气"), QStringLiteral("手机")});
    // dict.db knows "天气", but data.db is not a database, so segmentation must ignore the
    // dictionary, succeed and report the failure on stderr.
    ASSERT_TRUE(QFile::copy(dict.path(), home.file("dict.db")));
    testsupport::writeAll(home.file("data.db"), "not a database");
    auto noKb = testsupport::runProgram("sabeli-admin", {"--home=" + home.path(), "segment", "天气"});
    EXPECT_EQ(noKb.exitCode, 0);
    EXPECT_EQ(noKb.out, QStringLiteral("天 气\n")) << "without a knowledge base the dictionary is not used";
    EXPECT_TRUE(noKb.err.contains(kFailed));
    QFile::remove(home.file("data.db"));

    {
        KnowledgeBase kb;
        ASSERT_TRUE(kb.openLocal(home.file("data.db")));
        ASSERT_TRUE(kb.insertQuestion(QStringLiteral("怎么买||小米手机"), QStringLiteral("a"), 1, 0, QString()));
        ASSERT_TRUE(kb.insertSelfLearned(QStringLiteral("学来的||红米"), QStringLiteral("a")));
        ASSERT_TRUE(kb.insertTopic(QStringLiteral("价格"), QStringLiteral("价格,多少钱"), 0));
    }
    // Each input line is cut on its own, and a blank line stays blank. "红米" comes only from a
    // self-learned entry, so it splits; "?" is dropped.
    auto lines = testsupport::runProgram("sabeli-admin", {"--home=" + home.path(), "segment"},
                                         QStringLiteral("今天天气\n\n小米手机红米多少钱?\n").toUtf8());
    EXPECT_EQ(lines.exitCode, 0) << lines.err.toStdString();
    EXPECT_EQ(lines.out, QStringLiteral("今 天 天气\n\n小米手机 红 米 多少钱\n"));
    // A successful load prints only the start event.
    EXPECT_EQ(lines.err, kStarted + QLatin1Char('\n'));
}

TEST(AdminInit, PutsTheDictionaryIntoTheHomeFolder) {
    testsupport::TempHome home;
    auto r = testsupport::runProgram("sabeli-admin", {"--home=" + home.path(), "init"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The file written by init must open as a dictionary and know "中国".
    WordDictionary d(home.file("dict.db"));
    ASSERT_NO_THROW(d.openDictionary());
    d.setReady(true);
    EXPECT_NE(d.wordFrequency(u"中国"), -1);
    const QByteArray before = testsupport::readAll(home.file("dict.db")).left(100);
    auto again = testsupport::runProgram("sabeli-admin", {"--home=" + home.path(), "init"});
    EXPECT_EQ(again.exitCode, 0);
    // A second init still succeeds and does not report writing dict.db.
    EXPECT_FALSE(again.out.contains(QStringLiteral("dict.db"))) << "an existing dictionary is left alone";
}

} // namespace
