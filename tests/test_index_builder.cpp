// The full-text index: what a rebuild and an addition put into it, how
// failures are reported, and that queries cut by the analyzer find records.
#include "TestSupport.h"
#include "TextFixtures.h"

#include "answer/IndexBuilder.h"
#include "answer/IndexHealth.h"
#include "kb/KnowledgeBase.h"
#include "testing/RecordingSinks.h"
#include "text/ChineseAnalyzer.h"
#include "text/WideText.h"

#include <CLucene.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <functional>
#include <map>
#include <random>

using namespace sabeli;

namespace {

// Every call, as text in a progress bar's terms: "show", "range 0-3" and
// "step 1" for a phase of three steps, "+" for each step (a report whose count
// is one more than the last), "close".
class RecordedProgress : public Progress {
public:
    void start() override { calls << QStringLiteral("show"); }
    // Resetting m_done starts each phase's "+" count from zero, so the second phase's first report
    // of 1 shows as "+" again.
    void begin(ProgressPhase, qint64 total) override {
        calls << QStringLiteral("range 0-%1").arg(total) << QStringLiteral("step 1");
        m_done = 0;
    }
    // A count that skips or repeats shows as "to N" instead of "+", so the recorded list exposes
    // irregular reports.
    void advance(const ProgressCount &count) override {
        calls << (count.done == m_done + 1 ? QStringLiteral("+") : QStringLiteral("to %1").arg(count.done));
        m_done = count.done;
    }
    void end() override { calls << QStringLiteral("close"); }
    QStringList calls;

private:
    qint64 m_done = 0;
};

// Stored fields of every document, by field name; "~" marks a field that is
// indexed but not stored (seen through its terms).
using Doc = std::map<QString, QString>;

// Documents come in document-number order, so docs[0] is the first one written. Deleted slots are
// skipped, and the reader is closed before it is deleted.
std::vector<Doc> readAll(const QString &folder) {
    std::vector<Doc> docs;
    lucene::index::IndexReader *reader = lucene::index::IndexReader::open(QFile::encodeName(folder).constData());
    for (int32_t i = 0; i < reader->maxDoc(); ++i) {
        if (reader->isDeleted(i))
            continue;
        lucene::document::Document d;
        reader->document(i, d);
        Doc doc;
        // Each stored field goes in under its name. A field that is indexed but not stored never
        // appears here.
        for (lucene::document::Field *f : *d.getFields())
            doc[fromWide(f->name())] = fromWide(f->stringValue());
        docs.push_back(doc);
    }
    reader->close();
    delete reader;
    return docs;
}

// The stored ids of the hits of `query` on `field`, best first.
QStringList search(const QString &folder, const wchar_t *fieldName, const QString &query, Lexicon &lexicon,
                   const wchar_t *idField = field::id) {
    QStringList ids;
    lucene::search::IndexSearcher searcher(QFile::encodeName(folder).constData());
    // The analyzer is built on the caller's lexicon so a query is cut into the same words the
    // builder used when indexing.
    ChineseAnalyzer analyzer(lexicon);
    lucene::queryParser::QueryParser parser(fieldName, &analyzer);
    const std::wstring text = toWide(query);
    // hits is declared after q, so it is destroyed first.
    std::unique_ptr<lucene::search::Query> q(parser.parse(text.c_str()));
    std::unique_ptr<lucene::search::Hits> hits(searcher.search(q.get()));
    // A hit's order follows the searcher's ranking; the id is read from idField, which is
    // field::topicId for topic documents.
    for (size_t i = 0; i < hits->length(); ++i)
        ids << fromWide(hits->doc(int32_t(i)).get(idField));
    searcher.close();
    return ids;
}

class IndexFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test opens a fresh knowledge base inside its own temporary home.
        ASSERT_TRUE(kb.openLocal(home.file("data.db"))) << kb.openError().toStdString();
        // The seeded topics would add documents of their own; the tests
        // count on their own topics only.
        ASSERT_TRUE(kb.executeSql(QStringLiteral("DELETE FROM t_topic")));
    }
    QString folder() const { return indexFolderOf(home.path()); }
    // The row id comes from lastInsertId, so it is only right if nothing else was inserted between
    // the two calls.
    int insert(const QString &question, const QString &answer, int parent, int ku = 0,
               const QString &rtf = QString()) {
        // EXPECT rather than ASSERT, because a fatal assertion cannot return from a function that
        // returns int.
        EXPECT_TRUE(kb.insertQuestion(question, answer, parent, ku, rtf));
        return int(kb.lastInsertId());
    }

    testsupport::TempHome home;
    KnowledgeBase kb;
    // The same lexicon is given to the builder and to search(), so user words the builder adds
    // also shape the queries.
    Lexicon lexicon;
    testsupport::RecordingMessages messages;
    RecordedProgress progress;
};

TEST_F(IndexFixture, RebuildWritesRecordAndTopicDocuments) {
    // After the rebuild the first part before "||" is the stored question, and "价格" and "价钱"
    // become keywords that are searchable but not stored.
    const int withKeywords = insert(QStringLiteral("多少钱||价格||价钱"), QStringLiteral("十元一个"), 3, 1,
                                    QStringLiteral("{\\rtf1 十元}"));
    ASSERT_TRUE(kb.insertSelfLearned(QStringLiteral("发货吗||顺丰快递"), QStringLiteral("今天发")));
    const int learned = int(kb.lastInsertId());
    // The self-learned row gets an RTF in the table, yet its document must still have no rtf
    // field.
    ASSERT_TRUE(kb.executeSql(QStringLiteral("UPDATE t_qa SET RTF='{\\rtf1 x}' WHERE PARENT=99999")));
    // PARENT 0 here and PARENT NULL below are never indexed, which leaves two records to write.
    insert(QStringLiteral("从不索引||隐藏"), QStringLiteral("a"), 0);
    ASSERT_TRUE(kb.executeSql(QStringLiteral("INSERT INTO t_qa(QUESTION, ANSWER, PARENT) VALUES('无主', 'a', NULL)")));
    // The keywords are split on both the ASCII comma and the full-width comma.
    ASSERT_TRUE(kb.insertTopic(QStringLiteral("运费"), QStringLiteral("运费,邮费，包邮"), 0));
    // A topic whose KEYWORD is NULL still gets a document, which gives two topics in the second
    // progress phase.
    ASSERT_TRUE(kb.executeSql(QStringLiteral("INSERT INTO t_topic(NAME, KEYWORD, PARENT) VALUES('空', NULL, 0)")));

    IndexBuilder builder(kb, folder(), messages, lexicon);
    EXPECT_TRUE(builder.rebuildIndex(progress));
    EXPECT_TRUE(messages.lines.isEmpty()) << messages.lines.join('|').toStdString();
    EXPECT_EQ(progress.calls, (QStringList{"show", "range 0-2", "step 1", "+", "+", "range 0-2", "step 1", "+", "+",
                                           "close"}));

    const std::vector<Doc> docs = readAll(folder());
    // Two records and two topics make 4; records come first, so docs[2] is a topic.
    ASSERT_EQ(docs.size(), 4u);
    EXPECT_EQ(docs[0], (Doc{{"question", "多少钱"},
                            {"answer", "十元一个"},
                            {"id", QString::number(withKeywords)},
                            {"ku", "1"},
                            {"parent", "3"},
                            {"rtf", "{\\rtf1 十元}"}}));
    EXPECT_EQ(docs[1], (Doc{{"question", "发货吗"},
                            {"answer", "今天发"},
                            {"id", QString::number(learned)},
                            {"ku", "1"},
                            {"parent", "99999"}}))
        << "a self-learned record has no rtf";
    // A topic document stores nothing but its topicid; its text is only searchable.
    EXPECT_EQ(docs[2].at("topicid").isEmpty(), false);
    EXPECT_EQ(docs[2].size(), 1u) << "topic text is not stored";

    // Keywords are searchable but not stored, and joined the user words.
    EXPECT_EQ(search(folder(), field::keyword, QStringLiteral("价钱"), lexicon), QStringList{QString::number(withKeywords)});
    EXPECT_EQ(search(folder(), field::keyword, QStringLiteral("顺丰快递"), lexicon), QStringList{QString::number(learned)});
    for (const char *w : {"价格", "价钱", "顺丰快递"})
        EXPECT_TRUE(lexicon.userWords.isUserWord(QString::fromUtf8(w))) << w;
    EXPECT_FALSE(lexicon.userWords.isUserWord(QStringLiteral("隐藏"))) << "PARENT 0 is never indexed";
    EXPECT_TRUE(search(folder(), field::question, QStringLiteral("从不索引"), lexicon).isEmpty());
    EXPECT_TRUE(search(folder(), field::question, QStringLiteral("无主"), lexicon).isEmpty());
    EXPECT_EQ(search(folder(), field::topic, QStringLiteral("包邮"), lexicon, field::topicId).size(), 1);
}

TEST_F(IndexFixture, KnowledgeBaseWithoutRecordsStillYieldsAnIndex) {
    // A record with PARENT 0 and one topic: after the second rebuild the topic's document is all
    // that is left.
    insert(QStringLiteral("草稿"), QStringLiteral("a"), 0);
    ASSERT_TRUE(kb.insertTopic(QStringLiteral("运费"), QStringLiteral("运费,邮费"), 0));
    // A stale index from before is replaced.
    IndexBuilder builder(kb, folder(), messages, lexicon);
    insert(QStringLiteral("旧的"), QStringLiteral("a"), 1);
    ASSERT_TRUE(builder.rebuildIndex(progress));
    // All records become PARENT 0, so the second rebuild must drop the record the first one wrote.
    ASSERT_TRUE(kb.executeSql(QStringLiteral("UPDATE t_qa SET PARENT=0")));
    progress.calls.clear();
    EXPECT_TRUE(builder.rebuildIndex(progress));
    EXPECT_TRUE(messages.lines.isEmpty());
    const std::vector<Doc> docs = readAll(folder());
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs[0].count("topicid"), 1u);
    EXPECT_EQ(progress.calls.first(), QStringLiteral("show"));
    EXPECT_EQ(progress.calls.last(), QStringLiteral("close"));
}

TEST_F(IndexFixture, DatabaseErrorIsShownAndWhatWasAddedStaysUsable) {
    const int first = insert(QStringLiteral("第一条"), QStringLiteral("a"), 1);
    // A row with a NULL ANSWER makes reading the records fail partway: "第一条" is written before it,
    // and "第三条" never is.
    ASSERT_TRUE(kb.executeSql(QStringLiteral("INSERT INTO t_qa(QUESTION, ANSWER, PARENT, KU) VALUES('第二条', NULL, 1, 0)")));
    insert(QStringLiteral("第三条"), QStringLiteral("a"), 1);
    ASSERT_TRUE(kb.insertTopic(QStringLiteral("运费"), QStringLiteral("运费"), 0));
    IndexBuilder builder(kb, folder(), messages, lexicon);
    EXPECT_FALSE(builder.rebuildIndex(progress));
    ASSERT_EQ(messages.lines.size(), 2);
    EXPECT_FALSE(messages.lines[0].isEmpty()) << "the provider's description comes first";
    EXPECT_EQ(messages.lines[1], QStringLiteral("建立索引失败!"));
    EXPECT_EQ(progress.calls.last(), QStringLiteral("close"));
    // What was added before the error stays searchable; with only one document, the topic phase
    // was never reached.
    EXPECT_EQ(search(folder(), field::question, QStringLiteral("第一条"), lexicon).value(0), QString::number(first));
    EXPECT_EQ(readAll(folder()).size(), 1u);
}

TEST_F(IndexFixture, WriterThatCannotBeOpenedGivesAClearMessage) {
    insert(QStringLiteral("第一条"), QStringLiteral("a"), 1);
    // The index folder's place is taken by a file.
    testsupport::writeAll(folder(), "not a folder");
    IndexBuilder builder(kb, folder(), messages, lexicon);
    EXPECT_FALSE(builder.rebuildIndex(progress));
    ASSERT_EQ(messages.lines.size(), 2);
    EXPECT_TRUE(messages.lines[0].contains(folder())) << messages.lines[0].toStdString();
    EXPECT_EQ(messages.lines[1], QStringLiteral("建立索引失败!"));
    // No phase began, so no range or step was recorded between "show" and "close".
    EXPECT_EQ(progress.calls, (QStringList{"show", "close"}));
}

TEST_F(IndexFixture, LeftoverLockGivesAClearMessage) {
    insert(QStringLiteral("第一条"), QStringLiteral("a"), 1);
    IndexBuilder builder(kb, folder(), messages, lexicon);
    ASSERT_TRUE(builder.rebuildIndex(progress));
    // A writer that stays open holds the lock, as a crashed one leaves it.
    ChineseAnalyzer analyzer(lexicon);
    // Opening with create=false on the existing index takes its write.lock and keeps it. The raw
    // pointer is closed and deleted by hand once the failing calls have been checked.
    auto *holder = new lucene::index::IndexWriter(QFile::encodeName(folder()).constData(), &analyzer, false);
    progress.calls.clear();
    EXPECT_FALSE(builder.rebuildIndex(progress));
    ASSERT_EQ(messages.lines.size(), 2);
    EXPECT_TRUE(messages.lines[0].contains(QStringLiteral("write.lock"))) << messages.lines[0].toStdString();
    EXPECT_EQ(progress.calls.last(), QStringLiteral("close"));
    // Adding a record hits the same lock and shows its own fixed line.
    EXPECT_FALSE(builder.addToIndex(QString(), QStringLiteral("新问题"), QStringLiteral("a")));
    EXPECT_EQ(messages.lines.last(), QStringLiteral("添加索引失败!"));
    holder->close();
    delete holder;
    // The index the first rebuild wrote is still there once the lock is released.
    EXPECT_EQ(search(folder(), field::question, QStringLiteral("第一条"), lexicon).size(), 1)
        << "the old index is still there";
}

// What a failed rebuild may leave in the home folder: nothing of its own.
void expectNoLeftovers(const QString &home, const QString &folder) {
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/write.lock")));
    // The rebuild must leave no sibling of the index in the home folder whose name matches
    // "index.*".
    const QStringList others = QDir(home).entryList({QStringLiteral("index.*")}, QDir::AllEntries | QDir::NoDotAndDotDot);
    EXPECT_TRUE(others.isEmpty()) << others.join(' ').toStdString();
}

// A knowledge base that cannot be read any more (bytes overwritten in the
// middle, or a file cut to nothing) makes the rebuild fail with the file and
// the reason, and the index that worked before keeps working.
TEST_F(IndexFixture, RebuildAgainstADamagedKnowledgeBaseKeepsTheIndex) {
    // damage spoils the database file in place; what is the word the first message must show after
    // the file's path.
    struct Case {
        const char *name;
        std::function<void(const QString &)> damage;
        const char *what;
    } cases[] = {
        {"4 KB of noise in the middle",
         [](const QString &path) {
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             // A fixed seed gives the same noise on every run.
             std::mt19937 random(4096);
             QByteArray noise(4096, '\0');
             for (char &c : noise)
                 c = char(random());
             // The noise starts at half the file size, rounded down to a 4096-byte boundary: for a
             // 300000-byte file, 150000 / 4096 = 36 gives offset 147456.
             ASSERT_TRUE(f.seek(f.size() / 2 / 4096 * 4096));
             ASSERT_EQ(f.write(noise), 4096);
         },
         "已损坏"},
        {"cut to zero length", [](const QString &path) { ASSERT_TRUE(QFile::resize(path, 0)); }, "已损坏"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own home and database, so one case's damage cannot reach the next.
        testsupport::TempHome h;
        KnowledgeBase store;
        ASSERT_TRUE(store.openLocal(h.file("data.db")));
        // Forty long answers give the file many 4096-byte blocks, so the noise falls in the middle
        // of the data.
        const QString answer = QStringLiteral("这是一段比较长的答案，").repeated(40);
        for (int i = 0; i < 40; ++i)
            ASSERT_TRUE(store.insertQuestion(QStringLiteral("第%1个问题").arg(i), answer, 1, 0, QString()));
        const QString index = indexFolderOf(h.path());
        testsupport::RecordingMessages shown;
        {
            IndexBuilder builder(store, index, shown, lexicon);
            ASSERT_TRUE(builder.rebuildIndex(progress));
        }
        const size_t before = readAll(index).size();
        // store is a fresh database, not the fixture's kb whose topics SetUp deleted, so its
        // seeded topics are indexed: 40 + 5 = 45.
        ASSERT_EQ(before, 45u);  // 40 records, 5 topics
        // The file is closed before it is overwritten or cut.
        store.close();
        c.damage(h.file("data.db"));

        // The result of reopening is not checked; the rebuild below is what must fail.
        store.openLocal(h.file("data.db"));
        IndexBuilder builder(store, index, shown, lexicon);
        EXPECT_FALSE(builder.rebuildIndex(progress));
        ASSERT_EQ(shown.lines.size(), 2) << shown.lines.join('|').toStdString();
        EXPECT_TRUE(shown.lines[0].startsWith(QStringLiteral("知识库 %1 %2").arg(h.file("data.db"), QString::fromUtf8(c.what))))
            << shown.lines[0].toStdString();
        EXPECT_EQ(shown.lines[1], QStringLiteral("建立索引失败!"));
        // The failed rebuild leaves the old index whole: the same document count, and all 40
        // answers still found.
        EXPECT_EQ(readAll(index).size(), before);
        EXPECT_EQ(search(index, field::answer, QStringLiteral("答案"), lexicon).size(), 40);
        expectNoLeftovers(h.path(), index);
    }
}

TEST_F(IndexFixture, ASuccessfulRebuildTakesTheOldIndexsPlaceAndLeavesNothingElse) {
    insert(QStringLiteral("旧的"), QStringLiteral("a"), 1);
    IndexBuilder builder(kb, folder(), messages, lexicon);
    ASSERT_TRUE(builder.rebuildIndex(progress));
    ASSERT_TRUE(kb.executeSql(QStringLiteral("DELETE FROM t_qa")));
    insert(QStringLiteral("新的"), QStringLiteral("b"), 1);
    // A rebuild folder left by a process that no longer runs goes too.
    QDir().mkpath(folder() + QStringLiteral(".new-999999999"));
    ASSERT_TRUE(builder.rebuildIndex(progress));
    const std::vector<Doc> docs = readAll(folder());
    // Only the record inserted after the DELETE remains, so the new index fully replaced the old
    // one.
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs[0].at(QStringLiteral("question")), QStringLiteral("新的"));
    expectNoLeftovers(home.path(), folder());
    EXPECT_TRUE(messages.lines.isEmpty());
}

TEST_F(IndexFixture, AddedRecordIsSearchableAtOnceWithOnlyItsFourFields) {
    insert(QStringLiteral("第一条"), QStringLiteral("a"), 1);
    IndexBuilder builder(kb, folder(), messages, lexicon);
    ASSERT_TRUE(builder.rebuildIndex(progress));
    // The id is empty. The words after "||" become user words and unstored keywords.
    EXPECT_TRUE(builder.addToIndex(QString(), QStringLiteral("学来的问题||专属词||另一词"), QStringLiteral("学来的答案")));
    EXPECT_TRUE(messages.lines.isEmpty());
    EXPECT_TRUE(lexicon.userWords.isUserWord(QStringLiteral("专属词")));
    // The hit is found by keyword, and its stored id is empty, as it was given.
    EXPECT_EQ(search(folder(), field::keyword, QStringLiteral("专属词"), lexicon), QStringList{QString()});
    const std::vector<Doc> docs = readAll(folder());
    ASSERT_EQ(docs.size(), 2u);
    // Only question, answer and id are stored; the keyword is the fourth field, searchable but not
    // stored.
    EXPECT_EQ(docs[1], (Doc{{"question", "学来的问题"}, {"answer", "学来的答案"}, {"id", ""}}));
}

TEST_F(IndexFixture, AddingWithoutAnIndexFails) {
    IndexBuilder builder(kb, folder(), messages, lexicon);
    // With no index folder yet, the addition fails and shows only the fixed line.
    EXPECT_FALSE(builder.addToIndex(QStringLiteral("7"), QStringLiteral("问题"), QStringLiteral("答案")));
    EXPECT_EQ(messages.lines, QStringList{QStringLiteral("添加索引失败!")});
}

TEST_F(IndexFixture, FiveThousandRecordsAnswerAnAnalyzedQuery) {
    // Row i gets the question "第i号商品怎么样", the keyword "型号i", PARENT 1 + i % 7 (never 0) and KU i %
    // 2. For i = 4321, that is PARENT 3 and KU 1.
    ASSERT_TRUE(kb.executeSql(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
        "INSERT INTO t_qa(QUESTION, ANSWER, PARENT, KU) "
        "SELECT '第' || i || '号商品怎么样||型号' || i, '商品' || i || '的答案', 1 + i % 7, i % 2 FROM n")));
    // The three dictionary words are loaded into the lexicon, so the analyzer cuts them as words
    // both when indexing and when querying.
    textfixtures::TinyDictionary dict({QStringLiteral("商品"), QStringLiteral("怎么样"), QStringLiteral("答案")});
    textfixtures::openReady(lexicon, dict.path());
    IndexBuilder builder(kb, folder(), messages, lexicon);
    ASSERT_TRUE(builder.rebuildIndex(progress));
    // SetUp emptied t_topic, so all 5000 "+" come from records, one per record.
    EXPECT_EQ(progress.calls.count(QStringLiteral("+")), 5000);
    const QStringList phrase = search(folder(), field::question, QStringLiteral("4321号商品"), lexicon);
    ASSERT_FALSE(phrase.isEmpty());
    // The expected id is looked up through the unique answer "商品4321的答案", so the test does not
    // depend on id order.
    const RowSet row = kb.query(QStringLiteral("SELECT ID FROM t_qa WHERE ANSWER = ?"), {QStringLiteral("商品4321的答案")});
    ASSERT_EQ(row.count(), 1);
    EXPECT_EQ(phrase, QStringList{row.at(0).text(u"ID")});
    EXPECT_EQ(search(folder(), field::answer, QStringLiteral("答案"), lexicon).size(), 5000);
    // A keyword of Chinese and digits is cut the same way when indexed and
    // when asked for, so it is found although it never forms one token.
    EXPECT_EQ(search(folder(), field::keyword, QStringLiteral("型号"), lexicon).size(), 5000);
    EXPECT_EQ(search(folder(), field::keyword, QStringLiteral("型号4321"), lexicon), phrase);
}

TEST(FullTextIndex, InitCreatesAnEmptyIndexAndRebuildFillsIt) {
    testsupport::TempHome home;
    auto init = testsupport::runProgram("sabeli-admin", {"--home=" + home.path(), "init"});
    ASSERT_EQ(init.exitCode, 0) << init.err.toStdString();
    EXPECT_TRUE(init.out.contains(QStringLiteral("index")));
    EXPECT_TRUE(readAll(indexFolderOf(home.path())).empty());
    {
        KnowledgeBase kb;
        ASSERT_TRUE(kb.openLocal(home.file("data.db")));
        ASSERT_TRUE(kb.insertQuestion(QStringLiteral("包邮吗||包邮"), QStringLiteral("满百包邮"), 1, 0, QString()));
    }
    auto rebuild = testsupport::runProgram("sabeli-admin", {"--home=" + home.path(), "index", "rebuild"});
    EXPECT_EQ(rebuild.exitCode, 0) << rebuild.err.toStdString();
    EXPECT_TRUE(rebuild.out.contains(QStringLiteral("index rebuilt"))) << rebuild.out.toStdString();
    Lexicon lexicon;
    // The program added this keyword in its own process, so the test's lexicon needs it too for
    // the query to be cut the same way.
    lexicon.userWords.addUserWord(QStringLiteral("包邮"));
    EXPECT_EQ(search(indexFolderOf(home.path()), field::question, QStringLiteral("包邮吗"), lexicon).size(), 1);

    // An empty write.lock in the index folder is enough to make the rebuild exit with 1 and print
    // the fixed failure line.
    testsupport::writeAll(home.file("index/write.lock"), "");
    auto locked = testsupport::runProgram("sabeli-admin", {"--home=" + home.path(), "index", "rebuild"});
    EXPECT_EQ(locked.exitCode, 1);
    EXPECT_TRUE(locked.out.contains(QStringLiteral("建立索引失败!"))) << locked.out.toStdString();
}

} // namespace

// The classic engine's index: missing, empty, damaged or whole.
TEST(IndexHealth, TellsMissingEmptyAndDamagedIndexesApart) {
    testsupport::TempHome home;
    const QString folder = home.file(QStringLiteral("index"));
    // The index is checked in stages: no folder, then an empty folder, then a freshly created
    // index, which gets an empty problem text.
    EXPECT_EQ(sabeli::indexProblem(folder), QStringLiteral("不存在"));
    home.mkdir(QStringLiteral("index"));
    EXPECT_EQ(sabeli::indexProblem(folder), QStringLiteral("是空的（没有索引文件）"));
    QDir(folder).removeRecursively();
    QString error;
    ASSERT_TRUE(sabeli::createEmptyIndex(folder, error)) << error.toStdString();
    EXPECT_EQ(sabeli::indexProblem(folder), QString());
    // Every file except those starting with "segments.gen" is overwritten with 64 filler bytes.
    for (const QString &name : QDir(folder).entryList(QDir::Files))
        if (!name.startsWith(QLatin1String("segments.gen")))
            testsupport::writeAll(folder + QLatin1Char('/') + name, QByteArray(64, '\x5a'));
    const QString damaged = sabeli::indexProblem(folder);
    // Either "damaged" or "empty" is accepted, as long as the index is not reported whole.
    EXPECT_TRUE(damaged.startsWith(QStringLiteral("已损坏")) || damaged.startsWith(QStringLiteral("是空的")))
        << damaged.toStdString();
    // The event text for a damaged index includes the advice to rebuild it.
    EXPECT_TRUE(sabeli::classicIndexEvent(folder, damaged).contains(QStringLiteral("请重建索引")));
}
