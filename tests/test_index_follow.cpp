// Both indexes follow the knowledge base record by record: the ranked index
// changed in place ranks as one built afresh, the full-text index replaces a
// record's document instead of adding a second, and an engine answers with
// an edit made by another connection at its next answer.
#include "TestSupport.h"
#include "TextFixtures.h"

#include "answer/AnswerEngine.h"
#include "answer/IndexAnalyzer.h"
#include "answer/IndexBuilder.h"
#include "answer/RankedIndex.h"
#include "kb/KnowledgeBase.h"
#include "testing/RecordingSinks.h"
#include "text/ChineseAnalyzer.h"
#include "text/MatchNormaliser.h"
#include "text/Segmenter.h"
#include "text/WideText.h"

#include <CLucene.h>

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace sabeli;

namespace {

// Checks that the ranked index and the full-text index follow the knowledge base one record at a
// time. The first two tests change a RankedIndex in place. After each change they build a second
// index afresh from the live index's own records, in the live index's order. Then they compare the
// two through shown(), which reduces a ranking to record ids, scores and confidence. The fixture
// tests open a KnowledgeBase in a temporary home, build the index with IndexBuilder, and make
// edits through a second connection. They then call followJournal and read the Lucene folder
// directly with documentsWith, or ask the engines for answers.
RankedRecord rec(int id, const char *question, const char *answer, QStringList keywords = {}, int ku = 0,
                 int parent = 1) {
    // Fills the aggregate in field order id, question, keywords, answer, rtf, ku, parent, the same
    // order std::tie lists them in below. rtf is always empty here, and ku and parent default to 0
    // and 1.
    return {id, QString::fromUtf8(question), std::move(keywords), QString::fromUtf8(answer), QString(), ku, parent};
}

// What a ranking says, by record id: comparable across two indexes.
struct Shown {
    // Ids rather than index positions, because an index changed in place and one built afresh may
    // hold the same record at different positions.
    std::vector<std::pair<int, double>> answers;  // record id, score
    double confidence = 0;
};

// Prepares the text with the given normaliser, ranks it, and maps each answer's internal position
// back to its record id through record(a.record).id. Two indexes can only be compared entry by
// entry in this form.
Shown shown(const RankedIndex &index, const QString &text, MatchNormaliser &n, RankOptions options = {}) {
    const Ranking r = index.rank(index.prepare(text, n), options);
    Shown s;
    for (const RankedAnswer &a : r.answers)
        s.answers.emplace_back(index.record(a.record).id, a.score);
    s.confidence = r.confidence();
    return s;
}

TEST(RankedIndexInPlace, RanksAsAnIndexBuiltAfreshOverTheSameRecords) {
    MatchNormaliser n;
    std::vector<RankedRecord> records = {
        rec(1, "包邮吗", "满59元包邮", {QStringLiteral("免邮")}),
        rec(2, "什么时候发货", "下午4点前付款当天发货"),
        rec(3, "可以开发票吗", "可以开电子发票", {QStringLiteral("发票")}),
        rec(4, "怎么退货", "订单页申请退货", {}, 1),
        rec(5, "包邮到新疆吗", "新疆不包邮"),
    };
    RankedIndex live;
    // Topic 5 with keywords 快递 and 物流. Each fresh build below is given the same topic list, so
    // topic preference cannot differ between the two indexes.
    live.build(records, {{5, {QStringLiteral("快递"), QStringLiteral("物流")}}}, n);

    struct Step {
        const char *name;
        std::function<void()> apply;  // on `live` and on `records`
    };
    // Applies the change to the live index and mirrors it in `records`: it replaces by id or
    // appends. `records` therefore always holds exactly the set of records that should be live.
    auto upsert = [&](RankedRecord r) {
        live.upsert(r, n);
        const auto it = std::find_if(records.begin(), records.end(), [&](const RankedRecord &x) { return x.id == r.id; });
        if (it != records.end())
            *it = r;
        else
            records.push_back(r);
    };
    // Every id removed by a step exists at that moment, so remove must report true. Id 3 is
    // removed once and only re-added in a later step.
    auto remove = [&](int id) {
        EXPECT_TRUE(live.remove(id));
        std::erase_if(records, [id](const RankedRecord &x) { return x.id == id; });
    };
    // The order matters. The fifth step makes record 5 share record 1's answer 满59元包邮, the sixth
    // brings back id 3 deleted in the second, and the seventh moves record 5 onto record 3's new
    // answer 可以改.
    const std::vector<Step> steps = {
        {"an edited question and answer", [&] { upsert(rec(2, "几点发货", "下午5点前付款当天发货")); }},
        {"a deleted record", [&] { remove(3); }},
        {"a new record", [&] { upsert(rec(6, "开发票要多久", "三个工作日内开好", {QStringLiteral("发票")})); }},
        {"new keywords and another base", [&] { upsert(rec(1, "包邮吗", "满59元包邮", {QStringLiteral("运费")}, 1)); }},
        {"two records now share an answer", [&] { upsert(rec(5, "包邮吗亲", "满59元包邮")); }},
        {"a deleted id comes back", [&] { upsert(rec(3, "发票抬头能改吗", "可以改")); }},
        {"only the answer edited, now shared", [&] { upsert(rec(5, "包邮到新疆吗", "可以改")); }},
        {"only the base and topic changed", [&] { upsert(rec(4, "怎么退货", "订单页申请退货", {}, 0, 5)); }},
    };
    const QStringList questions = {QStringLiteral("包邮吗"), QStringLiteral("几点发货呀"), QStringLiteral("发票"),
                                   QStringLiteral("运费多少"), QStringLiteral("退货"), QStringLiteral("发票抬头")};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.apply();
        RankedIndex fresh;
        // In the order the live index holds them: an edit keeps its place.
        std::vector<RankedRecord> ordered;
        for (int i = 0; i < live.size(); ++i)
            if (live.isLive(i))
                ordered.push_back(live.record(i));
        // Fails if the live index has kept a removed record live or lost a live one, before any
        // ranking is compared.
        ASSERT_EQ(ordered.size(), records.size());
        fresh.build(ordered, {{5, {QStringLiteral("快递"), QStringLiteral("物流")}}}, n);
        EXPECT_EQ(live.liveCount(), fresh.liveCount());
        for (const QString &q : questions)
            for (const auto [ku, topic] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{1, 5}}) {
                SCOPED_TRACE(q.toStdString() + " ku " + std::to_string(ku) + " topic " + std::to_string(topic));
                const Shown a = shown(live, q, n, {.highestKu = ku, .preferredTopic = topic});
                const Shown b = shown(fresh, q, n, {.highestKu = ku, .preferredTopic = topic});
                ASSERT_EQ(a.answers.size(), b.answers.size());
                for (size_t i = 0; i < a.answers.size(); ++i) {
                    EXPECT_EQ(a.answers[i].first, b.answers[i].first);
                    // Ids must match exactly and in order. Scores may differ by 1e-4 and
                    // confidence by 1e-6, which allows floating-point rounding differences.
                    EXPECT_NEAR(a.answers[i].second, b.answers[i].second, 1e-4);
                }
                EXPECT_NEAR(a.confidence, b.confidence, 1e-6);
            }
    }
    // Nothing is left of a deleted record's old wording.
    EXPECT_FALSE(live.remove(42));
    // Record 2's answer 下午4点前付款当天发货 was replaced in the first step. positionOf maps each returned
    // id back to a position so every answer ranked for the old question can be checked for that
    // text.
    for (const auto &[id, score] : shown(live, QStringLiteral("什么时候发货"), n).answers)
        EXPECT_NE(live.record(live.positionOf(id)).answer, QStringLiteral("下午4点前付款当天发货"));
    // Topics change in place too.
    EXPECT_EQ(live.findTopic(QStringLiteral("物流到哪了"), n), 5);
    live.upsertTopic({5, {QStringLiteral("包裹")}}, n);
    EXPECT_EQ(live.findTopic(QStringLiteral("物流到哪了"), n), 0);
    EXPECT_EQ(live.findTopic(QStringLiteral("包裹呢"), n), 5);
    EXPECT_TRUE(live.removeTopic(5));
    EXPECT_EQ(live.findTopic(QStringLiteral("包裹呢"), n), 0);
}

// Edits write a record's terms anew and leave the old ones unused: after
// many rounds of edits the index holds about what a fresh build holds, and
// still ranks and gives back its records as that build does.
TEST(RankedIndexInPlace, ManyEditsLeaveTheTermsBoundedAndRankAsAFreshBuild) {
    MatchNormaliser n;
    // 28 characters, so every index taken modulo its size lands on one character.
    const QString pieces = QStringLiteral("包邮发货退换尺码颜色质量快递价格优惠赠品新疆西藏面料洗涤");
    // Picks 12 characters with stride id%5+1 starting at id*7+round*13, so each id and round gives
    // its own fixed mix. For id 1 in round 0 the start is 7 and the stride 2, giving indexes 7, 9,
    // …, 27 and then 29%28 = 1.
    const auto question = [&](int id, int round) {
        QString q;
        for (int k = 0; k < 12; ++k)
            q += pieces[(id * 7 + round * 13 + k * (id % 5 + 1)) % pieces.size()];
        return q;
    };
    std::vector<RankedRecord> records;
    // 400 records with empty text at first. Every third id has ku 1, and parent is id%4, so
    // parents run over 0 to 3.
    for (int id = 1; id <= 400; ++id)
        records.push_back(rec(id, "", "", {}, id % 3 == 0 ? 1 : 0, id % 4));
    // Each round rewrites question and answer. Keywords are set only on odd rounds, taken as three
    // characters of the next id's question. Answers cycle over 150 values, so many records share
    // one, and rtf is set only when the round divides by 3.
    const auto edited = [&](RankedRecord r, int round) {
        r.question = question(r.id, round);
        r.keywords = round % 2 ? QStringList{question(r.id + 1, round).left(3)} : QStringList{};
        r.answer = QStringLiteral("回答%1").arg((r.id + round) % 150);
        r.rtf = round % 3 ? QString() : QStringLiteral("{\\rtf1 %1}").arg(r.id);
        return r;
    };
    for (RankedRecord &r : records)
        r = edited(r, 0);
    RankedIndex live;
    live.build(records, {}, n);
    // 40 rounds over 400 records make 16000 upserts. In each round about one record in nine is
    // removed first, so it is re-added instead of edited in place.
    for (int round = 1; round <= 40; ++round)
        for (RankedRecord &r : records) {
            if ((r.id + round) % 9 == 0)
                ASSERT_TRUE(live.remove(r.id));  // back in at the end

            r = edited(r, round);
            live.upsert(r, n);
        }
    // Each record as last written, in the order the live index holds them.
    std::vector<RankedRecord> ordered;
    for (int i = 0; i < live.size(); ++i)
        if (live.isLive(i)) {
            // records[id-1] is the record with that id, because ids run 1 to 400 in order and
            // `records` is never reordered.
            const RankedRecord a = live.record(i), &b = records[size_t(a.id - 1)];
            EXPECT_EQ(std::tie(a.id, a.question, a.keywords, a.answer, a.rtf, a.ku, a.parent),
                      std::tie(b.id, b.question, b.keywords, b.answer, b.rtf, b.ku, b.parent));
            ordered.push_back(a);
        }
    RankedIndex fresh;
    fresh.build(ordered, {}, n);
    ASSERT_EQ(live.liveCount(), int(records.size()));
    // Held terms may reach twice a fresh build's count plus 65536 and no more. Forty rounds of
    // rewriting every record must not leave the term store growing with each edit.
    EXPECT_LE(live.heldTerms(), 2 * fresh.heldTerms() + (size_t(1) << 16));
    // Each id is asked with its final-round question, so at least its own record must rank
    // (checked just below).
    for (int id : {1, 57, 200, 399})
        for (const RankOptions options : {RankOptions{.highestKu = 0}, RankOptions{.highestKu = 1, .preferredTopic = 2}}) {
            const QString q = question(id, 40);
            SCOPED_TRACE(q.toStdString());
            const Shown a = shown(live, q, n, options), b = shown(fresh, q, n, options);
            ASSERT_EQ(a.answers.size(), b.answers.size());
            ASSERT_FALSE(a.answers.empty());
            for (size_t i = 0; i < a.answers.size(); ++i) {
                EXPECT_EQ(a.answers[i].first, b.answers[i].first);
                EXPECT_NEAR(a.answers[i].second, b.answers[i].second, 1e-4);
            }
            EXPECT_NEAR(a.confidence, b.confidence, 1e-6);
        }
}

// The stored fields of the live documents whose `name` holds `value`.
std::vector<std::map<QString, QString>> documentsWith(const QString &folder, const wchar_t *name, const QString &value) {
    std::vector<std::map<QString, QString>> docs;
    // Opens a reader on the folder directly, bypassing the searcher. It walks every document
    // number below maxDoc and skips deleted ones, so a document that was replaced counts once.
    lucene::index::IndexReader *reader = lucene::index::IndexReader::open(QFile::encodeName(folder).constData());
    for (int32_t i = 0; i < reader->maxDoc(); ++i) {
        if (reader->isDeleted(i))
            continue;
        lucene::document::Document d;
        reader->document(i, d);
        // A document without the field yields null and is skipped, as is one whose value differs.
        const TCHAR *v = d.get(name);
        if (!v || fromWide(v) != value)
            continue;
        std::map<QString, QString> doc;
        // Every stored field is turned into a QString keyed by its name. If a name repeats, the
        // last value wins.
        for (lucene::document::Field *f : *d.getFields())
            doc[fromWide(f->name())] = fromWide(f->stringValue());
        docs.push_back(doc);
    }
    // The reader is closed and deleted by hand, because it was obtained as a raw pointer from
    // open.
    reader->close();
    delete reader;
    return docs;
}

// Each test gets a temporary home with data.db opened in SetUp, and a lexicon shared by the
// builder and the searchers' analyzers. A recorder collects messages, and some tests check that it
// stayed empty.
struct FollowFixture : ::testing::Test {
    testsupport::TempHome home;
    KnowledgeBase kb;
    Lexicon lexicon;
    testsupport::RecordingMessages messages;

    void SetUp() override { ASSERT_TRUE(kb.openLocal(home.file(QStringLiteral("data.db")))); }
    QString folder() const { return indexFolderOf(home.path()); }
    // Returns the new row's id. A failed insert is reported with lastError but does not stop the
    // test.
    int insert(const QString &question, const QString &answer, int parent = 1, int ku = 0) {
        EXPECT_TRUE(kb.insertQuestion(question, answer, parent, ku, QString())) << kb.lastError().toStdString();
        return int(kb.lastInsertId());
    }
    // Word splitting and the analyzer both read the fixture's lexicon. Words the index builder
    // adds to it, such as 运费, are therefore seen by the searchers made from these tools.
    TextTools tools() {
        TextTools t;
        t.wordListOf = [this](const QString &text) { return segmentText(text, lexicon); };
        t.newAnalyzer = [this] { return IndexAnalyzer::make<ChineseAnalyzer>(lexicon); };
        return t;
    }
};

TEST_F(FollowFixture, AnEditReplacesTheRecordsDocumentAndADeletionRemovesIt) {
    const int edited = insert(QStringLiteral("包邮吗"), QStringLiteral("满59元包邮"));
    const int deleted = insert(QStringLiteral("送赠品吗"), QStringLiteral("送茶样"));
    const int manual = insert(QStringLiteral("能便宜吗"), QStringLiteral("最低价了"));
    IndexBuilder builder(kb, folder(), messages, lexicon);
    NullProgress progress;
    // A full build stamps the index with the journal's end, as the next lines confirm.
    ASSERT_TRUE(builder.rebuildIndex(progress));
    const qint64 stamped = readIndexStamp(folder()).sequence;
    EXPECT_EQ(stamped, kb.journalEnd());

    KnowledgeBase other;  // as another program would
    ASSERT_TRUE(other.openLocal(home.file(QStringLiteral("data.db"))));
    // The question gains a second part after ||, and the parent becomes 2. After following, 运费 is
    // found among the lexicon's user words.
    ASSERT_TRUE(other.updateQuestion(edited, QStringLiteral("包邮吗||运费"), QStringLiteral("满99元包邮"), 2, 0, QString()));
    ASSERT_TRUE(other.deleteQuestion(deleted));
    // After following, this record's document holds ku 1.
    ASSERT_TRUE(other.moveQuestion(manual, 3, 1));
    ASSERT_TRUE(other.insertTopicWithId(9, QStringLiteral("新"), QStringLiteral("物流 快递"), 0));

    // Four changes are made: an edit, a delete, a move and a new topic. Each is applied one by one
    // without a rebuild, and the stamp moves to the journal end.
    const IndexOutcome outcome = builder.followJournal();
    ASSERT_TRUE(outcome.ok) << outcome.reason.toStdString();
    EXPECT_FALSE(outcome.rebuilt);
    EXPECT_EQ(outcome.applied, 4);
    EXPECT_EQ(readIndexStamp(folder()).sequence, kb.journalEnd());
    const auto docs = documentsWith(folder(), field::id, QString::number(edited));
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs[0].at(QStringLiteral("answer")), QStringLiteral("满99元包邮"));
    EXPECT_EQ(docs[0].at(QStringLiteral("parent")), QStringLiteral("2"));
    EXPECT_TRUE(documentsWith(folder(), field::id, QString::number(deleted)).empty());
    const auto moved = documentsWith(folder(), field::id, QString::number(manual));
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].at(QStringLiteral("ku")), QStringLiteral("1"));
    // Topic 9 becomes exactly one document, found by its topicId field.
    EXPECT_EQ(documentsWith(folder(), field::topicId, QStringLiteral("9")).size(), 1u);
    EXPECT_TRUE(lexicon.userWords.isUserWord(QStringLiteral("运费")));

    // The classic engine sends the new wording and never the deleted record.
    QaSearcher searcher(folder(), tools());
    TopicContext topics;
    QString plain;
    // The searcher is opened after following, so it sees the replaced document and not the deleted
    // one.
    EXPECT_EQ(answerForMessage(searcher, topics, false, QStringLiteral("b"), QStringLiteral("包邮吗"), plain),
              QStringLiteral("满99元包邮"));
    plain.clear();
    EXPECT_NE(answerForMessage(searcher, topics, false, QStringLiteral("c"), QStringLiteral("送赠品吗"), plain),
              QStringLiteral("送茶样"));

    // Nothing new: nothing written.
    const IndexOutcome again = builder.followJournal();
    EXPECT_TRUE(again.ok);
    EXPECT_EQ(again.applied, 0);
    // No message was recorded during the whole test, including both follows.
    EXPECT_TRUE(messages.lines.isEmpty()) << messages.lines.join('|').toStdString();
}

TEST_F(FollowFixture, AGapOrAPileOfChangesBuildsTheIndexAgain) {
    insert(QStringLiteral("包邮吗"), QStringLiteral("满59元包邮"));
    IndexBuilder builder(kb, folder(), messages, lexicon);
    NullProgress progress;
    ASSERT_TRUE(builder.rebuildIndex(progress));
    const QString build = readIndexStamp(folder()).build;
    // A restored older copy: the journal stands behind the index's stamp.
    ASSERT_TRUE(writeIndexStamp(folder(), {kb.journalEnd() + 10, build}));
    const int added = insert(QStringLiteral("几点发货"), QStringLiteral("下午发货"));
    IndexOutcome outcome = builder.followJournal();
    ASSERT_TRUE(outcome.ok) << outcome.reason.toStdString();
    EXPECT_TRUE(outcome.rebuilt);
    EXPECT_NE(readIndexStamp(folder()).build, build);
    EXPECT_EQ(readIndexStamp(folder()).sequence, kb.journalEnd());
    EXPECT_EQ(documentsWith(folder(), field::id, QString::number(added)).size(), 1u);

    // More changes than are worth following one by one.
    ASSERT_TRUE(kb.beginBatch());
    // One insert more than kJournalFollowed, all in one batch, so following must rebuild instead
    // of applying each change.
    for (int i = 0; i < kJournalFollowed + 1; ++i)
        insert(QStringLiteral("问题%1").arg(i), QStringLiteral("答案"));
    ASSERT_TRUE(kb.endBatch());
    outcome = builder.followJournal();
    EXPECT_TRUE(outcome.ok && outcome.rebuilt);
    EXPECT_EQ(readIndexStamp(folder()).sequence, kb.journalEnd());
}

TEST_F(FollowFixture, AnIndexFromBeforeTheJournalIsFollowedFromNowOn) {
    const int id = insert(QStringLiteral("包邮吗"), QStringLiteral("满59元包邮"));
    IndexBuilder builder(kb, folder(), messages, lexicon);
    NullProgress progress;
    ASSERT_TRUE(builder.rebuildIndex(progress));
    // Without journal.sabeli the stamp reads -1. followJournal then stamps the index with the
    // current journal end, and the single later edit is applied on its own.
    QFile::remove(folder() + QStringLiteral("/journal.sabeli"));
    ASSERT_EQ(readIndexStamp(folder()).sequence, -1);
    EXPECT_TRUE(builder.followJournal().ok);
    EXPECT_EQ(readIndexStamp(folder()).sequence, kb.journalEnd());
    ASSERT_TRUE(kb.updateAnswer(id, QStringLiteral("满99元包邮"), QString()));
    EXPECT_EQ(builder.followJournal().applied, 1);
    EXPECT_EQ(documentsWith(folder(), field::id, QString::number(id)).at(0).at(QStringLiteral("answer")),
              QStringLiteral("满99元包邮"));
}

TEST_F(FollowFixture, AddingTheSameIdAgainLeavesOneDocument) {
    insert(QStringLiteral("包邮吗"), QStringLiteral("满59元包邮"));
    IndexBuilder builder(kb, folder(), messages, lexicon);
    NullProgress progress;
    ASSERT_TRUE(builder.rebuildIndex(progress));
    // Id 77 is not in the knowledge base. Adding it twice must leave only the second document,
    // holding 新答案.
    ASSERT_TRUE(builder.addToIndex(QStringLiteral("77"), QStringLiteral("旧问题"), QStringLiteral("旧答案")));
    ASSERT_TRUE(builder.addToIndex(QStringLiteral("77"), QStringLiteral("新问题"), QStringLiteral("新答案")));
    const auto docs = documentsWith(folder(), field::id, QStringLiteral("77"));
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs[0].at(QStringLiteral("answer")), QStringLiteral("新答案"));
}

// A large index built again aside: the old index answers until the new one
// is taken in whole; an edit committed while the build ran is applied on top.
TEST_F(FollowFixture, ALargeIndexIsBuiltAgainAsideWhileTheOldOneAnswers) {
    ASSERT_TRUE(kb.beginBatch());
    // More records than kBuildInPlace, so that with setRebuildAside(true) a rebuild goes aside
    // (outcome.aside below). The 20 extra records keep the count above that limit.
    for (int i = 0; i < kBuildInPlace + 20; ++i)
        insert(QStringLiteral("第%1号茶怎么样").arg(i), QStringLiteral("答案%1").arg(i), 4);
    ASSERT_TRUE(kb.endBatch());
    const int inSnapshot = insert(QStringLiteral("包邮吗"), QStringLiteral("满59元包邮"));
    const int duringBuild = insert(QStringLiteral("送赠品吗||赠品"), QStringLiteral("送茶样"));
    IndexBuilder builder(kb, folder(), messages, lexicon);
    builder.setRebuildAside(true);
    NullProgress progress;
    ASSERT_TRUE(builder.rebuildIndex(progress));
    const QString oldBuild = readIndexStamp(folder()).build;
    QaSearcher searcher(folder(), tools());
    auto answerTo = [&](const char *message) {
        TopicContext topics;
        QString plain;
        return answerForMessage(searcher, topics, false, QStringLiteral("b"), QString::fromUtf8(message), plain);
    };
    auto leftovers = [&] {
        // Lists entries in the home whose names begin with index. Afterwards only index itself may
        // remain, with no aside folder left behind.
        return QDir(home.path()).entryList({QStringLiteral("index*")}, QDir::AllEntries | QDir::NoDotAndDotDot);
    };
    auto restoreOlderCopy = [&] {
        // The journal then stands behind the index's stamp.
        ASSERT_TRUE(writeIndexStamp(folder(), {kb.journalEnd() + 10, readIndexStamp(folder()).build}));
    };

    KnowledgeBase other;  // another program
    ASSERT_TRUE(other.openLocal(home.file(QStringLiteral("data.db"))));
    // Makes the next followJournal rebuild instead of applying changes one by one.
    restoreOlderCopy();
    ASSERT_TRUE(other.updateQuestion(inSnapshot, QStringLiteral("包邮吗||运费"), QStringLiteral("满99元包邮"), 1, 0,
                                     QString()));
    // Written before the build starts and committed after it read the records.
    ASSERT_TRUE(other.beginBatch());
    // The batch stays open through followJournal and waitForAside and is committed only after the
    // aside build has read its records. The second follow must apply this answer on top of the new
    // index.
    ASSERT_TRUE(other.updateAnswer(duringBuild, QStringLiteral("送茶样两份"), QString()));

    // Starts the aside build and returns at once: aside is true and rebuilt false, and the old
    // index stays in place.
    IndexOutcome outcome = builder.followJournal();
    ASSERT_TRUE(outcome.ok) << outcome.reason.toStdString();
    EXPECT_TRUE(outcome.aside);
    EXPECT_FALSE(outcome.rebuilt);
    ASSERT_TRUE(builder.rebuildingAside());
    builder.waitForAside();
    ASSERT_TRUE(other.endBatch()) << other.lastError().toStdString();

    // Until it is taken in, the old index answers as it was.
    EXPECT_EQ(answerTo("包邮吗"), QStringLiteral("满59元包邮"));
    EXPECT_EQ(answerTo("送赠品吗"), QStringLiteral("送茶样"));
    EXPECT_EQ(readIndexStamp(folder()).build, oldBuild);
    // The lexicon is unchanged until the new index is taken in, so 运费 is not yet a user word.
    EXPECT_FALSE(lexicon.userWords.isUserWord(QStringLiteral("运费")));

    // Takes in the finished build. The stamp reaches the journal end, and both the edit made
    // before the build and the one committed during it are answered.
    outcome = builder.followJournal();
    ASSERT_TRUE(outcome.ok) << outcome.reason.toStdString();
    EXPECT_TRUE(outcome.rebuilt);
    EXPECT_FALSE(outcome.aside);
    EXPECT_FALSE(builder.rebuildingAside());
    EXPECT_NE(readIndexStamp(folder()).build, oldBuild);
    EXPECT_EQ(readIndexStamp(folder()).sequence, kb.journalEnd());
    EXPECT_EQ(answerTo("包邮吗"), QStringLiteral("满99元包邮"));
    EXPECT_EQ(answerTo("送赠品吗"), QStringLiteral("送茶样两份"));
    EXPECT_EQ(documentsWith(folder(), field::id, QString::number(duringBuild)).size(), 1u);
    // The keywords the build met cut the buyers' messages from now on.
    EXPECT_TRUE(lexicon.userWords.isUserWord(QStringLiteral("运费")));
    EXPECT_EQ(leftovers(), QStringList{QStringLiteral("index")});

    // A writer that took the index meanwhile keeps it: the build is dropped
    // with the reason, and the next look starts another.
    const QString kept = readIndexStamp(folder()).build;
    // An older stamp again starts another aside build. A write lock placed in the index folder
    // before it is taken in makes followJournal fail with a reason containing 已被锁定. The kept index
    // and its answers stay as they were.
    restoreOlderCopy();
    ASSERT_TRUE(builder.followJournal().aside);
    builder.waitForAside();
    const QString lock = folder() + QLatin1Char('/') + QString::fromLatin1(lucene::index::IndexWriter::WRITE_LOCK_NAME);
    testsupport::writeAll(lock, QByteArray());
    ASSERT_TRUE(QFileInfo::exists(lock));
    outcome = builder.followJournal();
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.reason.contains(QStringLiteral("已被锁定"))) << outcome.reason.toStdString();
    EXPECT_EQ(readIndexStamp(folder()).build, kept);
    EXPECT_EQ(leftovers(), QStringList{QStringLiteral("index")});
    EXPECT_EQ(answerTo("包邮吗"), QStringLiteral("满99元包邮"));
    ASSERT_TRUE(QFile::remove(lock));
    // Once the lock is gone, the next look starts a new aside build, and the look after waiting
    // takes it in under a new build name.
    EXPECT_TRUE(builder.followJournal().aside);
    builder.waitForAside();
    EXPECT_TRUE(builder.followJournal().ok);
    EXPECT_NE(readIndexStamp(folder()).build, kept);
    EXPECT_TRUE(messages.lines.isEmpty()) << messages.lines.join('|').toStdString();
}

// Both engines, with the edit made by another connection: the next answer
// uses it.
TEST_F(FollowFixture, TheNextAnswerOfEitherEngineUsesAnotherConnectionsEdit) {
    for (int i = 0; i < 20; ++i)
        insert(QStringLiteral("第%1号茶怎么样").arg(QChar(0x4E00 + 40 * i)), QStringLiteral("答案%1").arg(i), 4);
    const int edited = insert(QStringLiteral("包邮吗||免邮"), QStringLiteral("满59元包邮"), 5);
    const int deleted = insert(QStringLiteral("送赠品吗||赠品"), QStringLiteral("送茶样两份"), 2);
    IndexBuilder builder(kb, folder(), messages, lexicon);
    NullProgress progress;
    ASSERT_TRUE(builder.rebuildIndex(progress));
    // followFullText(lexicon) is called before any answer. The classic engine's answers after the
    // other connection's edit below are expected to reflect it.
    AnswerEngine engine(kb, folder(), tools());
    engine.followFullText(lexicon);
    TopicContext topics;
    // A threshold of 0.0, so the ranked engine gives whatever ranks first, however low its
    // confidence.
    const AnswerSettings ranked{.engine = EngineKind::Ranked, .threshold = 0.0};
    const AnswerSettings classic{.engine = EngineKind::Classic};
    for (const AnswerSettings &s : {ranked, classic}) {
        EXPECT_EQ(engine.answer(topics, s, QStringLiteral("b"), QStringLiteral("包邮吗")).plain, QStringLiteral("满59元包邮"));
        EXPECT_EQ(engine.answer(topics, s, QStringLiteral("b"), QStringLiteral("送赠品吗")).plain, QStringLiteral("送茶样两份"));
    }

    KnowledgeBase other;
    ASSERT_TRUE(other.openLocal(home.file(QStringLiteral("data.db"))));
    ASSERT_TRUE(other.updateAnswer(edited, QStringLiteral("满99元包邮"), QString()));
    ASSERT_TRUE(other.deleteQuestion(deleted));
    // No followJournal is called here. Each engine must pick up the other connection's edit and
    // deletion at its next answer.
    for (const AnswerSettings &s : {ranked, classic}) {
        SCOPED_TRACE(s.engine == EngineKind::Ranked ? "ranked" : "classic");
        EXPECT_EQ(engine.answer(topics, s, QStringLiteral("c"), QStringLiteral("包邮吗")).plain, QStringLiteral("满99元包邮"));
        const AnswerOutcome gone = engine.answer(topics, s, QStringLiteral("c"), QStringLiteral("送赠品吗"));
        EXPECT_NE(gone.plain, QStringLiteral("送茶样两份"));
        EXPECT_NE(gone.bestAnswer, QStringLiteral("送茶样两份"));
        // The deleted answer must not be offered even among the candidates.
        for (const QaHit &h : engine.candidates(topics, QStringLiteral("d"), QStringLiteral("送赠品吗")))
            EXPECT_NE(h.answer, QStringLiteral("送茶样两份"));
    }
    EXPECT_TRUE(engine.followProblem().isEmpty()) << engine.followProblem().toStdString();
    // One index held in memory, not built again for an edit.
    EXPECT_FALSE(engine.ranked().buildingAside());
    // The ranked engine has applied the journal up to its end without building aside.
    EXPECT_EQ(engine.ranked().journalApplied(), kb.journalEnd());
}

} // namespace
