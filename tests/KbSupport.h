/*
 * Gives the knowledge base tests a recorder for messages, confirmations and events, a way to run
 * SQL on a SQLite file without the store, and two check routines. The checks take a
 * `KnowledgeBase` reference and use only its own calls, so one routine runs on whichever engine
 * the caller opened. `expectValuesRoundTrip` writes each awkward value through inserts and updates
 * and reads it back unchanged. `expectSearches` seeds a fixed set of records, then compares each
 * search and scope against the questions it must return. Both assume the store holds none of their
 * rows beforehand.
 */
#pragma once
// Helpers for the knowledge base tests: recording sinks and hand-made files.
#include "base/Interfaces.h"
#include "kb/KnowledgeBase.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <sqlite3.h>

namespace testsupport {

// Records messages and events in one list, in order, as "message: " and
// "event: " lines (the form sabeli-admin prints).
class Recorder : public sabeli::MessageSink, public sabeli::EventSink {
public:
    void message(const QString &text) override { lines.append(QStringLiteral("message: ") + text); }
    // Every confirmation is recorded with a "confirm: " prefix and refused, so code under test
    // always takes its declined path.
    bool confirm(const QString &text) override {
        lines.append(QStringLiteral("confirm: ") + text);
        return false;
    }
    void reportEvent(const QString &text) override { lines.append(QStringLiteral("event: ") + text); }
    QStringList lines;
};

// Runs SQL on a SQLite file directly (creating it), bypassing the store.
inline bool sqliteExec(const QString &path, const QString &sql) {
    sqlite3 *db = nullptr;
    const QByteArray file = path.toUtf8();
    // sqlite3_open can hand back a handle even when it fails, so the handle is closed on that path
    // as well.
    if (sqlite3_open(file.constData(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    const QByteArray text = sql.toUtf8();
    // No callback or error text is collected: a caller learns only whether every statement in
    // `sql` succeeded.
    const bool ok = sqlite3_exec(db, text.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// Every kind of awkward text reaches the table and comes back exactly, on
// whichever engine `kb` is open. The values fit the server schema (at most
// 255 characters of question, all in gbk).
inline const QStringList &awkwardValues() {
    // Built once on first call; the returned reference stays valid for the whole run. The
    // 250-character value stays under the 255-character question limit, and the empty string
    // checks that nothing turns it into NULL.
    static const QStringList values = {
        QStringLiteral("it's"),
        QStringLiteral("''; DROP TABLE t_qa; --"),
        QStringLiteral("100% _under_"),
        QStringLiteral("问题||关键词||另一个"),
        QStringLiteral("\"double\" and 'single' and `back`"),
        QStringLiteral("back\\slash \\' and \\\\ and /! and \\0 \\n"),
        QStringLiteral("line\r\nbreak\ttab"),
        QStringLiteral("中文，标点。「」"),
        QStringLiteral(""),
        QStringLiteral(" leading and trailing blanks "),
        QString(250, QChar(0x4E2D)),
    };
    return values;
}

inline void expectValuesRoundTrip(sabeli::KnowledgeBase &kb) {
    using sabeli::RowSet;
    // A long answer and rich text, longer than any first read buffer.
    const QString longText = QString(3000, QChar(0x6587)) + QStringLiteral("{\\rtf1 /!e4}");
    QStringList values = awkwardValues();
    // "long" is a marker: for it the answer becomes `longText` rather than the value plus "a".
    values.append(QStringLiteral("long"));
    for (const QString &v : values) {
        SCOPED_TRACE(v.left(40).toStdString());
        // For example, v = "it's" gives the answer "it'sa", so question and answer are told apart
        // on read-back.
        const QString answer = v == QLatin1String("long") ? longText : v + QStringLiteral("a");
        ASSERT_TRUE(kb.insertQuestion(v, answer, 2, 0, v + QStringLiteral("r"))) << kb.lastError().toStdString();
        // Read straight after the insert, before any other statement on `kb` can replace it.
        const int id = int(kb.lastInsertId());
        RowSet rows = kb.selectQuestion(id);
        ASSERT_EQ(rows.count(), 1) << rows.error().toStdString();
        EXPECT_EQ(rows.at(0).text(u"question"), v);
        EXPECT_EQ(rows.at(0).text(u"answer"), answer);
        EXPECT_EQ(rows.at(0).text(u"rtf"), v + QStringLiteral("r"));

        ASSERT_TRUE(kb.updateQuestion(id, v + QStringLiteral("2"), v + QStringLiteral("b"), 3, 1, v + QStringLiteral("s")));
        // updateAnswer overwrites the answer and rtf that updateQuestion just wrote, so the checks
        // below expect the "c" and "t" suffixes, while parent 3 and ku 1 come from updateQuestion.
        ASSERT_TRUE(kb.updateAnswer(id, v + QStringLiteral("c"), v + QStringLiteral("t")));
        rows = kb.selectQuestion(id);
        ASSERT_EQ(rows.count(), 1);
        EXPECT_EQ(rows.at(0).text(u"question"), v + QStringLiteral("2"));
        EXPECT_EQ(rows.at(0).text(u"answer"), v + QStringLiteral("c"));
        EXPECT_EQ(rows.at(0).text(u"rtf"), v + QStringLiteral("t"));
        EXPECT_EQ(rows.at(0).integer(u"parent"), 3);
        EXPECT_EQ(rows.at(0).integer(u"ku"), 1);

        ASSERT_TRUE(kb.insertTopic(v, v + QStringLiteral("k"), 1)) << kb.lastError().toStdString();
        const int topic = int(kb.lastInsertId());
        rows = kb.selectTopic(topic);
        ASSERT_EQ(rows.count(), 1);
        EXPECT_EQ(rows.at(0).text(u"name"), v);
        EXPECT_EQ(rows.at(0).optionalText(u"keyword"), v + QStringLiteral("k"));
        // Parent 0 is checked on read-back below, so the update must reach the parent column too.
        ASSERT_TRUE(kb.updateTopic(topic, v + QStringLiteral("n"), v, 0));
        rows = kb.selectTopic(topic);
        ASSERT_EQ(rows.count(), 1);
        EXPECT_EQ(rows.at(0).text(u"name"), v + QStringLiteral("n"));
        EXPECT_EQ(rows.at(0).integer(u"parent"), 0);

        ASSERT_TRUE(kb.insertSelfLearned(v, v));
        rows = kb.selectQuestion(int(kb.lastInsertId()));
        ASSERT_EQ(rows.count(), 1);
        EXPECT_EQ(rows.at(0).text(u"answer"), v);
        // A self-learned row is stored with no rich text at all, not an empty one.
        EXPECT_TRUE(rows.at(0).isNull(u"rtf"));
    }
    // Each value leaves two question rows, its own and the self-learned one; topics are not
    // counted. With 11 awkward values plus "long", that is 24 rows, provided `kb` started empty.
    EXPECT_EQ(kb.selectQuestionsForIndex().count(), values.size() * 2);
}

// The two searches: the training list keeps LIKE's "%" and "_", the export
// looks for the text as it is; both take backslash and apostrophe literally.
inline void expectSearches(sabeli::KnowledgeBase &kb) {
    using namespace sabeli;
    // Parent and ku decide which scopes see each record: for example, 邮费 is the only imported
    // record with ku 1, so base(1) finds it together with the self-learned 学来的.
    struct Rec {
        const char *question, *answer;
        int parent, ku;
    } recs[] = {
        {"打折吗", "满100减10", 1, 0}, {"it's ok", "yes", 1, 0}, {"五折", "50% off", 2, 0},
        {"邮费", "包邮5个以上", 6, 1}, {"a_b", "x", 2, 0},       {"axb", "y", 2, 0},
        {"back\\slash", "z", 1, 0},  {"backslash", "w", 1, 0},
    };
    for (const Rec &r : recs)
        ASSERT_TRUE(kb.insertImportedQuestion(r.question, r.answer, r.parent, r.ku)) << kb.lastError().toStdString();
    ASSERT_TRUE(kb.insertSelfLearned("学来的", "答"));
    // The third argument is only checked below, and only on SQLite.
    ASSERT_TRUE(kb.insertLearnedQuestion("learned", "ans ", "售前相关")) << kb.lastError().toStdString();

    // Sorted so each case compares question sets, not the order the engine returns rows in.
    auto questions = [](const RowSet &rows) {
        QStringList out;
        for (const Row &r : rows)
            out.append(r.text(u"question"));
        out.sort();
        return out;
    };
    // Every query runs while the array is built, before any check, so all cases see the same
    // records.
    struct Case {
        const char *name;
        RowSet rows;
        QStringList expected;
    } cases[] = {
        {"apostrophe", kb.selectTrainingList("it's", QaScope::base(0)), {"it's ok"}},
        {"empty filter, one base", kb.selectTrainingList("", QaScope::base(1)), {"学来的", "邮费"}},
        {"topic scope", kb.selectTrainingList("", QaScope::topic(2)), {"a_b", "axb", "五折"}},
        {"percent keeps LIKE meaning", kb.selectTrainingList("5%f", QaScope::topic(2)), {"五折"}},
        {"underscore keeps LIKE meaning", kb.selectTrainingList("a_b", QaScope::topic(2)), {"a_b", "axb"}},
        {"backslash is literal", kb.selectTrainingList("k\\s", QaScope::base(0)), {"back\\slash"}},
        {"export: underscore literal", kb.selectForExport("a_b", QaScope::everything()), {"a_b"}},
        {"export: percent literal", kb.selectForExport("0%", QaScope::everything()), {"五折"}},
        {"export: bang literal", kb.selectForExport("!", QaScope::everything()), {}},
        {"export: backslash literal", kb.selectForExport("k\\s", QaScope::everything()), {"back\\slash"}},
        {"export: manual base", kb.selectForExport("", QaScope::base(1)), {"学来的", "邮费"}},
        {"export: topic", kb.selectForExport("折", QaScope::topic(1)), {"打折吗"}},
        {"word list excludes self-learned", kb.selectQuestionsForWordList(),
         {"a_b", "axb", "back\\slash", "backslash", "it's ok", "learned", "五折", "打折吗", "邮费"}},
        {"index skips parent 0", kb.selectQuestionsForIndex(),
         {"a_b", "axb", "back\\slash", "backslash", "it's ok", "五折", "学来的", "打折吗", "邮费"}},
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(c.rows.ok()) << c.name << ": " << c.rows.error().toStdString();
        QStringList expected = c.expected;
        expected.sort();
        // Joined with "|" so a failure prints both lists as readable text.
        EXPECT_EQ(questions(c.rows).join(QLatin1Char('|')).toStdString(), expected.join(QLatin1Char('|')).toStdString())
            << c.name;
    }

    // Here order matters: the topic-2 rows come in insertion order (五折, a_b, axb), not in the
    // sorted question order the cases above compare.
    const RowSet ordered = kb.selectTrainingList("", QaScope::topic(2));
    ASSERT_EQ(ordered.count(), 3);
    EXPECT_EQ(ordered.at(0).text(u"answer"), "50% off");
    EXPECT_EQ(ordered.at(2).text(u"answer"), "y");

    // Raw SQL with a bound parameter reads the row the learned insert wrote. Its trailing blank in
    // "ans " must survive.
    const RowSet learned = kb.query("SELECT * FROM t_qa where question = ?", {"learned"});
    ASSERT_EQ(learned.count(), 1);
    EXPECT_EQ(learned.at(0).text(u"answer"), "ans ");
    if (kb.dialect() == Dialect::SQLite)
        EXPECT_EQ(learned.at(0).text(u"type"), "售前相关");
    // The self-learned row is found by its parent 99999, and its ku must be 1.
    const RowSet self = kb.query("SELECT * FROM t_qa where parent = 99999");
    ASSERT_EQ(self.count(), 1);
    EXPECT_EQ(self.at(0).integer(u"ku"), 1);
}

} // namespace testsupport
