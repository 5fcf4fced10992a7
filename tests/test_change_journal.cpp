// The change journal of the local knowledge base: every write of a record or
// topic leaves its row in the same transaction, in commit order, and a reader
// finds what changed past a sequence or learns that it cannot.
#include "KbSupport.h"
#include "TestSupport.h"
#include "answer/AnswerCore.h"
#include "kb/KnowledgeBase.h"

#include <QFileInfo>

#include <functional>

#include <gtest/gtest.h>

using namespace sabeli;
using testsupport::TempHome;

namespace {

struct Entry {
    ChangedItem item;
    int id;
    ChangeAction action;
    bool operator==(const Entry &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Entry &e) {
    return os << (e.item == ChangedItem::Topic ? "topic " : "record ") << e.id << " action " << int(e.action);
}

struct Journal : ::testing::Test {
    TempHome home;
    KnowledgeBase kb;
    void SetUp() override { ASSERT_TRUE(kb.openLocal(localDatabasePath(home.path()))) << kb.openError().toStdString(); }

    // The journal's rows past `after`, checked to be numbered one by one.
    std::vector<Entry> entriesAfter(qint64 after) {
        const JournalRead read = kb.readJournal(after, 1000);
        EXPECT_TRUE(read.ok) << read.error.toStdString();
        EXPECT_FALSE(read.gap);
        std::vector<Entry> out;
        qint64 expected = after + 1;
        for (const KbChange &c : read.changes) {
            EXPECT_EQ(c.sequence, expected++);
            out.push_back({c.item, c.id, c.action});
        }
        return out;
    }
    int record(const QString &question, int parent = 1) {
        EXPECT_TRUE(kb.insertQuestion(question, QStringLiteral("答"), parent, 0, QString()));
        return int(kb.lastInsertId());
    }
};

TEST_F(Journal, EveryWriteOfARecordOrTopicLeavesItsRow) {
    const int kept = record(QStringLiteral("保留"));
    ASSERT_TRUE(kb.insertTopicWithId(40, QStringLiteral("主题"), QString(), 0));
    const int inTopic = record(QStringLiteral("在主题里"), 40);
    const int inTopic2 = record(QStringLiteral("也在主题里"), 40);
    using A = ChangeAction;
    constexpr ChangedItem R = ChangedItem::Record, T = ChangedItem::Topic;
    struct Case {
        const char *name;
        std::function<bool()> write;
        std::function<std::vector<Entry>()> expected;  // the id of an insert is known only afterwards
    };
    const std::vector<Case> cases = {
        {"editor insert", [&] { return kb.insertQuestion("q", "a", 1, 0, "{\\rtf1 a}"); },
         [&] { return std::vector<Entry>{{R, int(kb.lastInsertId()), A::Added}}; }},
        {"editor update", [&] { return kb.updateQuestion(kept, "q2", "a2", 2, 1, ""); },
         [&] { return std::vector<Entry>{{R, kept, A::Edited}}; }},
        {"batch answer change", [&] { return kb.updateAnswer(kept, "a3", ""); },
         [&] { return std::vector<Entry>{{R, kept, A::Edited}}; }},
        {"move", [&] { return kb.moveQuestion(kept, 3, 0); }, [&] { return std::vector<Entry>{{R, kept, A::Edited}}; }},
        {"learn dialog", [&] { return kb.insertLearnedQuestion("lq", "la", "日常问答"); },
         [&] { return std::vector<Entry>{{R, int(kb.lastInsertId()), A::Added}}; }},
        {"self-learning", [&] { return kb.insertSelfLearned("sq", "sa"); },
         [&] { return std::vector<Entry>{{R, int(kb.lastInsertId()), A::Added}}; }},
        {"import record", [&] { return kb.insertImportedQuestion("iq", "ia", 2, 0); },
         [&] { return std::vector<Entry>{{R, int(kb.lastInsertId()), A::Added}}; }},
        {"topic editor insert", [&] { return kb.insertTopic("新主题", "k", 1); },
         [&] { return std::vector<Entry>{{T, int(kb.lastInsertId()), A::Added}}; }},
        {"topic editor update", [&] { return kb.updateTopic(40, "改名", "k2", 0); },
         [&] { return std::vector<Entry>{{T, 40, A::Edited}}; }},
        {"delete", [&] { return kb.deleteQuestion(kept); }, [&] { return std::vector<Entry>{{R, kept, A::Deleted}}; }},
        {"topic with its records",
         [&] { return kb.deleteTopic(40); },
         [&] { return std::vector<Entry>{{T, 40, A::Deleted}, {R, inTopic, A::Deleted}, {R, inTopic2, A::Deleted}}; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 before = kb.journalEnd();
        ASSERT_TRUE(c.write()) << kb.lastError().toStdString();
        EXPECT_EQ(entriesAfter(before), c.expected());
        EXPECT_EQ(kb.journalEnd(), before + qint64(c.expected().size()));
    }
}

TEST_F(Journal, AWriteThatFailsLeavesNoRowAndABatchKeepsOnlyWhatCommitted) {
    ASSERT_TRUE(kb.insertTopicWithId(40, QStringLiteral("主题"), QString(), 0));
    qint64 end = kb.journalEnd();
    // A duplicate topic id fails alone: no row, and the batch around it goes on.
    ASSERT_TRUE(kb.beginBatch());
    const int first = record(QStringLiteral("一"));
    EXPECT_FALSE(kb.insertTopicWithId(40, QStringLiteral("again"), QString(), 0));
    const int second = record(QStringLiteral("二"));
    ASSERT_TRUE(kb.endBatch());
    EXPECT_EQ(entriesAfter(end), (std::vector<Entry>{{ChangedItem::Record, first, ChangeAction::Added},
                                                      {ChangedItem::Record, second, ChangeAction::Added}}));

    // An abandoned batch takes its journal rows along with its records.
    end = kb.journalEnd();
    ASSERT_TRUE(kb.beginBatch());
    record(QStringLiteral("三"));
    kb.abandonBatch();
    EXPECT_EQ(kb.journalEnd(), end);
    EXPECT_TRUE(entriesAfter(end).empty());
    // The numbering goes on without a hole.
    const int fourth = record(QStringLiteral("四"));
    EXPECT_EQ(entriesAfter(end), (std::vector<Entry>{{ChangedItem::Record, fourth, ChangeAction::Added}}));
    // The id a caller reads back is the record's, not the journal row's.
    EXPECT_EQ(kb.selectQuestion(fourth).at(0).text(u"question"), QStringLiteral("四"));
}

TEST_F(Journal, ASecondConnectionsWritesFollowInOneNumbering) {
    KnowledgeBase other;
    ASSERT_TRUE(other.openLocal(localDatabasePath(home.path())));
    other.setSeat(QStringLiteral("seat-2"));
    const qint64 start = kb.journalEnd();
    const int a = record(QStringLiteral("甲"));
    ASSERT_TRUE(other.insertQuestion(QStringLiteral("乙"), QStringLiteral("答"), 1, 0, QString()));
    const int b = int(other.lastInsertId());
    ASSERT_TRUE(kb.deleteQuestion(b));
    EXPECT_EQ(entriesAfter(start), (std::vector<Entry>{{ChangedItem::Record, a, ChangeAction::Added},
                                                        {ChangedItem::Record, b, ChangeAction::Added},
                                                        {ChangedItem::Record, b, ChangeAction::Deleted}}));
    const RowSet seats = kb.query(QStringLiteral("SELECT SEAT FROM t_change where SEQ = %1").arg(start + 2));
    EXPECT_EQ(seats.at(0).text(u"SEAT"), QStringLiteral("seat-2"));
}

TEST_F(Journal, AReaderLearnsOfACutOrRestoredJournal) {
    for (int i = 0; i < 6; ++i)
        record(QStringLiteral("问题%1").arg(i));
    const qint64 end = kb.journalEnd();
    ASSERT_GE(end, 6);
    {
        // Up to date: nothing, and no gap.
        const JournalRead read = kb.readJournal(end, 10);
        EXPECT_TRUE(read.ok && !read.gap && read.changes.empty());
        EXPECT_EQ(read.last, end);
    }
    {
        // More than asked for: the first ones and word that more wait.
        const JournalRead read = kb.readJournal(end - 5, 2);
        EXPECT_TRUE(read.ok && read.more && !read.gap);
        ASSERT_EQ(read.changes.size(), 2u);
        EXPECT_EQ(read.last, end - 3);
    }
    // A restored copy stands behind what a reader had read.
    EXPECT_TRUE(kb.readJournal(end + 3, 10).gap);
    // Rows cut from the middle or the start.
    ASSERT_TRUE(kb.executeSql(QStringLiteral("delete from t_change where SEQ = %1").arg(end - 2)));
    EXPECT_TRUE(kb.readJournal(end - 4, 10).gap);
    EXPECT_FALSE(kb.readJournal(end - 2 + 1, 10).gap);
    ASSERT_TRUE(kb.executeSql(QStringLiteral("delete from t_change where SEQ <= 2")));
    EXPECT_TRUE(kb.readJournal(0, 10).gap);
    EXPECT_TRUE(kb.readJournal(1, 10).gap);
}

TEST_F(Journal, PruningKeepsTheNewestRowsAndAReaderBehindTheCutFindsAGap) {
    for (int i = 0; i < 10; ++i)
        record(QStringLiteral("问题%1").arg(i));
    const qint64 end = kb.journalEnd();
    ASSERT_GE(end, 10);
    struct Case {
        qint64 kept;
        qint64 oldestLeft;  // the first sequence still there afterwards
    };
    // Each case cuts what the one before left: the table runs from the
    // mildest cut to the hardest.
    for (const Case &c : {Case{end, 1}, Case{end + 5, 1}, Case{6, end - 6}, Case{2, end - 2}, Case{0, end}}) {
        SCOPED_TRACE("kept " + std::to_string(c.kept));
        ASSERT_TRUE(kb.pruneJournal(c.kept)) << kb.lastError().toStdString();
        const RowSet oldest = kb.query(QStringLiteral("SELECT min(SEQ) AS S, max(SEQ) AS E FROM t_change"));
        EXPECT_EQ(oldest.at(0).integer(u"S"), c.oldestLeft);
        EXPECT_EQ(oldest.at(0).integer(u"E"), end);
        // A reader at the oldest row left is followed; one behind it is not.
        const JournalRead atCut = kb.readJournal(c.oldestLeft, 100);
        EXPECT_TRUE(atCut.ok && !atCut.gap);
        EXPECT_EQ(atCut.last, end);
        if (c.oldestLeft > 1) {
            EXPECT_TRUE(kb.readJournal(c.oldestLeft - 1, 100).gap);
        }
    }
    // Writes go on numbering past the cut.
    const int later = record(QStringLiteral("之后"));
    EXPECT_EQ(entriesAfter(end), (std::vector<Entry>{{ChangedItem::Record, later, ChangeAction::Added}}));
}

TEST_F(Journal, TheRobotsStartUpCutsAJournalLongerThanItKeeps) {
    record(QStringLiteral("第一"));
    ASSERT_EQ(kb.journalEnd(), 1);
    // As many edits as a busy shop makes in months, written straight into the file.
    constexpr qint64 extra = 10;
    const qint64 end = kJournalKept + extra;
    ASSERT_TRUE(testsupport::sqliteExec(
        localDatabasePath(home.path()),
        QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 2 UNION ALL SELECT x + 1 FROM n WHERE x < %1)"
                       " INSERT INTO t_change (SEQ, KIND, ITEM, ACTION, SEAT, AT) SELECT x, 0, 1, 2, 'seat', 0 FROM n;"
                       " UPDATE t_change_seq SET N = %1 WHERE ID = 1;")
            .arg(end)));
    // A seat that has read up to the first row.
    EXPECT_FALSE(kb.readJournal(1, 10).gap);

    AnswerCore core;
    NullMessages messages;
    NullEvents events;
    ASSERT_TRUE(core.start(home.path(), QString(), StartupSteps::Everything, messages, events));
    const RowSet left = kb.query(QStringLiteral("SELECT count(*) AS N, min(SEQ) AS S FROM t_change"));
    EXPECT_EQ(left.at(0).integer(u"N"), kJournalKept + 1);
    EXPECT_EQ(left.at(0).integer(u"S"), extra);
    EXPECT_TRUE(kb.readJournal(1, 10).gap);
    EXPECT_FALSE(kb.readJournal(extra, 10).gap);
    EXPECT_EQ(core.knowledgeBase().journalEnd(), end);
}

TEST_F(Journal, AFileFromBeforeTheJournalGetsItWithItsFirstWrite) {
    const QString old = home.file(QStringLiteral("old.db"));
    ASSERT_TRUE(testsupport::sqliteExec(
        old, QStringLiteral("CREATE TABLE t_qa (ID INTEGER PRIMARY KEY AUTOINCREMENT, QUESTION TEXT, ANSWER TEXT,"
                            " TYPE TEXT, PARENT INTEGER, KU INTEGER, RTF TEXT);"
                            "CREATE TABLE t_topic (ID INTEGER PRIMARY KEY AUTOINCREMENT, NAME VARCHAR(255),"
                            " KEYWORD VARCHAR(255), PARENT INTEGER);")));
    KnowledgeBase legacy;
    ASSERT_TRUE(legacy.openLocal(old));
    EXPECT_EQ(legacy.journalEnd(), 0);
    EXPECT_TRUE(legacy.readJournal(0, 10).ok);
    EXPECT_TRUE(legacy.readJournal(3, 10).gap);
    ASSERT_TRUE(legacy.insertSelfLearned(QStringLiteral("q"), QStringLiteral("a")));
    EXPECT_EQ(legacy.journalEnd(), 1);
    // A second opening keeps what is there.
    KnowledgeBase again;
    ASSERT_TRUE(again.openLocal(old));
    EXPECT_EQ(again.journalEnd(), 1);
}

} // namespace
