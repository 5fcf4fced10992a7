// Saving from the question editor: the stored-text conventions, refused and
// failed saves, the record's place in the index; the emoticon grid and the
// topic lists of the editor and the move dialog.
#include "TestSupport.h"

#include "answer/AnswerCore.h"
#include "answer/IndexBuilder.h"
#include "kb/KnowledgeBase.h"
#include "kb/StoredText.h"
#include "testing/RecordingSinks.h"
#include "training/EmoticonCodes.h"
#include "training/QuestionStore.h"
#include "training/TrainingRecords.h"
#include "training/TopicChoices.h"

#include <gtest/gtest.h>

using namespace sabeli;

namespace {

// Records what would be appended to the index.
struct RecordingIndexer : RecordIndexer {
    struct Call {
        QString id, question, answer;
    };
    // One entry per addToIndex call, in call order; tests compare its size with the number of
    // successful saves.
    QList<Call> calls;
    // Always reports success, so any failed save seen here comes from the store or the database,
    // never from the index.
    bool addToIndex(const QString &id, const QString &question, const QString &answer) override {
        calls.append({id, question, answer});
        return true;
    }
};

// The store is declared after kb, index and messages, so they are constructed before it and it is
// never handed references to objects not yet built.
struct QuestionStoreTest : ::testing::Test {
    testsupport::TempHome home;
    KnowledgeBase kb;
    RecordingIndexer index;
    testsupport::RecordingMessages messages;
    QuestionStore store{kb, index, messages};

    // A fatal assertion here ends the test before its body, so no test runs against an unopened
    // knowledge base.
    void SetUp() override { ASSERT_TRUE(kb.openLocal(home.file(QStringLiteral("data.db")))); }

    // An unknown id records a failure and returns a default TopicChoice, which the store treats as
    // no topic.
    TopicChoice topic(int id) {
        for (const TopicChoice &c : topicChoices(kb))
            if (c.id == id)
                return c;
        ADD_FAILURE() << "no topic " << id;
        return {};
    }
    RowSet rows() { return kb.query(QStringLiteral("select * from t_qa order by id")); }
};

} // namespace

TEST_F(QuestionStoreTest, SavesWithTheEditorsConventions) {
    // With kManualBase the topic is manual, and a record saved under it must take that base as its
    // ku.
    ASSERT_TRUE(kb.insertTopic(QStringLiteral("手动话题"), QString(), kManualBase));
    const int manual = int(kb.lastInsertId());
    QuestionInput in;
    in.question = QStringLiteral("  what's up? ");
    in.keywords = QStringLiteral("a  it's");
    in.answer = QStringLiteral(" it's fine\r\n ");
    in.rtf = QStringLiteral("{\\rtf1 \\'c4\\'e3}");
    in.topic = topic(manual);
    const std::optional<SavedQuestion> saved = store.save(in);
    ASSERT_TRUE(saved);

    // Trace of the question: "  what's up? " is trimmed, its apostrophe becomes U+275C, then "||"
    // follows with the keywords split on single blanks ("a", "" and "it's") and joined by "||".
    const RowSet r = rows();
    ASSERT_EQ(r.count(), 1);
    // Apostrophes of question and answer replaced, a keyword's kept; the
    // empty piece of the double blank stays.
    EXPECT_EQ(r.at(0).text(u"question"), QStringLiteral("what\u275Cs up?||a||||it's"));
    // The stored answer keeps one trailing blank; only the copy handed to the index is fully
    // trimmed.
    EXPECT_EQ(r.at(0).text(u"answer"), QStringLiteral("it\u275Cs fine "));
    // Each backslash-apostrophe pair becomes "/!", so "\\'c4" is stored as "/!c4"; the backslash
    // of "\\rtf1", with no apostrophe after it, stays.
    EXPECT_EQ(r.at(0).text(u"rtf"), QStringLiteral("{\\rtf1 /!c4/!e3}"));
    EXPECT_EQ(r.at(0).integer(u"parent"), manual);
    EXPECT_EQ(r.at(0).integer(u"ku"), kManualBase);

    // A successful save appends the record to the index exactly once.
    ASSERT_EQ(index.calls.size(), 1);
    EXPECT_EQ(index.calls[0].id, QString::number(r.at(0).integer(u"id")));
    EXPECT_EQ(index.calls[0].question, r.at(0).text(u"question"));
    EXPECT_EQ(index.calls[0].answer, QStringLiteral("it\u275Cs fine"));
    EXPECT_TRUE(messages.messages.isEmpty());

    // The same record again, by id: updated in place, placeholder = no keywords.
    in.recordId = index.calls[0].id;
    // The placeholder counts as no keywords, so the stored question loses its "||" part.
    in.keywords = QString::fromUtf16(kKeywordPlaceholder);
    // Topic 1 belongs to the automatic base, so moving the record there changes its ku as well.
    in.topic = topic(1);
    ASSERT_TRUE(store.save(in));
    const RowSet after = rows();
    ASSERT_EQ(after.count(), 1);
    EXPECT_EQ(after.at(0).text(u"question"), QStringLiteral("what\u275Cs up?"));
    EXPECT_EQ(after.at(0).integer(u"parent"), 1);
    EXPECT_EQ(after.at(0).integer(u"ku"), kAutomaticBase);
    // An update is indexed again, giving a second call.
    EXPECT_EQ(index.calls.size(), 2);
}

TEST_F(QuestionStoreTest, IncompleteOrFailedSavesStoreAndIndexNothing) {
    struct Case {
        const char *what;
        QString question, answer;
        // When false the input keeps a default topic, which counts as missing.
        bool withTopic;
        QString recordId;
        QString message;
    } cases[] = {
        {"no answer", QStringLiteral("q"), QString(), true, QString(), QString::fromUtf16(kIncompleteQuestion)},
        {"an answer of blanks", QStringLiteral("q"), QStringLiteral(" \r\n\t "), true, QString(),
         QString::fromUtf16(kIncompleteQuestion)},
        {"no question", QStringLiteral("  "), QStringLiteral("a"), true, QString(), QString::fromUtf16(kIncompleteQuestion)},
        {"no topic", QStringLiteral("q"), QStringLiteral("a"), false, QString(), QString::fromUtf16(kIncompleteQuestion)},
        {"a record id that is no number", QStringLiteral("q"), QStringLiteral("a"), true, QStringLiteral("x"),
         QString::fromUtf16(kSaveFailed)},
    };
    for (const Case &c : cases) {
        // Cleared per case, so each expectation sees only that case's message.
        messages.messages.clear();
        QuestionInput in;
        in.question = c.question;
        in.answer = c.answer;
        in.recordId = c.recordId;
        if (c.withTopic)
            in.topic = topic(1);
        EXPECT_FALSE(store.save(in)) << c.what;
        EXPECT_EQ(messages.messages, QStringList{c.message}) << c.what;
    }
    // Every case is refused before anything is written or indexed.
    EXPECT_EQ(rows().count(), 0);
    EXPECT_TRUE(index.calls.isEmpty());

    // A statement the database refuses: said so, and the index is left alone.
    ASSERT_TRUE(kb.executeSql(QStringLiteral("drop table t_qa")));
    messages.messages.clear();
    QuestionInput in;
    in.question = QStringLiteral("q");
    in.answer = QStringLiteral("a");
    in.topic = topic(1);
    EXPECT_FALSE(store.save(in));
    EXPECT_EQ(messages.messages, QStringList{QString::fromUtf16(kSaveFailed)});
    // The index is called only after the row is written, so a refused statement leaves it
    // untouched.
    EXPECT_TRUE(index.calls.isEmpty());
}

TEST_F(QuestionStoreTest, DeleteSaysWhenItFailed) {
    // Written straight into the knowledge base under topic 1 and base 0, not through the store.
    ASSERT_TRUE(kb.insertQuestion(QStringLiteral("q"), QStringLiteral("a"), 1, 0, QString()));
    const QString id = QString::number(kb.lastInsertId());
    EXPECT_TRUE(store.deleteRecord(id));
    EXPECT_EQ(rows().count(), 0);
    EXPECT_TRUE(messages.messages.isEmpty());
    // An empty id and one that is no number both fail, each reporting kDeleteFailed once.
    for (const QString &bad : {QString(), QStringLiteral("abc")}) {
        messages.messages.clear();
        EXPECT_FALSE(store.deleteRecord(bad));
        EXPECT_EQ(messages.messages, QStringList{QString::fromUtf16(kDeleteFailed)});
    }
}

TEST_F(QuestionStoreTest, TopicListsAreSortedAndKeepEachTopicsBase) {
    // A choice's text is its base's label, a hyphen, then the topic name.
    ASSERT_TRUE(kb.insertTopic(QStringLiteral("自动知识库备份"), QString(), kManualBase));
    ASSERT_TRUE(kb.insertTopic(QStringLiteral("Alpha"), QString(), kAutomaticBase));
    const QList<TopicChoice> choices = topicChoices(kb);
    QStringList texts;
    for (const TopicChoice &c : choices)
        texts << c.text;
    QStringList sorted = texts;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(texts, sorted);
    // Seven: the two topics added here and five already present in a freshly opened knowledge
    // base.
    EXPECT_EQ(texts.size(), 7);
    // QString ordering compares UTF-16 units, and 手 (U+624B) precedes 自 (U+81EA), so the manual
    // topic sorts first.
    EXPECT_EQ(texts.first(), QStringLiteral("手动知识库-自动知识库备份"));
    EXPECT_EQ(choices.first().ku, kManualBase);
    EXPECT_TRUE(texts.contains(QStringLiteral("自动知识库-Alpha")));
    EXPECT_TRUE(texts.contains(QStringLiteral("自动知识库-日常问答")));
}

TEST(EmoticonGrid, CodeUnderAPoint) {
    struct Case {
        int x, y;
        int row, column;
        QString code;
    } cases[] = {
        {8, 8, 0, 0, QStringLiteral("/:^_^")},
        {0, 0, 0, 0, QStringLiteral("/:^_^")},  // truncation toward zero
        {37, 37, 0, 0, QStringLiteral("/:^_^")},
        {38, 8, 0, 1, QStringLiteral("/:^$^")},
        {8, 38, 1, 0, QStringLiteral("/:806")},
        {338, 8, 0, 11, QStringLiteral("/:806")},  // column 11 continues on the next row
        {308, 248, 8, 10, QStringLiteral("/:075")},
        {8, 278, 9, 0, QString()},  // index 99
        {338, 248, 8, 11, QString()},
    };
    // The cases fit cells 30 pixels square starting 8 pixels in, 11 to a row, with code index row
    // × 11 + column: (308, 248) gives column (308 − 8) / 30 = 10, row 8, index 98, "/:075"; index
    // 99 has no code, whether reached as row 9 column 0 or row 8 column 11.
    for (const Case &c : cases) {
        const EmoticonCell cell = emoticonAt(QPoint(c.x, c.y));
        EXPECT_EQ(cell.row, c.row) << c.x << "," << c.y;
        EXPECT_EQ(cell.column, c.column) << c.x << "," << c.y;
        EXPECT_EQ(cell.code, c.code) << c.x << "," << c.y;
    }
    EXPECT_EQ(emoticonCode(41), QStringLiteral("/:'\"\""));
    EXPECT_EQ(emoticonCode(55), QStringLiteral("/:\""));
    QStringList all;
    for (int i = 0; i < kEmoticonCount; ++i)
        all << emoticonCode(i);
    // The list is every code in index order, joined with no separator.
    EXPECT_EQ(all.join(QString()), emoticonCodeList());
    // removeDuplicates returns how many entries it removed, so zero means every code is distinct.
    EXPECT_EQ(all.removeDuplicates(), 0);
}

// Saved through the editor's store, a record is answered at once.
TEST(EditorSaveEndToEnd, SavedRecordIsAnsweredWithoutARebuild) {
    testsupport::TempHome home;
    auto r = testsupport::runProgram(QStringLiteral("sabeli-admin"), {QStringLiteral("--home=") + home.path(), "init"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    {
        testsupport::RecordingMessages messages;
        NullEvents events;
        AnswerCore core;
        ASSERT_TRUE(core.start(home.path(), QString(), StartupSteps::Words, messages, events));
        IndexBuilder builder(core.knowledgeBase(), core.indexFolder(), messages, core.lexicon());
        // Wraps the builder as the store's indexer, so a save appends straight to the real index.
        IndexBuilderIndexer indexer(builder);
        QuestionStore store(core.knowledgeBase(), indexer, messages);
        QuestionInput in;
        in.question = QStringLiteral("你们周末发货吗");
        in.keywords = QStringLiteral("周末 发货");
        in.answer = QStringLiteral("周末照常发货，下午四点前的订单当天发出");
        in.topic = TopicChoice{QStringLiteral("自动知识库-物流相关"), 5, kAutomaticBase};
        ASSERT_TRUE(store.save(in));
        EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join('\n').toStdString();
    }
    // The question asked is shorter than the stored one; getting the reply shows the record was
    // indexed without a rebuild.
    r = testsupport::runProgram(QStringLiteral("sabeli-admin"),
                                {QStringLiteral("--home=") + home.path(), "ask", QStringLiteral("周末发货吗")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("reply: 周末照常发货，下午四点前的订单当天发出"))) << r.out.toStdString();
}

TEST(AttachCandidates, OnePerAnswerInTheOrderNamedWithRecordsGonePassedOver) {
    QHash<int, TrainingRecord> records;
    // Records differ only in id and answer, which is all attachCandidates is judged on here.
    const auto add = [&](int id, const char *answer) {
        records.insert(id, TrainingRecord{id, QStringLiteral("问%1").arg(id), QString(), QString::fromUtf8(answer), 1, {}});
    };
    add(1, "默认中通");
    add(2, "默认中通");  // the same answer as record 1
    add(3, "可以开发票");
    add(4, "七天无理由");
    struct Case {
        QList<int> ids;
        QList<int> expected;
    } cases[] = {
        {{3, 1, 2, 4}, {3, 1, 4}},
        {{2, 1}, {2}},
        {{9, 4, 0, 3}, {4, 3}},  // 9 and 0 name no record
        {{}, {}},
    };
    // Results follow the order named, drop an id whose answer was already taken (2 after 1, or 1
    // after 2), and skip ids with no record, such as 9 and 0.
    for (const Case &c : cases) {
        QList<int> got;
        for (const TrainingRecord &r : attachCandidates(records, c.ids))
            got << r.id;
        EXPECT_EQ(got, c.expected) << c.ids.size();
    }
}
