// The ranked answer engine: the match normaliser, the BM25 index over
// character pieces, the gate's threshold, and the rules sellers rely on, over
// small knowledge bases written by the tests.
#include "IndexFixture.h"
#include "TestSupport.h"

#include "answer/AnswerEngine.h"
#include "answer/IndexBuilder.h"
#include "answer/RankedAnswerEngine.h"
#include "answer/RankedIndex.h"
#include "kb/KnowledgeBase.h"
#include "kb/KbStatistics.h"
#include "text/MatchNormaliser.h"

#include <QFile>

#include <map>
#include <set>

#include <gtest/gtest.h>

using namespace sabeli;

namespace {

QString shown(const std::u32string &s) {
    return QString::fromStdU32String(s);
}

} // namespace

TEST(MatchNormaliser, KeepsCjkLettersAndDigitsAndFoldsTheirForms) {
    MatchNormaliser n;
    struct Case {
        const char *in;
        const char *out;
    } cases[] = {
        {"包邮吗？", "包邮吗"},
        {"Hello, WORLD!", "hello world"},
        {"ＡＢＣ１２３", "abc123"},                 // full-width forms
        {"满５９元　包邮", "满59元 包邮"},           // ideographic space breaks
        {"  ,,包邮..吗!! ", "包邮 吗"},             // one break, none at the ends
        {"😀包邮", "包邮"},                         // emoji are not kept
        {"かな한글", "かな한글"},                   // kana and Hangul are
        {"", ""},
        {"?!。", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(shown(n.normalise(QString::fromUtf8(c.in))), QString::fromUtf8(c.out)) << c.in;
    // A character outside the basic plane stays one character.
    const QString extensionB = QString::fromUcs4(U"\U00020000", 1);
    EXPECT_EQ(n.normalise(extensionB), std::u32string(U"\U00020000"));
}

TEST(MatchNormaliser, TraditionalCharactersMeetTheirSimplifiedForms) {
    MatchNormaliser n;
    if (!n.foldsTraditional())
        GTEST_SKIP() << "built without OpenCC";
    EXPECT_EQ(shown(n.normalise(QStringLiteral("請問運費多少錢"))), QStringLiteral("请问运费多少钱"));
    EXPECT_EQ(shown(n.normalise(QStringLiteral("發貨了嗎"))), QStringLiteral("发货了吗"));
    // Simplified text is left as it is.
    EXPECT_EQ(shown(n.normalise(QStringLiteral("发货了吗"))), QStringLiteral("发货了吗"));
}

namespace {

struct IndexTest : ::testing::Test {
    MatchNormaliser normaliser;
    RankedIndex index;

    void build(std::vector<RankedRecord> records, std::vector<RankedTopic> topics = {}) {
        index.build(std::move(records), std::move(topics), normaliser);
    }
    Ranking rank(const QString &text, RankOptions options = {}) {
        return index.rank(index.prepare(text, normaliser), options);
    }
    QString best(const QString &text, RankOptions options = {}) {
        const Ranking r = rank(text, options);
        return r.isEmpty() ? QString() : index.record(r.answers.front().record).answer;
    }
    static RankedRecord rec(int id, const char *question, const char *answer, int parent = 1, int ku = 0,
                            QStringList keywords = {}) {
        return {id, QString::fromUtf8(question), keywords, QString::fromUtf8(answer), {}, ku, parent};
    }
};

} // namespace

TEST_F(IndexTest, CharacterPiecesMatchWhereWordsWouldBeCutApart) {
    build({rec(1, "我不开心怎么办", "sad"), rec(2, "不开发票可以吗", "invoice"), rec(3, "什么时候发货", "ship")});
    // A cutter may split 我不开心 as 我/不开/心; bigrams still meet 开心.
    EXPECT_EQ(best(QStringLiteral("我很不开心")), QStringLiteral("sad"));
    EXPECT_EQ(best(QStringLiteral("发货什么时候")), QStringLiteral("ship"));
    EXPECT_EQ(best(QStringLiteral("可以不开发票吗")), QStringLiteral("invoice"));
    EXPECT_TRUE(rank(QStringLiteral("完全无关的话")).isEmpty());
}

TEST_F(IndexTest, TheStoredQuestionAskedAsItIsCoversItself) {
    build({rec(1, "包邮吗", "a"), rec(2, "可以开发票吗", "b"), rec(3, "什么时候发货", "c")});
    for (const char *q : {"包邮吗", "可以开发票吗", "什么时候发货"}) {
        const Ranking r = rank(QString::fromUtf8(q));
        ASSERT_FALSE(r.isEmpty()) << q;
        EXPECT_NEAR(r.coverage(), 1.0, 1e-6) << q;
    }
    // Half the question unknown to every record: about half covered.
    const Ranking half = rank(QStringLiteral("包邮吗火星快递"));
    EXPECT_GT(half.coverage(), 0.2);
    EXPECT_LT(half.coverage(), 0.7);
}

TEST_F(IndexTest, RecordsCollapseByAnswerAndTheAnswerScoresAsItsBestRecord) {
    build({rec(1, "包邮吗", "postage"), rec(2, "邮费多少", "postage"), rec(3, "包邮到新疆吗", "remote"),
           rec(4, "包装好看吗", "box")});
    const Ranking r = rank(QStringLiteral("包邮吗"), {.highestKu = 1});
    ASSERT_GE(r.answers.size(), 2u);
    QStringList answers;
    for (const RankedAnswer &a : r.answers)
        answers << index.record(a.record).answer;
    EXPECT_EQ(answers.count(QStringLiteral("postage")), 1);
    EXPECT_EQ(answers.front(), QStringLiteral("postage"));
    EXPECT_EQ(index.record(r.answers.front().record).id, 1);  // its best record
    for (size_t i = 1; i < r.answers.size(); ++i)
        EXPECT_GE(r.answers[i - 1].score, r.answers[i].score);
    EXPECT_EQ(index.answerOf(0), index.answerOf(1));
}

TEST_F(IndexTest, AnAnswerAskedInManyWaysMeetsAParaphraseThatMixesItsQuestions) {
    // The buyer asks what two questions of one answer ask between them; a
    // single record of another answer shares more of it than either.
    build({rec(1, "发什么快递", "express"), rec(2, "几天能到", "express"), rec(3, "什么快递几天", "other"),
           rec(4, "可以开发票吗", "invoice"), rec(5, "包邮吗", "postage")});
    const QString message = QStringLiteral("发什么快递几天能到");
    const Ranking r = rank(message);
    ASSERT_GE(r.answers.size(), 2u);
    const RankedAnswer &first = r.answers[0];
    const RankedAnswer &second = r.answers[1];
    EXPECT_EQ(index.record(first.record).answer, QStringLiteral("express"));
    EXPECT_EQ(index.record(second.record).answer, QStringLiteral("other"));
    EXPECT_GT(second.raw, first.raw);  // by its best record alone it would lose
    EXPECT_GT(first.pooled, second.pooled);
    EXPECT_NEAR(first.cover, (first.raw / r.selfScore + first.pooled / r.pooledSelfScore) / 2, 1e-9);
    EXPECT_DOUBLE_EQ(r.coverage(), std::min(1.0, first.cover));
    // Asked with one of its questions left out, the answer keeps only what
    // the other question holds.
    const Ranking without = rank(message, {.leaveOutQuestionOf = index.positionOf(2)});
    for (const RankedAnswer &a : without.answers)
        if (index.record(a.record).answer == QStringLiteral("express")) {
            EXPECT_LT(a.pooled, first.pooled);
            EXPECT_EQ(index.record(a.record).id, 1);
        }
}

TEST_F(IndexTest, KuTopicAndLeftOutQuestion) {
    build({rec(1, "能便宜点吗", "auto cheaper", 1, 0), rec(2, "能再便宜点吗", "manual cheaper", 6, 1),
           rec(3, "多久发货", "post", 5, 0), rec(4, "多久发货", "refund post", 3, 0),
           rec(5, "什么时候寄出", "ship time", 5, 0, {QStringLiteral("发货时间")})});
    EXPECT_EQ(best(QStringLiteral("能再便宜点吗"), {.highestKu = 0}), QStringLiteral("auto cheaper"));
    EXPECT_EQ(best(QStringLiteral("能再便宜点吗"), {.highestKu = 1}), QStringLiteral("manual cheaper"));
    // Two records with the same question: the preferred topic decides.
    EXPECT_EQ(best(QStringLiteral("多久发货"), {.preferredTopic = 3}), QStringLiteral("refund post"));
    EXPECT_EQ(best(QStringLiteral("多久发货"), {.preferredTopic = 5}), QStringLiteral("post"));
    EXPECT_NEAR(rank(QStringLiteral("多久发货")).margin(), 0.0, 1e-6);
    // Left out, a record is still found by its keywords, and one without
    // keywords is not found at all.
    const Ranking byKeywords = rank(QStringLiteral("发货时间"), {.leaveOutQuestionOf = 4});
    ASSERT_FALSE(byKeywords.isEmpty());
    EXPECT_EQ(index.record(byKeywords.answers.front().record).id, 5);
    EXPECT_EQ(best(QStringLiteral("什么时候寄出")), QStringLiteral("ship time"));
    EXPECT_LT(rank(QStringLiteral("什么时候寄出"), {.leaveOutQuestionOf = 4}).answers.front().raw,
              rank(QStringLiteral("什么时候寄出")).answers.front().raw);
    for (const RankedAnswer &a : rank(QStringLiteral("能便宜点吗"), {.leaveOutQuestionOf = 0}).answers)
        EXPECT_NE(index.record(a.record).id, 1);
}

TEST_F(IndexTest, TheTopicWithTheMostKeywordTextNamedWins) {
    build({}, {{1, {QStringLiteral("你好"), QStringLiteral("亲")}},
               {5, {QStringLiteral("快递"), QStringLiteral("包邮"), QStringLiteral("發貨")}},
               {3, {QStringLiteral("退货"), QStringLiteral("快递")}}});
    struct Case {
        const char *text;
        int topic;
    } cases[] = {
        {"亲，包邮吗", 5},          // 包邮 outweighs 亲
        {"亲你好", 1},
        {"快递退货怎么弄", 3},      // 3 names both, 5 one
        {"快递到了吗", 5},          // a tie: the first topic
        {"今天天气好", 0},
        {"ＱＱ号多少", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(index.findTopic(QString::fromUtf8(c.text), normaliser), c.topic) << c.text;
    if (normaliser.foldsTraditional())
        EXPECT_EQ(index.findTopic(QStringLiteral("什么时候发货"), normaliser), 5);
}

TEST(GateThreshold, TheLowestConfidenceThatKeepsTheAnswersRight) {
    auto items = [](int right, double from, double to, bool isRight) {
        std::vector<CalibrationItem> out;
        for (int i = 0; i < right; ++i)
            out.push_back({from + (to - from) * i / std::max(1, right - 1), isRight});
        return out;
    };
    auto join = [](std::vector<CalibrationItem> a, const std::vector<CalibrationItem> &b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // All right: everything that was found is sent.
    Calibration c = deriveThreshold(items(100, 0.2, 0.9, true));
    EXPECT_TRUE(c.derived);
    EXPECT_DOUBLE_EQ(c.threshold, 0.2);
    EXPECT_EQ(c.sent, 100);
    // Wrong answers low down: the threshold rises above them.
    c = deriveThreshold(join(items(40, 0.5, 0.9, true), items(10, 0.1, 0.4, false)));
    EXPECT_DOUBLE_EQ(c.threshold, 0.5);
    EXPECT_EQ(c.right, 40);
    EXPECT_EQ(c.sent, 40);
    // One wrong among 100 right at the top is within 98.5 %.
    c = deriveThreshold(join(items(100, 0.5, 0.9, true), {{0.95, false}}));
    EXPECT_DOUBLE_EQ(c.threshold, 0.5);
    EXPECT_EQ(c.sent, 101);
    // Two in 60 are not: only what lies above the second wrong one is sent.
    c = deriveThreshold(join(items(60, 0.3, 0.9, true), {{0.5, false}, {0.4, false}}));
    EXPECT_GT(c.threshold, 0.5);
    EXPECT_GE(c.right, c.sent * kCalibrationTarget);
    // Too few, nothing right, or nothing found: the fallback.
    for (const auto &few : {items(kCalibrationMinimum - 1, 0.5, 0.9, true), items(50, 0.5, 0.9, false),
                            items(50, 0.0, 0.0, true), std::vector<CalibrationItem>{}}) {
        c = deriveThreshold(few);
        EXPECT_FALSE(c.derived);
        EXPECT_DOUBLE_EQ(c.threshold, kFallbackThreshold);
    }
    // Equal confidences are sent or held back together.
    c = deriveThreshold(join(items(30, 0.6, 0.6, true), items(30, 0.6, 0.6, false)));
    EXPECT_FALSE(c.derived);
}

TEST(GateThreshold, APriorWrongAnswerTakesSeventyRightOnesToOutweigh) {
    auto allRight = [](int n) {
        std::vector<CalibrationItem> out;
        for (int i = 0; i < n; ++i)
            out.push_back({0.2 + 0.7 * i / std::max(1, n - 1), true});
        return out;
    };
    struct Case {
        int right;
        bool derived;
    } cases[] = {{30, false}, {65, false}, {67, true}, {200, true}};
    for (const Case &k : cases) {
        const Calibration c = deriveThreshold(allRight(k.right), kCalibrationTarget, kGatePriorWrong);
        EXPECT_EQ(c.derived, k.derived) << k.right;
        if (k.derived)
            EXPECT_DOUBLE_EQ(c.threshold, 0.2) << k.right;
    }
}

namespace {

// A knowledge base file of the test's own records, and the ranked engine
// over it.
struct RankedEngineTest : ::testing::Test {
    testsupport::TempHome home;
    KnowledgeBase kb;
    std::unique_ptr<AnswerEngine> engine;
    TopicContext topics;

    void SetUp() override {
        ASSERT_TRUE(kb.openLocal(home.file(QStringLiteral("data.db"))));
        engine = std::make_unique<AnswerEngine>(kb, indexFolderOf(home.path()), testsupport::blankTools());
    }
    void add(const char *question, const char *answer, int parent = 2, int ku = 0, const char *rtf = nullptr) {
        ASSERT_TRUE(kb.insertQuestion(QString::fromUtf8(question), QString::fromUtf8(answer), parent, ku,
                                      rtf ? QString::fromUtf8(rtf) : QString()))
            << kb.lastError().toStdString();
    }
    void topic(int id, const char *keywords) {
        kb.deleteTopic(id);
        ASSERT_TRUE(kb.insertTopicWithId(id, QStringLiteral("t%1").arg(id), QString::fromUtf8(keywords), 0));
    }
    // A small shop: a clear question for most things a buyer asks.
    void shop() {
        add("包邮吗||免邮", "满59元包邮", 5);
        add("什么时候发货||几点发", "下午4点前付款当天发货", 5);
        add("可以开发票吗||发票", "可以开电子发票", 2);
        add("怎么泡茶||冲泡方法", "80度水冲泡", 4);
        add("有优惠券吗||领券", "首页领5元券", 2);
        add("怎么退货||退货", "订单页申请退货", 3);
        add("在吗||有人吗", "在的亲", 1);
    }
    AnswerOutcome ask(const QString &buyer, const QString &message, AnswerSettings settings = {}) {
        return engine->answer(topics, settings, buyer, message);
    }
    QStringList candidateAnswers(const QString &message, const QString &buyer = QStringLiteral("b")) {
        QStringList out;
        for (const QaHit &h : engine->candidates(topics, buyer, message))
            out << h.answer;
        return out;
    }
};

} // namespace

TEST_F(RankedEngineTest, AClearMatchIsSentAndANearDuplicateUnderTwoTopicsIsNot) {
    shop();
    add("多久能到货", "快递两到四天到", 5);
    add("多久能到账", "退款一到三天到账", 3);
    add("退款多久能到账", "退款一到三天到账", 3);
    AnswerOutcome out = ask(QStringLiteral("b"), QStringLiteral("包邮吗"));
    EXPECT_TRUE(out.sure) << out.confidence.value_or(-1);
    EXPECT_EQ(out.plain, QStringLiteral("满59元包邮"));
    EXPECT_EQ(out.reply, out.plain);

    add("这款茶叶能放多久", "绿茶冷藏18个月", 4);
    add("这款茶叶能放多久", "礼盒装常温24个月", 2);
    out = ask(QStringLiteral("c"), QStringLiteral("这款茶叶能放多久"));
    EXPECT_FALSE(out.sure) << out.confidence.value_or(-1);
    EXPECT_TRUE(out.reply.isEmpty());
    EXPECT_TRUE(out.plain.isEmpty());
    // What it would have said is still known, and both stay candidates.
    EXPECT_TRUE(out.bestAnswer == QStringLiteral("绿茶冷藏18个月") || out.bestAnswer == QStringLiteral("礼盒装常温24个月"));
    const QStringList candidates = candidateAnswers(QStringLiteral("这款茶叶能放多久"));
    EXPECT_TRUE(candidates.contains(QStringLiteral("绿茶冷藏18个月")));
    EXPECT_TRUE(candidates.contains(QStringLiteral("礼盒装常温24个月")));
    // Nor is a message that only shares small words with the records.
    EXPECT_FALSE(ask(QStringLiteral("d"), QStringLiteral("你们老板的猫叫什么名字吗")).sure);
    // A setting of 0 sends whatever ranks first; 1 sends only a perfect match.
    EXPECT_TRUE(ask(QStringLiteral("e"), QStringLiteral("这款茶叶能放多久"), {.threshold = 0.0}).sure);
    EXPECT_FALSE(ask(QStringLiteral("f"), QStringLiteral("包邮吗亲"), {.threshold = 1.0}).sure);
}

TEST_F(RankedEngineTest, OnlyTheAutomaticKnowledgeBaseIsSentAndSelfLearnedRecordsOnlyOffered) {
    shop();
    add("能便宜点吗||砍价", "已经是最低价", 6, 1);
    add("可以批发吗||批发", "满2斤8.5折", 6, 1);
    ASSERT_TRUE(kb.insertSelfLearned(QStringLiteral("送什么赠品"), QStringLiteral("送茶样两份")));
    // Even a gate that lets everything through sends none of them.
    for (const char *m : {"能便宜点吗", "可以批发吗", "送什么赠品"}) {
        const AnswerOutcome out = ask(QStringLiteral("b"), QString::fromUtf8(m), {.threshold = 0.0});
        for (const char *kept : {"已经是最低价", "满2斤8.5折", "送茶样两份"}) {
            EXPECT_NE(out.reply, QString::fromUtf8(kept)) << m;
            EXPECT_NE(out.bestAnswer, QString::fromUtf8(kept)) << m;
        }
    }
    EXPECT_EQ(candidateAnswers(QStringLiteral("能便宜点吗")).value(0), QStringLiteral("已经是最低价"));
    EXPECT_EQ(candidateAnswers(QStringLiteral("可以批发吗")).value(0), QStringLiteral("满2斤8.5折"));
    EXPECT_EQ(candidateAnswers(QStringLiteral("送什么赠品")).value(0), QStringLiteral("送茶样两份"));
}

TEST_F(RankedEngineTest, NoOneLetterAndTheEmptyMessageGetNothing) {
    shop();
    add("no||x", "the no answer", 1);
    for (const char *m : {"no", "No", "NO", "nO", "", "x", "?"}) {
        EXPECT_TRUE(ask(QStringLiteral("b"), QString::fromUtf8(m), {.threshold = 0.0}).reply.isEmpty()) << m;
        EXPECT_TRUE(candidateAnswers(QString::fromUtf8(m)).isEmpty()) << m;
    }
    // The same word with more to it is searched; one CJK character is too.
    EXPECT_EQ(ask(QStringLiteral("b"), QStringLiteral("no!"), {.threshold = 0.0}).plain, QStringLiteral("the no answer"));
    EXPECT_EQ(ask(QStringLiteral("b"), QStringLiteral("在"), {.threshold = 0.0}).plain, QStringLiteral("在的亲"));
}

TEST_F(RankedEngineTest, TheBuyersRememberedTopicIsPreferred) {
    topic(5, "快递 物流 包裹");
    topic(3, "退款 退货 破损");
    add("多久能到", "快递两到四天到", 5);
    add("多久能到", "退款一到三天到账", 3);
    add("包邮吗", "满59元包邮", 5);
    ask(QStringLiteral("alice"), QStringLiteral("我的包裹呢"));
    ask(QStringLiteral("bob"), QStringLiteral("东西破损了"));
    EXPECT_EQ(topics.topicText(QStringLiteral("alice")), QStringLiteral("5"));
    EXPECT_EQ(topics.topicText(QStringLiteral("bob")), QStringLiteral("3"));
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(ask(QStringLiteral("alice"), QStringLiteral("多久能到"), {.threshold = 0.0}).plain,
                  QStringLiteral("快递两到四天到"));
        EXPECT_EQ(ask(QStringLiteral("bob"), QStringLiteral("多久能到"), {.threshold = 0.0}).plain,
                  QStringLiteral("退款一到三天到账"));
    }
    // The candidate list keeps the same memory.
    EXPECT_EQ(candidateAnswers(QStringLiteral("多久能到"), QStringLiteral("bob")).value(0),
              QStringLiteral("退款一到三天到账"));
    // A message naming another topic moves the buyer there.
    ask(QStringLiteral("alice"), QStringLiteral("我要退货"));
    EXPECT_EQ(topics.topicText(QStringLiteral("alice")), QStringLiteral("3"));
}

TEST_F(RankedEngineTest, RichTextFollowsTheFontSettingAndTheLogGetsThePlainAnswer) {
    shop();
    add("有礼盒吗", "礼盒三款", 4, 0, "{\\rtf1 礼盒}");
    AnswerOutcome out = ask(QStringLiteral("b"), QStringLiteral("有礼盒吗"), {.fontColor = true});
    ASSERT_TRUE(out.sure);
    EXPECT_EQ(out.reply, QStringLiteral("{\\rtf1 礼盒}"));
    EXPECT_EQ(out.plain, QStringLiteral("礼盒三款"));
    out = ask(QStringLiteral("b"), QStringLiteral("有礼盒吗"), {.fontColor = false});
    EXPECT_EQ(out.reply, QStringLiteral("礼盒三款"));
    // Known by its content, as a rich edit control reads it.
    add("有茶具吗", "茶具两套", 4, 0, "\r\n  {\\RTF1 茶具}");
    add("有茶宠吗", "茶宠一只", 4, 0, "茶宠 {\\rtf1 x}");
    out = ask(QStringLiteral("b"), QStringLiteral("有茶具吗"), {.fontColor = true});
    ASSERT_TRUE(out.sure);
    EXPECT_EQ(out.reply, QStringLiteral("{\\rtf1 茶具}"));
    out = ask(QStringLiteral("b"), QStringLiteral("有茶宠吗"), {.fontColor = true});
    ASSERT_TRUE(out.sure);
    EXPECT_EQ(out.reply, QStringLiteral("茶宠一只"));
}

TEST_F(RankedEngineTest, TheIndexFollowsTheKnowledgeBaseAndRebuildsOfTheFullTextIndex) {
    shop();
    EXPECT_TRUE(ask(QStringLiteral("b"), QStringLiteral("有没有冷泡茶")).plain.isEmpty());
    add("有没有冷泡茶||冷泡", "茉莉花茶适合冷泡", 4);
    EXPECT_EQ(ask(QStringLiteral("b"), QStringLiteral("有没有冷泡茶")).plain, QStringLiteral("茉莉花茶适合冷泡"));

    // A change made by another connection shows at the next answer.
    {
        KnowledgeBase other;
        ASSERT_TRUE(other.openLocal(home.file(QStringLiteral("data.db"))));
        ASSERT_TRUE(other.insertQuestion(QStringLiteral("有袋泡茶吗"), QStringLiteral("三角茶包"), 4, 0, QString()));
    }
    EXPECT_EQ(candidateAnswers(QStringLiteral("有袋泡茶吗")).value(0), QStringLiteral("三角茶包"));

    // A row written past the store (by hand, outside the program) shows once
    // the full-text index is rebuilt, by this program or another.
    ASSERT_TRUE(kb.executeSql(QStringLiteral("insert into t_qa(question, answer, parent, ku) values(?, ?, 4, 0)"),
                              {QStringLiteral("有冷萃吗"), QStringLiteral("冰水冷萃8小时")}));
    {
        KnowledgeBase other;
        ASSERT_TRUE(other.openLocal(home.file(QStringLiteral("data.db"))));
        EXPECT_NE(candidateAnswers(QStringLiteral("有冷萃吗")).value(0), QStringLiteral("冰水冷萃8小时"));
        Lexicon lexicon;
        NullMessages quiet;
        NullProgress progress;
        ASSERT_TRUE(IndexBuilder(other, indexFolderOf(home.path()), quiet, lexicon).rebuildIndex(progress));
    }
    EXPECT_EQ(candidateAnswers(QStringLiteral("有冷萃吗")).value(0), QStringLiteral("冰水冷萃8小时"));
}

TEST_F(RankedEngineTest, TheThresholdIsDerivedFromTheKnowledgeBasesOwnQuestions) {
    // Many records whose questions are said again in their keywords: their
    // own questions, left out, are still answered right; enough of them to
    // outweigh the prior wrong answer.
    constexpr int kRecords = 100;
    kb.beginBatch();
    for (int i = 0; i < kRecords; ++i) {
        const QString q = QStringLiteral("第%1号茶怎么样").arg(QChar(0x4E00 + 40 * i));
        const QString k = QStringLiteral("%1号茶||%1号").arg(QChar(0x4E00 + 40 * i));
        ASSERT_TRUE(kb.insertQuestion(q + QStringLiteral("||") + k, QStringLiteral("答案%1").arg(i), 4, 0, QString()));
    }
    ASSERT_TRUE(kb.endBatch());
    engine->ranked().rebuild();
    const Calibration &c = engine->ranked().calibration();
    EXPECT_EQ(c.asked, kRecords);
    EXPECT_EQ(c.notHeld, kRecords);
    EXPECT_TRUE(c.derived);
    EXPECT_GE(c.right, c.sent * kCalibrationTarget);
    EXPECT_DOUBLE_EQ(engine->ranked().threshold(), c.threshold);
    engine->ranked().setThresholdOverride(0.9);
    EXPECT_DOUBLE_EQ(engine->ranked().threshold(), 0.9);
}

// A build reads the knowledge base some thousands of records at a time:
// every record with a base is in the index once, in the order of the ids,
// whether the last read comes back full, short or empty.
TEST_F(RankedEngineTest, ABuildTakesEveryRecordOnceHoweverManyThereAre) {
    std::map<int, QString> held;  // id -> question, the records with a base
    const auto addRecords = [&](int count) {
        ASSERT_TRUE(kb.beginBatch());
        for (int added = 0, row = 0; added < count; ++row) {
            // Every fifth row has no base and stays out of the index.
            const bool based = row % 5 != 4;
            const QString question = QStringLiteral("第%1个问题").arg(held.size() + size_t(added));
            ASSERT_TRUE(kb.insertImportedQuestion(question, QStringLiteral("答%1").arg(added), based ? 2 : 0, 0));
            if (based) {
                held[int(kb.lastInsertId())] = question;
                ++added;
            }
        }
        ASSERT_TRUE(kb.endBatch());
    };
    const auto expectHeld = [&] {
        const RankedAnswerEngine::Built built = buildRankedIndex(kb, indexFolderOf(home.path()), false);
        ASSERT_EQ(built.index.liveCount(), int(held.size()));
        ASSERT_EQ(built.index.size(), int(held.size()));
        auto it = held.begin();
        for (int i = 0; i < built.index.size(); ++i, ++it) {
            const RankedRecord r = built.index.record(i);
            ASSERT_EQ(r.id, it->first) << i;
            ASSERT_EQ(r.question, it->second) << i;
        }
    };
    for (const int total : {4999, 10000, 10001}) {
        SCOPED_TRACE(total);
        addRecords(total - int(held.size()));
        expectHeld();
    }
    // A gap in the ids where a read ends.
    auto gap = held.begin();
    std::advance(gap, 4998);
    for (int k = 0; k < 4; ++k)
        ASSERT_TRUE(kb.executeSql(QStringLiteral("delete from t_qa where id = %1").arg((gap++)->first)));
    held.erase(std::prev(gap, 4), gap);
    expectHeld();
}

TEST_F(RankedEngineTest, AStartOverAnUnchangedKnowledgeBaseTakesUpTheSavedThresholdAndAChangedOneDerivesItAside) {
    // More records than are derived at once, questions said again in the
    // keywords so that the derivation finds a threshold of its own.
    kb.beginBatch();
    for (int i = 0; i < kBuildInPlace + 100; ++i) {
        const QString name = QString(QChar(0x4E00 + 7 * i)) + QChar(0x4E01 + 7 * i);
        ASSERT_TRUE(kb.insertQuestion(QStringLiteral("%1茶怎么样||%1茶").arg(name), QStringLiteral("答案%1").arg(i), 4, 0,
                                      QString()));
    }
    ASSERT_TRUE(kb.endBatch());
    engine->ranked().rebuild();
    const Calibration derived = engine->ranked().calibration();
    ASSERT_TRUE(derived.derived);
    const QString folder = indexFolderOf(home.path());
    ASSERT_TRUE(readSavedCalibration(folder).has_value());

    // A restart: taken up as it was, nothing derived again.
    {
        KnowledgeBase again;
        ASSERT_TRUE(again.openLocal(home.file(QStringLiteral("data.db"))));
        RankedAnswerEngine started(again, folder);
        started.refresh();
        EXPECT_FALSE(started.buildingAside());
        EXPECT_EQ(started.calibration().threshold, derived.threshold);
        EXPECT_EQ(started.calibration().asked, derived.asked);
        EXPECT_TRUE(started.calibration().derived);
    }

    // A record changed while no robot ran: the saved threshold answers
    // until the new one, derived aside, is put in force.
    ASSERT_TRUE(kb.insertQuestion(QStringLiteral("新茶到了吗"), QStringLiteral("到了"), 4, 0, QString()));
    SavedCalibration odd = *readSavedCalibration(folder);
    odd.calibration.threshold = 0.77;  // a threshold no derivation here gives
    ASSERT_TRUE(writeSavedCalibration(folder, odd));
    KnowledgeBase again;
    ASSERT_TRUE(again.openLocal(home.file(QStringLiteral("data.db"))));
    RankedAnswerEngine started(again, folder);
    started.refresh();
    EXPECT_EQ(started.index().liveCount(), kBuildInPlace + 101);
    EXPECT_TRUE(started.buildingAside());
    EXPECT_EQ(started.threshold(), 0.77);
    started.finishAside();
    EXPECT_NE(started.threshold(), 0.77);
    EXPECT_EQ(started.calibration().asked, kBuildInPlace + 101);
    EXPECT_EQ(readSavedCalibration(folder)->records, kBuildInPlace + 101);

    // What cannot be read is no threshold: the fallback answers meanwhile.
    QFile broken(folder + QStringLiteral("/threshold.sabeli"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("12 x 0.5\n");
    broken.close();
    EXPECT_FALSE(readSavedCalibration(folder).has_value());
}

TEST_F(RankedEngineTest, AnswersTheirOwnQuestionsConfuseAreListedAndKeptBesideTheThreshold) {
    // Two answers asked the same way: each one's question, left out, finds
    // the other first. A third answer stands apart.
    struct {
        const char *question;
        const char *answer;
    } records[] = {
        {"发什么快递||快递", "默认中通快递"},
        {"用什么快递发货||快递", "一般发圆通快递"},
        {"可以开发票吗||发票", "可以开电子发票"},
    };
    for (const auto &r : records)
        ASSERT_TRUE(kb.insertQuestion(QString::fromUtf8(r.question), QString::fromUtf8(r.answer), 4, 0, QString()));
    engine->ranked().rebuild();
    const std::vector<ConfusablePair> pairs = engine->ranked().calibration().confusable;
    ASSERT_EQ(pairs.size(), 1u);
    const RowSet rows = kb.selectQuestionsForIndex();
    std::map<int, QString> answerOf;
    for (const Row &row : rows)
        answerOf[row.integer(u"ID")] = row.text(u"ANSWER");
    EXPECT_EQ((std::set<QString>{answerOf[pairs[0].recordA], answerOf[pairs[0].recordB]}),
              (std::set<QString>{QStringLiteral("默认中通快递"), QStringLiteral("一般发圆通快递")}));
    EXPECT_EQ(pairs[0].times, 2);

    // Kept beside the threshold, and taken up with it.
    const QString folder = indexFolderOf(home.path());
    const std::vector<ConfusablePair> kept = readConfusablePairs(folder);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].recordA, pairs[0].recordA);
    EXPECT_EQ(kept[0].recordB, pairs[0].recordB);
    EXPECT_EQ(kept[0].times, 2);
    EXPECT_EQ(readSavedCalibration(folder)->calibration.confusable.size(), 1u);
}

TEST_F(RankedEngineTest, ARobotReplyTheSellerCorrectedIsAskedAgainAsAWrongAnswer) {
    shop();
    engine->ranked().rebuild();
    EXPECT_EQ(engine->ranked().calibration().corrected, 0);
    const RankedIndex &index = engine->ranked().index();
    int postage = 0;
    for (int r = 0; r < index.size(); ++r)
        if (index.isLive(r) && index.record(r).question == QStringLiteral("包邮吗"))
            postage = index.record(r).id;
    ASSERT_GT(postage, 0);
    KbStatistics stats(kb);
    // Counted while the same answer still comes first for the question; a
    // question that now finds another answer, or a deleted record, is not.
    ASSERT_TRUE(stats.addNegativeExample(QStringLiteral("包邮吗亲"), postage, 100));
    ASSERT_TRUE(stats.addNegativeExample(QStringLiteral("怎么退货"), postage, 101));
    ASSERT_TRUE(stats.addNegativeExample(QStringLiteral("包邮吗"), 999999, 102));
    engine->ranked().rebuild();
    const Calibration &c = engine->ranked().calibration();
    EXPECT_EQ(c.corrected, 1);
    EXPECT_EQ(c.asked, 7);
    EXPECT_EQ(c.notHeld, 7);
}

TEST(SavedCalibration, KeepsTheGateAndTakesUpNoThresholdOfAnotherGate) {
    testsupport::TempHome home;
    const QString folder = indexFolderOf(home.path());
    SavedCalibration saved;
    saved.sequence = 5;
    saved.records = 10;
    saved.calibration.threshold = 0.97;
    saved.calibration.derived = true;
    saved.calibration.learned = true;
    for (int i = 0; i < kGateFeatures; ++i)
        saved.calibration.gate.weights[size_t(i)] = 0.1 * i - 0.35;
    ASSERT_TRUE(writeSavedCalibration(folder, saved));
    const std::optional<SavedCalibration> read = readSavedCalibration(folder);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->calibration.gate, saved.calibration.gate);
    EXPECT_TRUE(read->calibration.learned);
    EXPECT_EQ(read->calibration.threshold, 0.97);

    // A threshold written before the gate was kept beside it, or a gate
    // that cannot be read, was derived for another gate.
    for (const char *text : {"5 10 0.3 1 100 50 49\n", "5 10 0.3 1 100 50 49\ngate 1 0.5 nan\n",
                             "5 10 0.3 1 100 50 49\ngate 2 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"}) {
        QFile file(folder + QStringLiteral("/threshold.sabeli"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        EXPECT_FALSE(readSavedCalibration(folder).has_value()) << text;
    }
}

TEST_F(RankedEngineTest, TheGateInForceJudgesEachMessageAndARestartTakesItUp) {
    shop();
    engine->ranked().rebuild();
    const QString folder = indexFolderOf(home.path());
    // A fitted gate kept beside the index, one that trusts the answers'
    // cover more than the prior does.
    SavedCalibration saved = *readSavedCalibration(folder);
    GateModel fitted = GateModel::prior();
    fitted.weights[0] -= 2;
    fitted.weights[2] = 4;
    saved.calibration.gate = fitted;
    saved.calibration.learned = true;
    saved.calibration.threshold = 0.5;
    ASSERT_TRUE(writeSavedCalibration(folder, saved));

    KnowledgeBase again;
    ASSERT_TRUE(again.openLocal(home.file(QStringLiteral("data.db"))));
    RankedAnswerEngine started(again, folder);
    TopicContext fresh;
    for (const char *m : {"包邮吗", "什么时候能发货呀", "怎么泡这个茶", "你们老板的猫叫什么"}) {
        const QString message = QString::fromUtf8(m);
        const RankedChoice choice = started.choose(fresh, QStringLiteral("b"), message, kAutomaticBase);
        ASSERT_TRUE(started.calibration().learned) << m;
        EXPECT_EQ(started.calibration().gate, fitted) << m;
        ASSERT_FALSE(choice.ranking.isEmpty()) << m;
        MatchNormaliser normaliser;
        const RankedIndex &index = started.index();
        const RankedQuery query = index.prepare(message, normaliser);
        const Ranking ranking = index.rank(
            query, {.highestKu = kAutomaticBase, .preferredTopic = index.findTopic(message, normaliser)});
        const GateFeatures features = gateFeatures(ranking, query, index);
        EXPECT_DOUBLE_EQ(choice.confidence, fitted.chance(features)) << m;
        EXPECT_NE(choice.confidence, GateModel::prior().chance(features)) << m;
        EXPECT_EQ(choice.sure, choice.confidence >= 0.5) << m;
    }
}
