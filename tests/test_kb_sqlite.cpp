// The knowledge base on its local SQLite file: creation, old layouts and their
// upgrade, values as parameters, NULL reading, and a connection that failed.
#include "KbSupport.h"
#include "TestSupport.h"
#include "base/Sqlite.h"
#include "kb/KnowledgeBase.h"
#include "kb/SqlDialect.h"
#include "settings/SabeliApp.h"
#include "testing/RecordingSinks.h"

#include <QFile>
#include <QFileInfo>

#include <functional>
#include <vector>

#include <gtest/gtest.h>

using namespace sabeli;
using testsupport::RecordingLog;
using testsupport::TempHome;

namespace {

// These three constants are the exact log lines the start-up tests expect, each prefixed "message:
// " or "event: " the way RecordingLog records them; the upgrade message keeps its embedded CR LF
// pairs.
const QString kRtfMessage = QStringLiteral("message: 问题答案现在可以设置：字体，颜色，大小，粗体，斜体，下划线等...");
const QString kWordsError = QStringLiteral("event: 初始化字典错误");
const QString kUpgradeMessage =
    QStringLiteral("message: 系统升级，需要重建索引才能正常使用 \r\n\r\n培训客服->重建索引");

// Gives every test its own temporary home, and so its own database file, which starts out absent.
struct KbFile : ::testing::Test {
    TempHome home;
    // The store is whatever path localDatabasePath derives from the temporary home, so tests that
    // build a SabeliApp with the same home open this same file.
    QString db() const { return localDatabasePath(home.path()); }

    // A file from before topics: t_qa with ID, QUESTION, ANSWER, TYPE only.
    void writeLegacyFile() {
        // Writes the old layout directly through SQLite before any KnowledgeBase touches the file;
        // q8 has a NULL TYPE so the upgrade's handling of a missing category can be checked.
        ASSERT_TRUE(testsupport::sqliteExec(
            db(), QStringLiteral("CREATE TABLE t_qa (ID INTEGER PRIMARY KEY AUTOINCREMENT, QUESTION TEXT, "
                                 "ANSWER TEXT, TYPE TEXT);"
                                 "INSERT INTO t_qa(QUESTION, ANSWER, TYPE) VALUES"
                                 "('q1', 'a1', '日常问答'), ('q2', 'a2', '售前相关'), ('q3', 'a3', '售后相关'),"
                                 "('q4', 'a4', '在售宝贝'), ('q5', 'a5', '物流相关'), ('q6', 'a6', '自学内容'),"
                                 "('q7', 'a7', '别的类别'), ('q8', 'a8', NULL);")));
    }

    // Both members are optional so that a NULL column stays distinct from an empty or zero value.
    struct Place {
        std::optional<QString> parent, ku;
    };
    // PARENT and KU of the record with this question, read as raw values.
    Place placeOf(KnowledgeBase &kb, const QString &question) {
        // The question is bound as a parameter, so questions with quotes need no escaping.
        const RowSet rows = kb.query(QStringLiteral("SELECT parent, ku FROM t_qa WHERE question = ?"), {question});
        EXPECT_EQ(rows.count(), 1) << question.toStdString();
        // On zero or several matches the failure is recorded and an empty Place, with both members
        // nullopt, is returned so the caller's loop keeps running.
        if (rows.count() != 1)
            return {};
        return {rows.at(0).optionalText(u"parent"), rows.at(0).optionalText(u"ku")};
    }
};

// A fresh file must come out with the current schema, so every later upgrade step has nothing to
// do.
TEST_F(KbFile, NewFileHasTheCurrentSchemaAndSeededTopics) {
    KnowledgeBase kb;
    ASSERT_FALSE(QFileInfo::exists(db()));
    ASSERT_TRUE(kb.openLocal(db())) << kb.openError().toStdString();
    EXPECT_TRUE(QFileInfo::exists(db()));
    // No file with the ".new" suffix may remain next to the store after opening.
    EXPECT_FALSE(QFileInfo::exists(db() + ".new"));

    const RowSet topics = kb.selectTopicsOrdered();
    ASSERT_TRUE(topics.ok()) << topics.error().toStdString();
    ASSERT_EQ(topics.count(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(topics.at(i).integer(u"id"), i + 1);
        EXPECT_EQ(topics.at(i).text(u"name"), seededTopicNames()[i]);
        // Seeded topics get an empty keyword, not NULL.
        EXPECT_EQ(topics.at(i).text(u"keyword"), QString());
        EXPECT_EQ(topics.at(i).integer(u"parent"), 0);
    }
    // Every schema step fails harmlessly on a current file; the probe succeeds.
    EXPECT_TRUE(kb.probeTopicTable());
    EXPECT_FALSE(kb.addRtfColumn());
    EXPECT_FALSE(kb.addTopicPrimaryKey());
    EXPECT_FALSE(kb.upgradeLegacySchema());
    // seedTopics returns how many topics it inserted, which is zero once the five exist.
    EXPECT_EQ(kb.seedTopics(), 0);
    EXPECT_EQ(kb.selectTopicsForTree().count(), 5);

    // PARENT and KU default to 0; a new topic takes the id after the seeds.
    ASSERT_TRUE(kb.executeSql(QStringLiteral("insert into t_qa(question, answer) values(?, ?)"), {"q", "a"}));
    // The new record's id comes from lastInsertId() right after the insert, before any other
    // statement can change it.
    const RowSet qa = kb.selectQuestion(int(kb.lastInsertId()));
    ASSERT_EQ(qa.count(), 1);
    EXPECT_EQ(qa.at(0).integer(u"PARENT"), 0);
    EXPECT_EQ(qa.at(0).integer(u"ku"), 0);
    EXPECT_TRUE(qa.at(0).isNull(u"rtf"));
    ASSERT_TRUE(kb.insertTopic("新主题", "k1 k2", 1));
    EXPECT_EQ(kb.lastInsertId(), 6);

    RecordingLog r;
    // Running the full start-up on a current file logs nothing at all.
    kb.openKnowledgeBase(home.path(), QString(), r, r);
    EXPECT_EQ(r.lines, QStringList()) << r.lines.join('|').toStdString();
}

// Opening a legacy file must not rebuild or rewrite it; only its header changes.
TEST_F(KbFile, ExistingFileIsOpenedAsItIs) {
    writeLegacyFile();
    const QByteArray before = testsupport::readAll(db());
    KnowledgeBase kb;
    ASSERT_TRUE(kb.openLocal(db()));
    kb.close();
    // The file is switched to write-ahead logging: the header's bytes for
    // the journal mode and its change counters move; every page stays.
    const QByteArray after = testsupport::readAll(db());
    // The first 100 bytes of a SQLite file are its header, and bytes 18 and 19 there are the write
    // and read format versions; the value 2 means write-ahead logging. Everything before byte 18
    // and every byte from offset 100 on must be unchanged.
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after.mid(18, 2), QByteArray("\x02\x02"));
    EXPECT_EQ(after.left(18), before.left(18));
    EXPECT_EQ(after.mid(100), before.mid(100));
}

// Walks a pre-topic file through start-up, an explicit upgrade, and a second start-up that must be
// silent.
TEST_F(KbFile, LegacyFileStartUpUpgradeAndRestart) {
    writeLegacyFile();
    SabeliApp app;
    app.home = home.path();
    {
        // S1 reads PARENT, which this file lacks: the unit of steps 5 to 7
        // ends with its event; step 8 then adds RTF with its message.
        RecordingLog r;
        KnowledgeBase kb;
        kb.openKnowledgeBase(app.home, app.deploy.server, r, r);
        // Three lines are expected: the word-list error, the event naming the file and the missing
        // column, then the RTF message.
        ASSERT_EQ(r.lines.size(), 3) << r.lines.join('|').toStdString();
        EXPECT_EQ(r.lines[0], kWordsError);
        // The second event says which file and what is wrong.
        EXPECT_TRUE(r.lines[1].startsWith(QStringLiteral("event: 知识库 ") + db())) << r.lines[1].toStdString();
        EXPECT_TRUE(r.lines[1].contains(QStringLiteral("parent"))) << r.lines[1].toStdString();
        EXPECT_EQ(r.lines[2], kRtfMessage);
        // The probe fails because the legacy file has no t_topic yet.
        EXPECT_FALSE(kb.probeTopicTable());
        ASSERT_TRUE(kb.upgradeLegacySchema());
        // The upgrade succeeds once; a second call finds nothing to do and returns false.
        EXPECT_FALSE(kb.upgradeLegacySchema());

        const RowSet topics = kb.selectTopicsOrdered();
        ASSERT_EQ(topics.count(), 5);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(topics.at(i).integer(u"id"), i + 1);
            EXPECT_EQ(topics.at(i).text(u"name"), seededTopicNames()[i]);
        }
        // This table shows how the upgrade maps TYPE to PARENT and KU. The first five TYPE values
        // become topics 1 to 5 in base 0. The sixth becomes PARENT 99999 in KU 1. An unknown TYPE
        // and a NULL TYPE leave both columns NULL.
        struct Case {
            const char *question;
            std::optional<QString> parent, ku;
        } cases[] = {
            {"q1", "1", "0"}, {"q2", "2", "0"},         {"q3", "3", "0"},          {"q4", "4", "0"},
            {"q5", "5", "0"}, {"q6", "99999", "1"},    {"q7", std::nullopt, std::nullopt},
            {"q8", std::nullopt, std::nullopt},
        };
        for (const Case &c : cases) {
            const Place p = placeOf(kb, c.question);
            EXPECT_EQ(p.parent, c.parent) << c.question;
            EXPECT_EQ(p.ku, c.ku) << c.question;
        }
        // The upgraded topic table refuses a second topic with a seeded id.
        EXPECT_FALSE(kb.insertTopicWithId(3, "dup", "", 0));
        EXPECT_TRUE(kb.insertTopicWithId(7, "seven", "", 1));
    }
    {
        // A second start-up must log nothing, which shows that the upgrade and the RTF column were
        // written to the file.
        RecordingLog r;
        KnowledgeBase kb;
        kb.openKnowledgeBase(app.home, app.deploy.server, r, r);
        EXPECT_EQ(r.lines, QStringList()) << r.lines.join('|').toStdString();
    }
}

// Covers a layout halfway between old and current: the topic table exists but has no key, and the
// RTF column is missing.
TEST_F(KbFile, TopicTableWithoutKeyGetsOneOnceAndTopicsWithoutTableShowTheUpgradeMessage) {
    // A file with t_topic but no key on ID, PARENT/KU present, RTF missing.
    ASSERT_TRUE(testsupport::sqliteExec(
        db(), QStringLiteral("CREATE TABLE t_qa (ID INTEGER PRIMARY KEY, QUESTION TEXT, ANSWER TEXT, TYPE TEXT,"
                             " PARENT INT, KU INT);"
                             "CREATE TABLE t_topic (ID INT, NAME TEXT, KEYWORD TEXT, PARENT INT);"
                             "INSERT INTO t_topic VALUES (1, 'a', NULL, 0);"
                             "INSERT INTO t_qa(QUESTION, ANSWER, PARENT, KU) VALUES ('问||关键词', 'x', 1, 0);")));
    KnowledgeBase kb;
    ASSERT_TRUE(kb.openLocal(db()));
    // Without a key, a duplicate id 1 is accepted. It is deleted again so that the ids are unique
    // before the key is added.
    EXPECT_TRUE(kb.insertTopicWithId(1, "dup", "", 0));  // no key yet
    ASSERT_TRUE(kb.executeSql(QStringLiteral("delete from t_topic where name=?"), {"dup"}));
    EXPECT_TRUE(kb.addTopicPrimaryKey());
    // Adding the key is a one-time step; the second call returns false, and after it the duplicate
    // id is refused.
    EXPECT_FALSE(kb.addTopicPrimaryKey());
    EXPECT_FALSE(kb.insertTopicWithId(1, "dup", "", 0));

    // A NULL keyword is absent, not an error, at start-up.
    RecordingLog r;
    SabeliApp app;
    app.home = home.path();
    KnowledgeBase again;
    again.openKnowledgeBase(app.home, app.deploy.server, r, r);
    // The only line logged is the RTF message, so the NULL keyword of topic 1 produced no event.
    EXPECT_EQ(r.lines, QStringList{kRtfMessage});

    // Without t_topic the probe fails and the upgrade message is shown.
    ASSERT_TRUE(again.executeSql(QStringLiteral("DROP TABLE t_topic")));
    RecordingLog r2;
    KnowledgeBase third;
    third.openKnowledgeBase(app.home, app.deploy.server, r2, r2);
    EXPECT_EQ(r2.lines, QStringList{kUpgradeMessage});
}

// The shared helper checks that values come back exactly as they were written, through each
// writer.
TEST_F(KbFile, ValuesRoundTripExactlyThroughEveryWriter) {
    KnowledgeBase kb;
    ASSERT_TRUE(kb.openLocal(db()));
    testsupport::expectValuesRoundTrip(kb);
}

// The shared helper checks how the searches handle their filter text on this store.
TEST_F(KbFile, SearchesTreatTheFilterAsTheyShould) {
    KnowledgeBase kb;
    ASSERT_TRUE(kb.openLocal(db()));
    testsupport::expectSearches(kb);
}

// Each writer must touch only the record or topic it names.
TEST_F(KbFile, WritersChangeOnlyWhatTheySay) {
    KnowledgeBase kb;
    ASSERT_TRUE(kb.openLocal(db()));
    // Imported questions go into topic 4 or 5 of base 0. The id of q1 and of q3 is taken right
    // after each insert.
    ASSERT_TRUE(kb.insertImportedQuestion("q1", "a", 4, 0));
    const int q1 = int(kb.lastInsertId());
    ASSERT_TRUE(kb.insertImportedQuestion("q2", "a", 4, 0));
    ASSERT_TRUE(kb.insertImportedQuestion("q3", "a", 5, 0));
    const int q3 = int(kb.lastInsertId());

    ASSERT_TRUE(kb.moveQuestion(q3, 4, 1));
    RowSet r = kb.selectQuestion(q3);
    EXPECT_EQ(r.at(0).integer(u"parent"), 4);
    EXPECT_EQ(r.at(0).integer(u"ku"), 1);

    ASSERT_TRUE(kb.deleteQuestion(q1));
    EXPECT_TRUE(kb.selectQuestion(q1).isEmpty());

    // Deleting topic 4 also removes the questions listed under it. The counts that follow show the
    // other four seeded topics still in base 0 and nothing in base 1.
    ASSERT_TRUE(kb.deleteTopic(4));
    EXPECT_TRUE(kb.selectTopic(4).isEmpty());
    EXPECT_EQ(kb.selectTrainingList("", QaScope::topic(4)).count(), 0);
    EXPECT_EQ(kb.selectTopicsOfBase(0).count(), 4);
    EXPECT_EQ(kb.selectTopicsOfBase(1).count(), 0);

    // A batch keeps every statement that succeeded, around one that failed.
    ASSERT_TRUE(kb.beginBatch());
    EXPECT_TRUE(kb.insertTopicWithId(20, "a", "", 0));
    EXPECT_FALSE(kb.insertTopicWithId(20, "again", "", 0));
    EXPECT_TRUE(kb.insertTopicWithId(21, "b", "", 1));
    ASSERT_TRUE(kb.endBatch());
    {
        // A separate connection checks that endBatch really committed both topics to the file.
        KnowledgeBase other;
        ASSERT_TRUE(other.openLocal(db()));
        EXPECT_EQ(other.selectTopic(20).at(0).text(u"name"), "a");
        EXPECT_EQ(other.selectTopic(21).count(), 1);
    }

    // Without a topic table the deletion fails and the records stay.
    ASSERT_TRUE(kb.insertImportedQuestion("q4", "a", 5, 0));
    // After t_topic is dropped, deleteTopic fails and the question q4 in topic 5 is still listed,
    // so the failed deletion removed no questions.
    ASSERT_TRUE(kb.executeSql("DROP TABLE t_topic"));
    EXPECT_FALSE(kb.deleteTopic(5));
    EXPECT_EQ(kb.selectTrainingList("", QaScope::topic(5)).count(), 1);
}

// An answer too long for the store is refused by every writer with the
// reason as lastError(), not the text of an earlier statement's failure;
// nothing is stored or journalled.
TEST_F(KbFile, ATooLongAnswerIsRefusedWithItsReason) {
    // The store starts with exactly one question, whose answer "a" must survive every refused
    // write.
    KnowledgeBase kb;
    ASSERT_TRUE(kb.openLocal(db()));
    ASSERT_TRUE(kb.insertQuestion("q", "a", 1, 0, QString()));
    const int id = int(kb.lastInsertId());
    // One character over each limit: kMaxAnswerChars for the plain answer, kMaxRichAnswerChars for
    // the rich text.
    const QString tooLong(kMaxAnswerChars + 1, QChar(0x7B54));
    const QString tooRich(kMaxRichAnswerChars + 1, QLatin1Char('x'));
    struct Case {
        const char *writer;
        std::function<bool()> write;
        QString reason;
    };
    const std::vector<Case> cases = {
        {"editor insert", [&] { return kb.insertQuestion("q2", tooLong, 1, 0, QString()); }, answerSizeProblem(tooLong)},
        {"editor insert, rich", [&] { return kb.insertQuestion("q2", "a", 1, 0, tooRich); },
         answerSizeProblem("a", tooRich)},
        {"editor update", [&] { return kb.updateQuestion(id, "q", tooLong, 1, 0, QString()); },
         answerSizeProblem(tooLong)},
        {"batch answer change", [&] { return kb.updateAnswer(id, "a", tooRich); }, answerSizeProblem("a", tooRich)},
        {"learn dialog", [&] { return kb.insertLearnedQuestion("q2", tooLong, "日常问答"); }, answerSizeProblem(tooLong)},
        {"self-learning", [&] { return kb.insertSelfLearned("q2", tooLong); }, answerSizeProblem(tooLong)},
        {"import", [&] { return kb.insertImportedQuestion("q2", tooLong, 1, 0); }, answerSizeProblem(tooLong)},
    };
    // The journal end is recorded once. It must not move, because a refused write leaves no
    // journal entry.
    const qint64 end = kb.journalEnd();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.writer);
        // An earlier failure's text must not stand for this one.
        EXPECT_FALSE(kb.executeSql("insert into no_such_table values (1)"));
        ASSERT_FALSE(c.reason.isEmpty());
        EXPECT_FALSE(c.write());
        EXPECT_EQ(kb.lastError(), c.reason);
    }
    // After all seven refusals, the journal end, the record count of 1, and the original answer
    // are all unchanged.
    EXPECT_EQ(kb.journalEnd(), end);
    EXPECT_EQ(kb.query("SELECT count(*) AS n FROM t_qa").at(0).integer(u"n"), 1);
    EXPECT_EQ(kb.selectQuestion(id).at(0).text(u"answer"), "a");
}

// Row accessors throw DbError on a NULL or missing column instead of returning a default. Column
// names match regardless of case.
TEST_F(KbFile, NullAndMissingColumnsEndTheReading) {
    KnowledgeBase kb;
    ASSERT_TRUE(kb.openLocal(db()));
    ASSERT_TRUE(kb.executeSql("insert into t_qa(question, answer, parent, ku) values(NULL, 'a', NULL, 1)"));
    ASSERT_TRUE(kb.executeSql("insert into t_qa(question, answer, parent, ku) values('7x', '', 2, 1)"));
    const RowSet rows = kb.query("SELECT * FROM t_qa order by id");
    ASSERT_EQ(rows.count(), 2);
    const Row &nulls = rows.at(0);
    const Row &values = rows.at(1);
    // text() and integer() on NULL throw; optionalText() returns nullopt for a NULL column but
    // still throws for a missing one.
    EXPECT_THROW(nulls.text(u"question"), DbError);
    EXPECT_THROW(nulls.integer(u"parent"), DbError);
    EXPECT_THROW(nulls.text(u"rtf"), DbError);
    EXPECT_EQ(nulls.optionalText(u"rtf"), std::nullopt);
    EXPECT_TRUE(nulls.isNull(u"RTF"));
    EXPECT_EQ(nulls.integer(u"KU"), 1);
    EXPECT_THROW(values.text(u"nosuchcolumn"), DbError);
    EXPECT_THROW(values.optionalText(u"nosuchcolumn"), DbError);
    // A text value that is not a whole number makes integer() throw. An empty string is read as an
    // empty text, not as NULL.
    EXPECT_THROW(values.integer(u"question"), DbError);  // "7x" is no integer
    EXPECT_EQ(values.text(u"answer"), QString());
    EXPECT_EQ(values.optionalText(u"answer"), QString());

    // A NULL question ends the start-up unit with its event.
    ASSERT_TRUE(kb.executeSql("insert into t_qa(question, answer, parent, ku) values(NULL, 'a', 1, 0)"));
    RecordingLog r;
    SabeliApp app;
    app.home = home.path();
    KnowledgeBase again;
    again.openKnowledgeBase(app.home, app.deploy.server, r, r);
    // The NULL question cuts the start-up short after the word-list error and one event naming the
    // file.
    ASSERT_EQ(r.lines.size(), 2) << r.lines.join('|').toStdString();
    EXPECT_EQ(r.lines[0], kWordsError);
    EXPECT_TRUE(r.lines[1].startsWith(QStringLiteral("event: 知识库 ") + db())) << r.lines[1].toStdString();
}

// Records each start-up call in order so the tests can compare sequences. Its failures are real:
// the question reader throws on a NULL question, and the dictionary can be made to throw.
struct FakeWords : StartupWords {
    QStringList calls;
    bool failDictionary = false;
    // Reading every question with text() makes a NULL question throw DbError out of this call,
    // before topics or the dictionary are reached.
    void loadQuestionKeywords(const RowSet &rows) override {
        calls.append(QStringLiteral("questions %1").arg(rows.count()));
        for (const Row &r : rows)
            r.text(u"question");
    }
    void loadTopicKeywords(const RowSet &rows) override { calls.append(QStringLiteral("topics %1").arg(rows.count())); }
    // The call is recorded before the optional throw, so a failing dictionary still appears in
    // calls. The exception text "no dictionary" is what the second event must carry.
    void openWordDictionary() override {
        calls.append(QStringLiteral("dictionary"));
        if (failDictionary)
            throw std::runtime_error("no dictionary");
    }
};

// The store gets one imported and one self-learned question. In the normal case only one row
// reaches loadQuestionKeywords.
TEST_F(KbFile, StartUpFeedsTheWordListAndTheDictionaryInOrder) {
    SabeliApp app;
    app.home = home.path();
    {
        KnowledgeBase kb;
        ASSERT_TRUE(kb.openLocal(db()));
        ASSERT_TRUE(kb.insertImportedQuestion("q||k", "a", 1, 0));
        ASSERT_TRUE(kb.insertSelfLearned("self", "a"));
    }
    // The cases run in order on the same file. The NULL question is inserted only in the last
    // case, so the earlier cases never see it; in that case the question rows count 2 and start-up
    // stops there.
    struct Case {
        const char *name;
        bool failDictionary;
        bool nullQuestion;
        QStringList calls, lines;
    } cases[] = {
        {"all well", false, false, {"questions 1", "topics 5", "dictionary"}, {}},
        // After the start-up event, one that says why (what the dictionary or
        // the knowledge base said).
        {"dictionary fails", true, false, {"questions 1", "topics 5", "dictionary"}, {kWordsError, "event: no dictionary"}},
        {"NULL question", false, true, {"questions 2"}, {kWordsError, "event: 知识库 " + db()}},
    };
    for (const Case &c : cases) {
        if (c.nullQuestion) {
            KnowledgeBase kb;
            ASSERT_TRUE(kb.openLocal(db()));
            ASSERT_TRUE(kb.executeSql("insert into t_qa(question, answer, parent) values(NULL, 'x', 1)"));
        }
        FakeWords words;
        words.failDictionary = c.failDictionary;
        RecordingLog r;
        KnowledgeBase kb;
        // The optional last argument replaces the real word loaders with FakeWords.
        kb.openKnowledgeBase(app.home, app.deploy.server, r, r, &words);
        EXPECT_EQ(words.calls, c.calls) << c.name;
        ASSERT_EQ(r.lines.size(), c.lines.size()) << c.name;
        for (qsizetype i = 0; i < c.lines.size(); ++i)
            EXPECT_TRUE(r.lines[i].startsWith(c.lines[i])) << c.name << ": " << r.lines[i].toStdString();
    }
}

// A store another program holds a write lock on is not one from before
// topics: the seller's topic keywords are read all the same, and the event
// says the store is locked, not that the index must be rebuilt.
TEST_F(KbFile, ALockedStoreIsSaidToBeLockedAndItsTopicsAreStillRead) {
    {
        // The store is created and filled before the other connection takes its lock.
        KnowledgeBase kb;
        ASSERT_TRUE(kb.openLocal(db()));
        ASSERT_TRUE(kb.insertImportedQuestion("q||k", "a", 1, 0));
    }
    SqliteDatabase other;
    ASSERT_TRUE(other.open(db().toUtf8(), SqliteDatabase::ReadWrite));
    // BEGIN IMMEDIATE takes the write lock and holds it through loadStartupWords. It is rolled
    // back only after that call, and before the checks run.
    ASSERT_TRUE(other.exec("BEGIN IMMEDIATE"));
    KnowledgeBase kb;
    ASSERT_TRUE(kb.openLocal(db()));
    FakeWords words;
    RecordingLog r;
    // Even under the lock, loading returns true and makes all three calls, with five seeded topics
    // read.
    EXPECT_TRUE(kb.loadStartupWords(r, r, &words));
    other.exec("ROLLBACK");
    EXPECT_EQ(words.calls, (QStringList{"questions 1", "topics 5", "dictionary"}));
    ASSERT_EQ(r.lines.size(), 1) << r.lines.join('|').toStdString();
    EXPECT_TRUE(r.lines[0].startsWith("event: 知识库 " + db() + " 被其他程序锁定")) << r.lines[0].toStdString();
    EXPECT_FALSE(r.lines.join('|').contains(kUpgradeMessage));
}

// Each case breaks the store in a different way. The full start-up must log the reason, the
// generic open error and the word-list error, and every later call must fail or return empty
// without throwing.
TEST_F(KbFile, AConnectionThatFailedMakesEverythingFailQuietly) {
    struct Case {
        const char *name;
        std::function<void(const QString &)> prepare;
        const char *what;  // the reason, in the program's words
    } cases[] = {
        {"folder missing", [](const QString &) {}, "不存在或无法打开"},
        {"not a database", [](const QString &path) { testsupport::writeAll(path, QByteArray(4096, 'x')); }, "已损坏"},
        {"empty file", [](const QString &path) { testsupport::writeAll(path, QByteArray()); }, "已损坏"},
        {"a database of something else",
         [](const QString &path) {
             SqliteDatabase other;
             ASSERT_TRUE(other.open(path.toUtf8(), SqliteDatabase::ReadWrite | SqliteDatabase::Create));
             ASSERT_TRUE(other.exec("CREATE TABLE notes(x)"));
         },
         "已损坏或不是知识库"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempHome h;
        QString folder = h.path();
        // The case is picked by its name. For the missing folder, prepare is never called and the
        // path points into a subfolder that does not exist.
        if (std::string(c.name) == "folder missing")
            folder += QStringLiteral("missing/");
        else
            c.prepare(localDatabasePath(folder));
        SabeliApp app;
        app.home = folder;
        RecordingLog r;
        KnowledgeBase kb;
        kb.openKnowledgeBase(app.home, app.deploy.server, r, r);
        // Three lines in a fixed order: "message: " with the store's path and the case's reason,
        // the generic open failure, then the word-list error.
        ASSERT_EQ(r.lines.size(), 3) << r.lines.join('|').toStdString();
        const QString named = QStringLiteral("知识库 %1 %2").arg(localDatabasePath(folder), QString::fromUtf8(c.what));
        EXPECT_TRUE(r.lines[0].startsWith("message: " + named)) << r.lines[0].toStdString();
        EXPECT_EQ(r.lines[1], "message: 打开数据库错误! 请检查是否存在");
        EXPECT_EQ(r.lines[2], kWordsError);
        EXPECT_FALSE(kb.isOpen());

        // On a closed connection, writers return false. Queries return a RowSet that is not ok and
        // has zero rows, and only throwIfFailed turns that failure into a DbError.
        EXPECT_FALSE(kb.executeSql("update t_topic set keyword='' where id=0"));
        EXPECT_FALSE(kb.insertQuestion("q", "a", 1, 0, ""));
        EXPECT_FALSE(kb.upgradeLegacySchema());
        EXPECT_FALSE(kb.deleteTopic(1));
        const RowSet rows = kb.selectTopicsOrdered();
        EXPECT_FALSE(rows.ok());
        EXPECT_EQ(rows.count(), 0);
        EXPECT_THROW(rows.throwIfFailed(), DbError);
        EXPECT_EQ(kb.selectTrainingList("x", QaScope::base(0)).count(), 0);
    }
}

// The cases show that nine characters are too few and ten are enough, and that non-ASCII text in
// the server or the user makes a string unusable.
TEST(KbServerChoice, UsableServerStrings) {
    struct Case {
        QString text;
        bool usable;
    } cases[] = {
        {"", false},
        {"Server=db", false},                                   // 9 characters
        {"Server=db;", true},                                   // 10 characters
        {"Server=服务器;Uid=u;Pwd=p;Database=d", false},
        {"Server=h;Uid=用户名;Pwd=p;Database=d", false},
        {"Server=127.0.0.1;Port=3306;Database=kb;Uid=u;Pwd=p;", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isUsableServerString(c.text), c.usable) << c.text.toStdString();
}

// The cases show what parse accepts. Keys match regardless of case and surrounding spaces. Server
// and HOST name the same part, as do Uid and USER, and Pwd and PASSWORD. Braces quote a value that
// contains ";", with "}}" standing for one "}". The port falls back to 3306 when it is absent or
// not a number, and segments without "=" are skipped.
TEST(KbServerChoice, ConnectionStringParts) {
    struct Case {
        QString text;
        QString host, database, user, password, socket;
        int port;
    } cases[] = {
        {"Server=10.0.0.5;Port=3307;Database=kb;Uid=robot;Pwd=s3cret;", "10.0.0.5", "kb", "robot", "s3cret", "", 3307},
        {"DRIVER={MySQL ODBC 5.1 Driver};HOST=db.local;DATABASE=x;USER=u;PASSWORD=p;OPTION=3", "db.local", "x", "u",
         "p", "", 3306},
        {" server = h ; port = abc ; pwd = {a;b}}c} ; uid=u", "h", "", "u", "a;b}c", "", 3306},
        {"Socket=/tmp/s.sock;Database=d;Uid=root;Pwd=", "", "d", "root", "", "/tmp/s.sock", 3306},
        {"garbage;Server=h", "h", "", "", "", "", 3306},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const ServerConnection s = ServerConnection::parse(c.text);
        EXPECT_EQ(s.host, c.host);
        EXPECT_EQ(s.database, c.database);
        EXPECT_EQ(s.user, c.user);
        EXPECT_EQ(s.password, c.password);
        EXPECT_EQ(s.socket, c.socket);
        EXPECT_EQ(s.port, c.port);
    }
    // hidePassword replaces the whole password value, braced or empty, with four asterisks, and
    // keeps every other part and the original key spelling.
    struct Hidden {
        QString text, shown;
    } hidden[] = {
        {"Server=h;Pwd=s3cret;Uid=u;password = {x;y}", "Server=h;Pwd=****;Uid=u;password = ****"},
        {"Pwd={ss}}w0rd};Uid=u", "Pwd=****;Uid=u"},
        {"Server=h;PASSWORD=a}}b;Uid=u", "Server=h;PASSWORD=****;Uid=u"},
        {"Server=h;Uid=u", "Server=h;Uid=u"},
        {"Pwd=", "Pwd=****"},
    };
    for (const Hidden &h : hidden)
        EXPECT_EQ(ServerConnection::hidePassword(h.text), h.shown) << h.text.toStdString();
}

// The cases show that toServerText keeps CJK text, quotes, backslash and percent unescaped, and
// drops the euro sign, a four-byte UTF-8 emoji, and "ÿ".
TEST(KbServerText, ReducedToWhatTheServerHolds) {
    struct Case {
        QString in, out;
    } cases[] = {
        {"中文 text 'q' \\ %", "中文 text 'q' \\ %"},
        {"价格€100", "价格100"},
        {QString::fromUtf8("好评\xF0\x9F\x98\x80!"), "好评!"},
        {"ÿ", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(toServerText(c.in), c.out) << c.in.toStdString();
}

} // namespace
