// The index searches and their scoring, over small indexes written by the
// tests with blank-separated words (so word lengths are exact).
#include "IndexFixture.h"
#include "TestSupport.h"

#include "answer/QaSearcher.h"

#include <gtest/gtest.h>

using namespace sabeli;
using testsupport::IndexedRecord;
using testsupport::IndexedTopic;

namespace {

class SearchTest : public ::testing::Test {
protected:
    QString folder() const { return home.file(QStringLiteral("index")); }
    void index(const std::vector<IndexedRecord> &records, const std::vector<IndexedTopic> &topics = {}) {
        testsupport::writeIndex(folder(), records, topics);
    }
    QaSearcher searcher() const { return QaSearcher(folder(), testsupport::blankTools()); }

    QaHitList questions(const QString &text, SearchOptions options = {}) const {
        QaHitList hits;
        searcher().searchQuestions(hits, text, options);
        return hits;
    }
    QaHitList keywords(const QString &text, SearchOptions options = {}) const {
        QaHitList hits;
        searcher().searchKeywords(hits, text, options);
        return hits;
    }

    testsupport::TempHome home;
};

QStringList answersOf(const QaHitList &hits) {
    QStringList out;
    for (const QaHit &h : hits)
        out << h.answer;
    return out;
}

} // namespace

TEST(QaSearcherText, isSearchable) {
    struct Case {
        const char *text;
        bool searchable;
    } cases[] = {
        {"", false},
        {"a", false},        // one letter
        {"Z", false},
        {"中", true},        // one CJK character
        {"7", true},         // one decimal digit
        {"\u0663", true},    // one Arabic-Indic digit
        {"。", false},
        {" ", false},
        {"ok", true},
        {"!?", false},
        {"a!", true},
        {"?中", true},
        {"...5", true},
        {"\U0001F600", false},  // an emoji alone is two code units and no word
    };
    for (const Case &c : cases)
        EXPECT_EQ(QaSearcher::isSearchable(QString::fromUtf8(c.text)), c.searchable) << c.text;
}

TEST(QaSearcherList, PromoteBestPutsTheFirstHighestScoreInFront) {
    struct Case {
        std::vector<int> scores;
        int frontIndex;  // position of the expected front hit in `scores`
    } cases[] = {
        {{50, 160, 60}, 1},
        {{60, 160, 160}, 1},  // ties keep the earlier hit in front
        {{10, 20, 30}, 2},
        {{100}, 0},
        {{0, 0}, 0},
    };
    for (const Case &c : cases) {
        QaHitList hits;
        for (size_t i = 0; i < c.scores.size(); ++i)
            hits.append(QaHit{QString::number(i), {}, QString::number(i), {}, QStringLiteral("M"), c.scores[i]});
        QaSearcher::promoteBest(hits);
        ASSERT_EQ(hits.size(), qsizetype(c.scores.size()));
        EXPECT_EQ(hits.front().id, QString::number(c.frontIndex));
    }
    QaHitList empty;
    QaSearcher::promoteBest(empty);
    EXPECT_TRUE(empty.isEmpty());
}

TEST(QaSearcherList, HasAnswerComparesTheExactAnswerText) {
    QaHitList hits{QaHit{QStringLiteral("1"), QStringLiteral("q"), QStringLiteral("same"), {}, QStringLiteral("M"), 60}};
    EXPECT_TRUE(QaSearcher::hasAnswer(hits, QaHit{{}, QStringLiteral("other"), QStringLiteral("same"), {}, {}, 0}));
    EXPECT_FALSE(QaSearcher::hasAnswer(hits, QaHit{{}, QStringLiteral("q"), QStringLiteral("same "), {}, {}, 0}));
    EXPECT_FALSE(QaSearcher::hasAnswer({}, hits.front()));
}

TEST_F(SearchTest, ExactQuestionScoresHundredAndTwoHundredInThePreferredTopic) {
    index({{"aa bb", "A", {}, 0, 2, "7", {}}});
    struct Case {
        int preferred;
        int score;
    } cases[] = {{0, 100}, {2, 200}, {5, 100}};  // topic 5: the record comes back as the fallback
    for (const Case &c : cases) {
        QaHitList hits = questions(QStringLiteral("aa bb"), {.threshold = 600, .maximum = 3, .highestKu = 0, .preferredTopic = c.preferred});
        ASSERT_EQ(hits.size(), 1) << c.preferred;
        EXPECT_EQ(hits[0].score, c.score) << c.preferred;
        EXPECT_EQ(hits[0].kind, QStringLiteral("M"));
        EXPECT_EQ(hits[0].id, QStringLiteral("7"));
        EXPECT_EQ(hits[0].question, QStringLiteral("aa bb"));
        EXPECT_EQ(hits[0].answer, QStringLiteral("A"));
    }
}

TEST_F(SearchTest, BothWayCoverageAgainstTheThreshold) {
    // The stored question has two words of two letters: D = 4.
    index({{"aa bb", "A"}});
    struct Case {
        const char *message;
        int threshold;
        int score;  // 0: not found
    } cases[] = {
        {"aa bb cc", 600, 100},     // t = 666
        {"aa bb cc dd", 600, 0},    // t = 500
        {"aa bb ccc", 600, 0},      // t = 571
        {"aa bb cc dd", 500, 0},    // 500 means 600
        {"aa bb cc", 900, 100},     // 900 means 600
        {"aa bb ccc", 501, 100},    // 501 is used as given
        {"aa bb cc", 899, 0},       // 899 is used as given
        {"aa bb", 899, 100},
        {"aa", 600, 0},             // u = 500
        {"bb aa", 600, 100},        // order does not matter
        {"aa bb aa", 600, 100},     // repeats count on the message side: M = 6, Q = 6, u = 1500
    };
    for (const Case &c : cases) {
        QaHitList hits = questions(QString::fromUtf8(c.message), {.threshold = c.threshold});
        if (c.score == 0) {
            EXPECT_TRUE(hits.isEmpty()) << c.message << " @" << c.threshold;
        } else {
            ASSERT_EQ(hits.size(), 1) << c.message << " @" << c.threshold;
        }
    }
}

TEST_F(SearchTest, QuestionScoreIsTheStoredQuestionsCoverage) {
    // D = 6 ("aa bb cc"): a message with two of the words covers u = 666 -> score 66.
    index({{"aa bb cc", "A"}, {"  aa  ", "B"}});
    QaHitList hits = questions(QStringLiteral("aa bb"));
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0].answer, QStringLiteral("A"));
    EXPECT_EQ(hits[0].score, 66);
    // The stored question is trimmed before it is cut.
    hits = questions(QStringLiteral("aa"));
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0].answer, QStringLiteral("B"));
}

TEST_F(SearchTest, QuestionsRespectHighestKuAndMax) {
    index({{"aa bb", "auto", {}, 0}, {"aa bb", "manual", {}, 1}, {"aa bb", "learned", {}, 1, 99999},
           {"aa bb", "auto2", {}, 0}, {"aa bb", "auto3", {}, 0}});
    QStringList automatic = answersOf(questions(QStringLiteral("aa bb"), {.threshold = 600, .maximum = 10, .highestKu = 0}));
    automatic.sort();
    EXPECT_EQ(automatic, (QStringList{"auto", "auto2", "auto3"}));
    EXPECT_EQ(questions(QStringLiteral("aa bb"), {.threshold = 600, .maximum = 10, .highestKu = 1}).size(), 5);
    EXPECT_EQ(questions(QStringLiteral("aa bb"), {.threshold = 600, .maximum = 2, .highestKu = 1}).size(), 2);
}

TEST_F(SearchTest, QuestionFallbackOnlyWhenNothingInThePreferredTopic) {
    index({{"aa bb", "topic2", {}, 0, 2}, {"aa bb cc", "topic4", {}, 0, 4}});
    // Nothing in topic 3: the best other record comes back, without the bonus.
    QaHitList hits = questions(QStringLiteral("aa bb"), {.threshold = 600, .maximum = 3, .highestKu = 0, .preferredTopic = 3});
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0].score, 100);
    EXPECT_EQ(hits[0].answer, QStringLiteral("topic2"));
    // Something in topic 4: only that one.
    hits = questions(QStringLiteral("aa bb"), {.threshold = 600, .maximum = 3, .highestKu = 0, .preferredTopic = 4});
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0].answer, QStringLiteral("topic4"));
    EXPECT_EQ(hits[0].score, 166);
    // A list that already holds a hit gets no fallback.
    hits = {QaHit{{}, {}, QStringLiteral("earlier"), {}, QStringLiteral("K"), 50}};
    searcher().searchQuestions(hits, QStringLiteral("aa bb"), {.threshold = 600, .maximum = 3, .highestKu = 0, .preferredTopic = 3});
    EXPECT_EQ(answersOf(hits), QStringList{"earlier"});
}

TEST_F(SearchTest, OnlyTheFirstTwentyIndexHitsAreExamined) {
    // 25 records share the word "aa"; only the shortest question qualifies and
    // it ranks last by relevance, beyond the 20 examined.
    std::vector<IndexedRecord> records;
    for (int i = 0; i < 25; ++i)
        records.push_back({QStringLiteral("aa aa aa x%1 y%1 z%1 w%1").arg(i), QStringLiteral("long%1").arg(i)});
    index(records);
    EXPECT_TRUE(questions(QStringLiteral("aa")).isEmpty());
    records.push_back({QStringLiteral("aa"), QStringLiteral("short")});
    index(records);
    EXPECT_EQ(answersOf(questions(QStringLiteral("aa"))), QStringList{"short"});
}

TEST_F(SearchTest, KeywordsScoreFiftyAndHundredFiftyInThePreferredTopic) {
    index({{"q one", "A", QStringLiteral("kw"), 0, 2}});
    struct Case {
        int preferred;
        int score;
    } cases[] = {{0, 50}, {2, 150}, {3, 50}};
    for (const Case &c : cases) {
        QaHitList hits = keywords(QStringLiteral("my kw please"), {.maximum = 3, .highestKu = 0, .preferredTopic = c.preferred});
        ASSERT_EQ(hits.size(), 1) << c.preferred;
        EXPECT_EQ(hits[0].kind, QStringLiteral("K"));
        EXPECT_EQ(hits[0].score, c.score) << c.preferred;
    }
    EXPECT_TRUE(keywords(QStringLiteral("q one")).isEmpty());  // questions are not keywords
}

TEST_F(SearchTest, KeywordHitsWithTheSameAnswerAppearOnce) {
    index({{"q1", "same", QStringLiteral("kw")}, {"q2", "same", QStringLiteral("kw")},
           {"q3", "other", QStringLiteral("kw")}});
    QStringList answers = answersOf(keywords(QStringLiteral("kw")));
    answers.sort();
    EXPECT_EQ(answers, (QStringList{"other", "same"}));
    // A hit already in the list (from the question search) is not repeated.
    QaHitList hits{QaHit{{}, {}, QStringLiteral("other"), {}, QStringLiteral("M"), 100}};
    searcher().searchKeywords(hits, QStringLiteral("kw"), {.maximum = 3, .highestKu = 0, .preferredTopic = 0});
    answers = answersOf(hits);
    EXPECT_EQ(answers.count(QStringLiteral("other")), 1);
    EXPECT_EQ(answers.count(QStringLiteral("same")), 1);
}

TEST_F(SearchTest, KeywordRecordsAskingAfterYouGoBehind) {
    // Both in the preferred topic; the one whose question holds "你" is not
    // promoted and goes behind, whatever the index order.
    for (int order = 0; order < 2; ++order) {
        std::vector<IndexedRecord> records{{"你在吗", "greeting", QStringLiteral("kw"), 0, 2},
                                           {"价格", "price", QStringLiteral("kw"), 0, 2}};
        if (order)
            std::swap(records[0], records[1]);
        index(records);
        QaHitList hits = keywords(QStringLiteral("kw"), {.maximum = 3, .highestKu = 0, .preferredTopic = 2});
        ASSERT_EQ(hits.size(), 2);
        EXPECT_EQ(hits[0].answer, QStringLiteral("price"));
        EXPECT_EQ(hits[0].score, 150);
        EXPECT_EQ(hits[1].answer, QStringLiteral("greeting"));
        EXPECT_EQ(hits[1].score, 50);
        // Without a preferred topic the promoted one goes ahead of this call's other hits.
        QaHitList existing{QaHit{{}, {}, QStringLiteral("earlier"), {}, QStringLiteral("M"), 10}};
        searcher().searchKeywords(existing, QStringLiteral("kw"), {.maximum = 3, .highestKu = 0, .preferredTopic = 0});
        ASSERT_EQ(existing.size(), 3);
        // promoteBest swapped the first 50 to the front: the promoted hit.
        EXPECT_EQ(existing[0].answer, QStringLiteral("price"));
        EXPECT_EQ(existing.last().answer, QStringLiteral("greeting"));
    }
}

TEST_F(SearchTest, KeywordFallbackAndExaminedCount) {
    index({{"q1", "topic2", QStringLiteral("kw"), 0, 2}, {"q2", "manual", QStringLiteral("kw"), 1, 3}});
    QaHitList hits = keywords(QStringLiteral("kw"), {.maximum = 3, .highestKu = 0, .preferredTopic = 3});  // topic 3 has only a manual record
    EXPECT_EQ(answersOf(hits), QStringList{"topic2"});
    EXPECT_EQ(hits[0].score, 50);
    hits = keywords(QStringLiteral("kw"), {.maximum = 3, .highestKu = 1, .preferredTopic = 3});
    EXPECT_EQ(answersOf(hits), QStringList{"manual"});
    EXPECT_EQ(hits[0].score, 150);
    EXPECT_EQ(keywords(QStringLiteral("kw"), {.maximum = 1, .highestKu = 1, .preferredTopic = 0}).size(), 1);  // max limits the examined hits
    EXPECT_TRUE(keywords(QStringLiteral("kw"), {.maximum = 0, .highestKu = 1, .preferredTopic = 0}).isEmpty());
}

TEST_F(SearchTest, AnswersSkipDuplicatesAndAnswersTheMessageNearlyFills) {
    index({{"q1", "aa bb cc d"}, {"q2", "aa bb cc d"}, {"q3", "aa bb xx yy zz ww"}});
    QaSearcher s = searcher();
    struct Case {
        const char *message;
        QStringList answers;
    } cases[] = {
        {"aa bb cc", {"aa bb xx yy zz ww"}},  // 8 of 10 characters: 80, rejected
        {"aa bb", {"aa bb cc d", "aa bb xx yy zz ww"}},
        {"aa bb qq", {"aa bb xx yy zz ww"}},  // 4 of 6 = 666 > 600; 8 of 10 characters
        {"aa bb qqq", {}},                   // 4 of 7 = 571
    };
    for (const Case &c : cases) {
        QaHitList hits;
        s.searchAnswers(hits, QString::fromUtf8(c.message), {.maximum = 10});
        QStringList answers = answersOf(hits);
        answers.sort();
        EXPECT_EQ(answers, c.answers) << c.message;
        for (const QaHit &h : hits)
            EXPECT_EQ(h.kind, QStringLiteral("K"));
    }
    QaHitList hits;
    s.searchAnswers(hits, QStringLiteral("aa bb"), {.maximum = 1});
    EXPECT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0].score, 1000);
}

TEST_F(SearchTest, AnswerSearchTakesQuerySyntaxLiterally) {
    index({{"q1", "shipping is free"}, {"q2", "OR more"}});
    for (const char *message : {"free?", "free:", "(free", "free OR", "AND free is!"}) {
        QaHitList hits;
        searcher().searchAnswers(hits, QString::fromUtf8(message), {.maximum = 10});
        EXPECT_EQ(answersOf(hits), QStringList{"shipping is free"}) << message;
    }
    EXPECT_EQ(answersOf(questions(QStringLiteral("OR"))), QStringList{});
    index({{"OR", "an or answer"}});
    EXPECT_EQ(answersOf(questions(QStringLiteral("OR"))), QStringList{"an or answer"});
}

TEST_F(SearchTest, FindTopicTakesTheBestTopicAndLeavesTheVariableWhenNone) {
    index({{"aa", "A"}}, {{2, QStringLiteral("post ship parcel")}, {3, QStringLiteral("refund return")}});
    struct Case {
        const char *message;
        int before;
        int after;
    } cases[] = {
        {"where is my parcel", 0, 2},
        {"refund please", 2, 3},
        {"hello", 3, 3},
        {"a", 4, 4},      // not searchable
        {"aa", 5, 5},     // a question, not a topic
    };
    for (const Case &c : cases) {
        const int topic = searcher().findTopic(QString::fromUtf8(c.message)).value_or(c.before);
        EXPECT_EQ(topic, c.after) << c.message;
    }
}

TEST_F(SearchTest, NoIndexFindsNothingQuietly) {
    QaSearcher s = searcher();
    const int topic = s.findTopic(QStringLiteral("aa")).value_or(9);
    EXPECT_EQ(topic, 9);
    QaHitList hits{QaHit{{}, {}, QStringLiteral("kept"), {}, QStringLiteral("K"), 5},
                   QaHit{{}, {}, QStringLiteral("best"), {}, QStringLiteral("K"), 50}};
    s.searchQuestions(hits, QStringLiteral("aa"), {.threshold = 600, .maximum = 3, .highestKu = 0, .preferredTopic = 0});
    s.searchKeywords(hits, QStringLiteral("aa"), {.maximum = 3, .highestKu = 0, .preferredTopic = 0});
    s.searchAnswers(hits, QStringLiteral("aa"), {.maximum = 3});
    ASSERT_EQ(hits.size(), 2);
    EXPECT_EQ(hits[0].answer, QStringLiteral("best"));  // the final promotion still runs
    // An empty folder and a folder of junk are no index either.
    QDir().mkpath(folder());
    testsupport::writeAll(folder() + QStringLiteral("/segments"), "junk");
    s.searchQuestions(hits, QStringLiteral("aa"), {.threshold = 600, .maximum = 3, .highestKu = 0, .preferredTopic = 0});
    EXPECT_EQ(hits.size(), 2);
}

TEST_F(SearchTest, EachSearchSeesTheIndexAsItIsNow) {
    QaSearcher s = searcher();
    index({{"aa", "before"}});
    EXPECT_EQ(answersOf(questions(QStringLiteral("aa"))), QStringList{"before"});
    index({{"aa", "after"}});
    QaHitList hits;
    s.searchQuestions(hits, QStringLiteral("aa"), {.threshold = 600, .maximum = 3, .highestKu = 0, .preferredTopic = 0});
    EXPECT_EQ(answersOf(hits), QStringList{"after"});
}

TEST_F(SearchTest, HitsCarryStoredFieldsAndMissingNumbersReadAsZero) {
    // A document as a single addition writes it: no ku, no parent, no rtf.
    {
        using lucene::document::Field;
        QDir().mkpath(folder());
        testsupport::WordAnalyzer analyzer;
        const QByteArray path = folder().toLocal8Bit();
        lucene::index::IndexWriter writer(path.constData(), &analyzer, true);
        lucene::document::Document doc;
        doc.add(*new Field(L"question", L"aa", int(Field::STORE_YES) | int(Field::INDEX_TOKENIZED)));
        doc.add(*new Field(L"answer", L"added", int(Field::STORE_YES) | int(Field::INDEX_TOKENIZED)));
        doc.add(*new Field(L"id", L"", int(Field::STORE_YES) | int(Field::INDEX_UNTOKENIZED)));
        writer.addDocument(&doc);
        writer.close();
    }
    QaHitList hits = questions(QStringLiteral("aa"), {.threshold = 600, .maximum = 3, .highestKu = 0, .preferredTopic = 0});
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0].id, QString());
    EXPECT_EQ(hits[0].rtf, QString());
    EXPECT_EQ(hits[0].score, 100);
    // In no topic: with a preferred topic it is only the fallback.
    EXPECT_EQ(questions(QStringLiteral("aa"), {.threshold = 600, .maximum = 3, .highestKu = 0, .preferredTopic = 1})[0].score, 100);
}
