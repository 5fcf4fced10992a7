// Import and export of topics and records as code page 936 text, and the
// chat client's saved conversations as a source of self-learned records.
#include "IndexFixture.h"  // PrintTo for QString
#include "TestSupport.h"

#include "base/CodePage.h"
#include "kb/Exchange.h"
#include "kb/ExchangeSheet.h"
#include "kb/ExchangeText.h"
#include "kb/KnowledgeBase.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <random>
#include <thread>
#include <set>
#include <tuple>

using namespace sabeli;
using testsupport::TempHome;

namespace {

// Fixture with two knowledge bases, source and target, each in its own database file inside one
// temporary home. The tests seed source, move its topics and records through a file, and compare
// target against it. A freshly opened base already holds five topics, ids 1 to 5, so a file's
// TOPIC lines for those ids meet rows that are already there.
class ExchangeTest : public ::testing::Test {
protected:
    // ASSERT_TRUE inside SetUp ends the test when either base cannot open. Nothing after it would
    // mean anything without both bases.
    void SetUp() override {
        ASSERT_TRUE(source.openLocal(home.file(QStringLiteral("a.db"))));
        ASSERT_TRUE(target.openLocal(home.file(QStringLiteral("b.db"))));
    }
    // Resolves a bare name inside the temporary home. The name can be an exchange file or "b.db",
    // which later tests reopen as the target after closing it.
    QString path(const char *name) const { return home.file(QString::fromUtf8(name)); }
    // Encodes the text to code page 936 bytes with toAnsi before writing. The import then reads
    // exactly the bytes that a GBK file saved by a seller would contain.
    void writeAnsi(const QString &file, const QString &text) {
        testsupport::writeAll(file, toAnsi(text));
    }
    // Deletes every topic row, seeded ones included. A following import then stores the file's
    // topics as new instead of counting or refusing them against ids 1 to 5.
    void emptyTopics(KnowledgeBase &kb) { ASSERT_TRUE(kb.executeSql(QStringLiteral("delete from t_topic"))); }

    using TopicRow = std::tuple<int, QString, QString, int>;
    using RecordRow = std::tuple<int, int, QString, QString>;
    // Topics go into a set keyed by all four columns, so comparisons between bases ignore row
    // order. A NULL keyword is mapped to an empty string, so a topic exported with no keyword and
    // read back with an empty one compares equal.
    static std::set<TopicRow> topicsOf(KnowledgeBase &kb) {
        std::set<TopicRow> out;
        for (const Row &r : kb.selectTopicsOrdered())
            out.insert({r.integer(u"id"), r.text(u"name"), r.optionalText(u"keyword").value_or(QString()),
                        r.integer(u"parent")});
        return out;
    }
    // A multiset rather than a set, so a record stored twice shows up twice and fails the
    // comparison. Row ids and rich text are left out: two bases match when ku, topic, question and
    // answer match, whatever ids they assigned.
    static std::multiset<RecordRow> recordsOf(KnowledgeBase &kb) {
        std::multiset<RecordRow> out;
        for (const Row &r : kb.selectForExport(QString(), QaScope::everything()))
            out.insert({r.integer(u"ku"), r.integer(u"parent"), r.text(u"question"), r.text(u"answer")});
        return out;
    }

    // Declared before both bases, so it is constructed before they open files inside it. Members
    // are destroyed in reverse order, so it also outlives them.
    TempHome home;
    KnowledgeBase source;
    KnowledgeBase target;
};

} // namespace

// A line is the tag followed by fields joined by "##". Inside a field, a CR LF pair is written as
// the two escapes \r\n, a lone LF as \x0A and a lone CR as \x0D. A real line end therefore never
// appears inside a record.
TEST(ExchangeFormat, LinesEscapeWhatWouldBreakThem) {
    EXPECT_EQ(topicLine(6, QStringLiteral("批发"), QStringLiteral("批发 团购"), 1),
              QStringLiteral("TOPIC##6##批发##批发 团购##1"));
    // The question's "||" keyword separators pass through untouched. Only line-end characters
    // change in the answer: "l1\r\nl2\nl3\rl4" becomes l1, \r\n, l2, \x0A, l3, \x0D, l4.
    EXPECT_EQ(recordLine(0, 99999, QStringLiteral("q||k1||k2"), QStringLiteral("l1\r\nl2\nl3\rl4")),
              QStringLiteral("QA##0##99999##q||k1||k2##l1\\r\\nl2\\x0Al3\\x0Dl4"));
    // In the question, each mark of a "##" is escaped ("\#\#"), while a lone "#" as in "C#" stays
    // as it is. In the answer, the last field, one backslash before the first mark is enough
    // ("TOPIC\##x").
    EXPECT_EQ(recordLine(1, 2, QStringLiteral("C#语言##"), QStringLiteral("TOPIC##x")),
              QStringLiteral("QA##1##2##C#语言\\#\\###TOPIC\\##x"));
    // Only the \r\n escape turns into CR LF. A literal "\n" stays two characters, because a lone
    // LF is always written as \x0A.
    EXPECT_EQ(decodeField(QStringLiteral("a\\r\\nb\\nc")), QStringLiteral("a\r\nb\\nc"));
}

// Any text, the characters of the escapes in every order: written as a
// field and cut out of a line again, it is what it was.
TEST(ExchangeFormat, EveryFieldComesBackFromItsLine) {
    // The alphabet contains every character the escapes are built from, plus real CR and LF, "a"
    // and "|". Random fields therefore keep producing near-escapes, escapes of escapes, and
    // separators glued to backslashes.
    const QString alphabet = QStringLiteral("\\#rnx0AD\r\na|");
    // The fixed seed makes all 20000 cases identical on every run, so a failing line can be
    // reproduced. Each field is 0 to 8 characters long (random() % 9), so empty fields occur too.
    std::mt19937 random(18);
    for (int i = 0; i < 20000; ++i) {
        QString f[4];
        for (QString &field : f) {
            const int length = int(random() % 9);
            for (int k = 0; k < length; ++k)
                field += alphabet[qsizetype(random() % alphabet.size())];
        }
        // The three leading fields use the non-last encoding (true) and the final field uses
        // false. This matches the position the answer takes in a record line.
        const QString line = encodeField(f[0], true) + QStringLiteral("##") + encodeField(f[1], true) +
                             QStringLiteral("##") + encodeField(f[2], true) + QStringLiteral("##") +
                             encodeField(f[3], false);
        // A raw CR or LF in an encoded line would let the line reader cut the record in two. The
        // line is printed so a failing case can be seen.
        ASSERT_FALSE(line.contains(QLatin1Char('\r')) || line.contains(QLatin1Char('\n'))) << line.toStdString();
        QStringList back;
        // The line must split into exactly four fields, and each field must decode back to the
        // text it started from.
        ASSERT_TRUE(splitFields(line, 4, back)) << line.toStdString();
        ASSERT_EQ(back, (QStringList{f[0], f[1], f[2], f[3]})) << line.toStdString();
    }
}

// Files written before the escapes existed: a backslash is itself except
// in "\r\n", and the last field is the rest of the line.
TEST(ExchangeFormat, OlderFilesReadAsTheyAlwaysDid) {
    // Each case is a line as it appears in the file, held in UTF-8 source text, with the four
    // fields it must yield.
    struct Case {
        const char *line;
        QStringList fields;
    } cases[] = {
        {"0##5##几天到##一般\\r\\n两三天", {"0", "5", "几天到", "一般\r\n两三天"}},
        {"0##5##路径##C:\\new\\x1\\", {"0", "5", "路径", "C:\\new\\x1\\"}},
        {"0##5##问题##答案##还是答案", {"0", "5", "问题", "答案##还是答案"}},
        {"0##5##\\n\\t\\\\x##a\\b", {"0", "5", "\\n\\t\\\\x", "a\\b"}},
        {"1##99999##表情/:)##好的#", {"1", "99999", "表情/:)", "好的#"}},
    };
    // Cases cover: \r\n still becomes CR LF; "\n" and "\x1" in a path stay literal; a trailing
    // backslash stays; a third "##" stays inside the answer; and a lone trailing "#" stays as
    // well.
    for (const Case &c : cases) {
        QStringList fields;
        ASSERT_TRUE(splitFields(QString::fromUtf8(c.line), 4, fields)) << c.line;
        EXPECT_EQ(fields, c.fields) << c.line;
    }
}

// In these cases a line counts as a message when its first space falls at position 10 or 19, and
// not when it falls at 7 or 8. The empty line is no message.
TEST(ExchangeFormat, ChatMessageLines) {
    struct Case {
        const char *line;
        bool message;
        const char *text;
    } cases[] = {
        {"2012-03-04 12:34:56 buyer01: 有货吗", true, "有货吗"},
        {"2012-03-04_12:34:56 shop: 有的", true, "有的"},       // first space at 19
        {"2012-03-04 seller(12:34): 您好", true, "您好"},        // after ")" and one more character
        {"2012-03-04 x:y:z", true, ""},                           // no ":" from position 20 on
        {"12:34:56 buyer: hi", false, ""},                        // space at 8
        {"buyer01 2012-03-04: hi", false, ""},
        {"", false, ""},
    };
    for (const Case &c : cases) {
        // The output starts as "unchanged" and is checked only when the line is a message. For the
        // other lines the test does not constrain what the function leaves in it.
        QString text = QStringLiteral("unchanged");
        EXPECT_EQ(chatMessageText(QString::fromUtf8(c.line), text), c.message) << c.line;
        if (c.message) {
            EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.line;
        }
    }
}

// Source gets three extra topics: topic 2 renamed, topic 6 with a comma keyword, and topic 7
// inserted by plain SQL with a NULL keyword. It also gets four records: one with keywords, a CR LF
// answer and rich text; one with quotes and a percent sign; one self-learned with a lone LF; and
// one in topic 0.
TEST_F(ExchangeTest, ExportThenImportIntoAnEmptyBaseRestoresTopicsAndRecords) {
    ASSERT_TRUE(source.updateTopic(2, QStringLiteral("售前相关"), QStringLiteral("优惠 便宜"), 0));
    ASSERT_TRUE(source.insertTopicWithId(6, QStringLiteral("批发"), QStringLiteral("批发,团购"), 1));
    ASSERT_TRUE(source.executeSql(QStringLiteral("insert into t_topic(id, name, keyword, parent) values(7, ?, NULL, 1)"),
                                  {QStringLiteral("没有关键字")}));
    ASSERT_TRUE(source.insertQuestion(QStringLiteral("包邮吗||包邮||免邮"), QStringLiteral("满59包邮\r\n偏远地区除外"), 5, 0,
                                      QStringLiteral("{\\rtf1 /!b0}")));
    ASSERT_TRUE(source.insertQuestion(QStringLiteral("能批发吗"), QStringLiteral("可以, 100% 的 'quotes' \"too\""), 6, 1, {}));
    ASSERT_TRUE(source.insertSelfLearned(QStringLiteral("到了吗"), QStringLiteral("一般三天\n到")));
    ASSERT_TRUE(source.insertQuestion(QStringLiteral("无主题"), QStringLiteral("topic 0"), 0, 0, {}));

    // All four records are written, including the one in topic 0. The export does not check
    // topics; only the import refuses that record.
    const ExportResult exported = exportKnowledgeFile(source, path("export.txt"), QaScope::everything(), QString());
    EXPECT_TRUE(exported.complete) << exported.error.toStdString();
    EXPECT_EQ(exported.written, 4);
    EXPECT_EQ(exported.message(), QStringLiteral("一共导出了 4 条记录"));

    // GBK, one line per row ended by CR LF, topics first.
    const QByteArray bytes = testsupport::readAll(path("export.txt"));
    // Converting the decoded text back to code page 936 must give the same bytes. This shows the
    // file decodes without loss.
    const QString text = fromAnsi(bytes);
    EXPECT_EQ(toAnsi(text), bytes);
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    // Seven topic lines (the five seeded ones, 6 and 7), then four record lines. Splitting on CR
    // LF leaves one more, empty, entry after the final line end: 7 + 4 + 1 = 12.
    ASSERT_EQ(lines.size(), 7 + 4 + 1);
    EXPECT_EQ(lines.last(), QString());
    for (int i = 0; i < 7; ++i)
        EXPECT_TRUE(lines[i].startsWith(QStringLiteral("TOPIC##"))) << lines[i].toStdString();
    // Topic 7's NULL keyword is written as an empty field, so the name is followed directly by
    // "####" and the parent.
    EXPECT_TRUE(lines.contains(QStringLiteral("TOPIC##7##没有关键字####1")));
    // The answer's real CR LF appears only as the escape \r\n, which keeps the record on a single
    // line of the file.
    EXPECT_TRUE(lines.contains(QStringLiteral("QA##0##5##包邮吗||包邮||免邮##满59包邮\\r\\n偏远地区除外")));
    // The rich text "{\rtf1 ...}" stored with the first record never reaches the file.
    EXPECT_FALSE(text.contains(QStringLiteral("rtf")));

    // Without this step the file's topics 1 to 5 would meet the seeded rows and be counted as
    // already there rather than imported.
    emptyTopics(target);
    const ImportResult imported = importKnowledgeFile(target, path("export.txt"));
    // A record outside every topic could never be found: it is refused, and
    // the refusal names its line.
    EXPECT_EQ(imported.message(), QStringLiteral("一共 11 条记录, 成功导入 10 条记录（新增 10 条，已有 0 条没有重复导入，1 条没有导入）"));
    // 11 lines were examined: 7 topics and 4 records. 10 were imported: 7 topics and 3 records.
    // The one refusal is the topic-0 record.
    ASSERT_EQ(imported.failures.size(), 1);
    // Failure line numbers start at 1, while QStringList::indexOf starts at 0, hence the +1.
    EXPECT_EQ(lines.indexOf(QStringLiteral("QA##0##0##无主题##topic 0")) + 1, imported.failures[0].line);
    EXPECT_TRUE(imported.failures[0].reason.contains(QStringLiteral("主题编号"))) << imported.failures[0].reason.toStdString();
    EXPECT_EQ(topicsOf(target), topicsOf(source));
    std::multiset<RecordRow> expected = recordsOf(source);
    // find and erase remove one copy of the refused record from the expectation, leaving the three
    // records that did go in.
    expected.erase(expected.find({0, 0, QStringLiteral("无主题"), QStringLiteral("topic 0")}));
    EXPECT_EQ(recordsOf(target), expected);
    // Rich text does not travel.
    for (const Row &r : target.selectForExport(QString(), QaScope::everything()))
        EXPECT_TRUE(r.optionalText(u"rtf").value_or(QString()).isEmpty());

    // Again: every topic and record is there already; nothing is stored twice.
    const ImportResult again = importKnowledgeFile(target, path("export.txt"));
    // Topics count as "already there" like records do. The second run finds 7 topics and 3 records
    // present (10), and the topic-0 record is refused again.
    EXPECT_EQ(again.examined, 11);
    EXPECT_EQ(again.imported, 0);
    EXPECT_EQ(again.alreadyThere, 10);
    EXPECT_EQ(again.message(), QStringLiteral("一共 11 条记录, 成功导入 0 条记录（新增 0 条，已有 10 条没有重复导入，1 条没有导入）"));
    EXPECT_EQ(recordsOf(target), expected);
    EXPECT_EQ(topicsOf(target), topicsOf(source));
}

// A row that the knowledge base holds already is "already there", never a
// failure and never stored twice; a topic id taken by another name is
// refused with both names. Identity is the topic, question and answer.
TEST_F(ExchangeTest, WhatIsThereAlreadyIsCountedNotStoredAgain) {
    // The target holds one record before the import: ku 0, topic 5, question with keywords
    // "包邮吗||包邮", answer "满59包邮". The file's lines are compared against this row.
    ASSERT_TRUE(target.insertQuestion(QStringLiteral("包邮吗||包邮"), QStringLiteral("满59包邮"), 5, 0, {}));
    writeAnsi(path("in.txt"), QStringLiteral("TOPIC##5##物流相关####0\r\n"        // seeded: there
                                             "TOPIC##3##退换货####0\r\n"          // id 3 is 售后相关
                                             "TOPIC##8##茶具####1\r\n"            // new
                                             "QA##0##5##包邮吗||包邮##满59包邮\r\n"  // there
                                             "QA##1##5##包邮吗||包邮##满59包邮\r\n"  // the same, other base: there
                                             "QA##0##4##包邮吗||包邮##满59包邮\r\n"  // other topic: new
                                             "QA##0##5##包邮吗||包邮##满99包邮\r\n"  // other answer: new
                                             "QA##0##5##包邮吗##满59包邮\r\n"        // other keywords: new
                                             "QA##0##5##包邮吗##满59包邮\r\n"));     // earlier in the file: there
    // Of the 9 lines, 4 are new: topic 8 and the records in topic 4, with answer 99 and with no
    // keywords. 4 are already there: topic 5, the seeded record, its ku 1 copy (ku is not part of
    // identity) and the repeated last line. Topic 3 is refused.
    const ImportResult r = importKnowledgeFile(target, path("in.txt"));
    EXPECT_EQ(r.examined, 9);
    EXPECT_EQ(r.imported, 4);
    EXPECT_EQ(r.alreadyThere, 4);
    ASSERT_EQ(r.failures.size(), 1);
    // The refusal belongs to the file's second line, "TOPIC##3##退换货", because seeded topic 3
    // carries a different name.
    EXPECT_EQ(r.failures[0].line, 2);
    EXPECT_EQ(r.failures[0].reason, QStringLiteral("主题编号 3 已经是主题“售后相关”，文件里的“退换货”没有导入"));
    EXPECT_EQ(r.message(), QStringLiteral("一共 9 条记录, 成功导入 4 条记录（新增 4 条，已有 4 条没有重复导入，1 条没有导入）"));
    // The ku 1 copy was not stored. The target ends with the seeded record plus the three records
    // that differ in topic, answer or question.
    EXPECT_EQ(recordsOf(target), (std::multiset<RecordRow>{
                                     {0, 5, QStringLiteral("包邮吗||包邮"), QStringLiteral("满59包邮")},
                                     {0, 4, QStringLiteral("包邮吗||包邮"), QStringLiteral("满59包邮")},
                                     {0, 5, QStringLiteral("包邮吗||包邮"), QStringLiteral("满99包邮")},
                                     {0, 5, QStringLiteral("包邮吗"), QStringLiteral("满59包邮")}}));
    // The refused topic leaves the existing name of topic 3 in place.
    EXPECT_EQ(target.selectTopic(3).at(0).text(u"name"), QStringLiteral("售后相关"));
    // With true, rebuildNote returns a non-empty note; with false it returns an empty string.
    EXPECT_EQ(r.rebuildNote(true).isEmpty(), false);
    EXPECT_EQ(r.rebuildNote(false), QString());

    // Saved conversations and the older format do not double either.
    writeAnsi(path("chat.txt"), QStringLiteral("shop:\r\n2012-03-04 buyer(12:00:00): 有货吗\r\n"
                                               "2012-03-04 shop(12:00:05): 有的\r\n"));
    writeAnsi(path("legacy.txt"), QStringLiteral("售前相关##有赠品吗##送茶针\r\n物流相关##发什么快递##顺丰\r\n"));
    // Each file is imported twice. The second run must store nothing and count exactly what the
    // first run stored as already there, with no failures.
    for (const char *file : {"chat.txt", "legacy.txt"}) {
        const ImportResult first = importKnowledgeFile(target, path(file));
        const ImportResult second = importKnowledgeFile(target, path(file));
        EXPECT_GT(first.imported, 0) << file;
        EXPECT_EQ(second.imported, 0) << file;
        EXPECT_EQ(second.alreadyThere, first.imported) << file;
        EXPECT_EQ(second.failureCount, 0) << file;
    }
    // 4 records from the first import, 1 from the conversation and 2 from the legacy file.
    EXPECT_EQ(recordsOf(target).size(), 4u + 1u + 2u);
}

// A CR before a record's tag ends a line, whatever ends the other lines; a
// CR anywhere else stays in its field.
TEST_F(ExchangeTest, ACarriageReturnBeforeARecordTagEndsTheLine) {
    // Each lone CR here is directly followed by "QA", so it ends the topic line and then the first
    // record. The CR inside "答\r二" is followed by "二", so it stays in the answer, and that line
    // ends at CR LF. The last line ends at a bare LF.
    writeAnsi(path("in.txt"), QStringLiteral("TOPIC##8##茶具####1\rQA##0##8##问一##答一\rQA##0##8##问二##答\r二\r\n"
                                             "QA##0##8##问三##答三\n"));
    const ImportResult r = importKnowledgeFile(target, path("in.txt"));
    // 4 examined and 4 imported: topic 8 and three records. The message carries no bracketed
    // breakdown because nothing was already there or refused.
    EXPECT_EQ(r.message(), QStringLiteral("一共 4 条记录, 成功导入 4 条记录"));
    EXPECT_EQ(recordsOf(target), (std::multiset<RecordRow>{{0, 8, QStringLiteral("问一"), QStringLiteral("答一")},
                                                          {0, 8, QStringLiteral("问二"), QStringLiteral("答\r二")},
                                                          {0, 8, QStringLiteral("问三"), QStringLiteral("答三")}}));
}

// The whole file decides its character set: UTF-8 that starts late is
// UTF-8, and a file of both is refused before anything is stored.
TEST_F(ExchangeTest, TheWholeFileDecidesItsCharacterSet) {
    // 4000 ASCII lines come to more than 64 KB, so the first non-ASCII byte appears only after
    // that point. Detection that looked only at the start would miss it.
    QByteArray ascii;
    for (int i = 0; i < 4000; ++i)
        ascii += "QA##0##1##q" + QByteArray::number(i) + "##a\r\n";
    // Guards the premise of the test: if the line format became shorter, the ASCII prefix could
    // shrink below 64 KB.
    ASSERT_GT(ascii.size(), 64 * 1024);
    const QByteArray utf8 = QStringLiteral("QA##0##1##有龙井吗##有\r\n").toUtf8();
    const QByteArray ansi = toAnsi(QStringLiteral("QA##0##1##有红茶吗##有\r\n"));
    struct Case {
        const char *what;
        QByteArray bytes;
        bool opened;
        TextEncoding encoding;
        QString error;
    } cases[] = {
        {"UTF-8 after 64 KB of ASCII", ascii + utf8, true, TextEncoding::Utf8, QString()},
        {"code page 936 after 64 KB of ASCII", ascii + ansi, true, TextEncoding::CodePage936, QString()},
        {"both", ascii + utf8 + ansi, false, TextEncoding::CodePage936,
         QStringLiteral("混用了两种编码：第 4001 行是 UTF-8，第 4002 行是代码页 936（GBK）")},
        {"a byte-order mark and a line of code page 936", QByteArray(kUtf8Bom) + "QA##0##1##q##a\r\n" + ansi, false,
         TextEncoding::Utf8, QStringLiteral("开头的字节顺序标记是 UTF-8，第 2 行是代码页 936")},
    };
    for (const Case &c : cases) {
        // Each case gets a fresh home and base, so one case's records cannot count as already
        // there in the next.
        TempHome h;
        KnowledgeBase kb;
        ASSERT_TRUE(kb.openLocal(h.file(QStringLiteral("kb.db"))));
        testsupport::writeAll(h.file(QStringLiteral("in.txt")), c.bytes);
        const ImportResult r = importKnowledgeFile(kb, h.file(QStringLiteral("in.txt")));
        EXPECT_EQ(r.opened, c.opened) << c.what;
        EXPECT_TRUE(r.message().contains(c.error)) << c.what << ": " << r.message().toStdString();
        if (!c.opened) {
            // A refused file stores nothing, so the character set is settled before the first
            // record is written.
            EXPECT_TRUE(recordsOf(kb).empty()) << c.what;
            continue;
        }
        EXPECT_EQ(r.encoding, c.encoding) << c.what;
        // 4000 ASCII records plus the single Chinese one.
        EXPECT_EQ(r.imported, 4001) << c.what;
        const QString chinese = c.encoding == TextEncoding::Utf8 ? QStringLiteral("有龙井吗") : QStringLiteral("有红茶吗");
        // The Chinese question was decoded with the character set that was detected, so a search
        // for it finds exactly one record.
        EXPECT_EQ(kb.selectForExport(chinese, QaScope::everything()).count(), 1) << c.what;
    }
}

// A store that refuses every write stops the import at once, incomplete,
// with the reason; nothing passes for imported.
TEST_F(ExchangeTest, AStoreThatRefusesWritesStopsTheImport) {
    writeAnsi(path("in.txt"), QStringLiteral("QA##0##1##a##b\r\nQA##0##1##c##d\r\nQA##0##1##e##f\r\n"));
    ASSERT_TRUE(target.executeSql(QStringLiteral("PRAGMA query_only = ON")));
    const ImportResult r = importKnowledgeFile(target, path("in.txt"));
    EXPECT_FALSE(r.complete);
    EXPECT_EQ(r.imported, 0);
    // Only the first line is examined. The import stops on the first refused write, and the error
    // names that line.
    EXPECT_EQ(r.examined, 1);
    EXPECT_TRUE(r.error.contains(QStringLiteral("只读"))) << r.error.toStdString();
    EXPECT_TRUE(r.error.contains(QStringLiteral("第 1 行停止"))) << r.error.toStdString();
}

// The tricky cells contain a comma, double quotes, an LF, an empty cell, surrounding spaces and a
// full-width comma. Each must survive csvRecord and parseCsv unchanged.
TEST(ExchangeCsv, RecordsReadBackAsWrittenAndAsSpreadsheetsWriteThem) {
    const QStringList tricky = {QStringLiteral("QA"), QStringLiteral("a, b"), QStringLiteral("say \"hi\""),
                                QStringLiteral("line 1\nline 2"), QString(), QStringLiteral(" edge "),
                                QStringLiteral("中文，逗号")};
    QString problem;
    QList<SheetRow> rows = parseCsv(csvRecord(tricky) + csvRecord({QStringLiteral("x")}), problem);
    EXPECT_TRUE(problem.isEmpty());
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].cells, tricky);
    EXPECT_EQ(rows[1].line, 3);  // the quoted line break counts as a line of the file

    // These cases follow files as spreadsheet programs save them: LF or CR LF row ends, a missing
    // final line end, empty cells, a trailing comma giving an empty last cell, and a bare quote
    // inside an unquoted cell.
    struct Case {
        const char *what;
        QString text;
        QList<QStringList> cells;
    } cases[] = {
        {"LF rows, no final line end", QStringLiteral("a,b\nc,d"), {{"a", "b"}, {"c", "d"}}},
        {"CR LF rows, an empty field", QStringLiteral("a,,b\r\n"), {{"a", "", "b"}}},
        {"a quoted line break", QStringLiteral("\"a\r\nb\",c\n"), {{"a\r\nb", "c"}}},
        {"a quote inside an unquoted field is text", QStringLiteral("5\"ft,x\n"), {{"5\"ft", "x"}}},
        {"a trailing comma", QStringLiteral("a,\n"), {{"a", ""}}},
    };
    for (const Case &c : cases) {
        QString p;
        QList<QStringList> got;
        for (const SheetRow &r : parseCsv(c.text, p))
            got << r.cells;
        EXPECT_EQ(got, c.cells) << c.what;
        EXPECT_TRUE(p.isEmpty()) << c.what;
    }
    parseCsv(QStringLiteral("a,\"open\nb"), problem);
    EXPECT_TRUE(problem.contains(QStringLiteral("第 1 行"))) << problem.toStdString();
}

// Both spreadsheet formats carry a knowledge base there and back: every
// topic and record as it was, and a second import doubles nothing.
TEST_F(ExchangeTest, SpreadsheetsCarryTopicsAndRecordsThereAndBack) {
    // Topic 6 has a comma in its name and quotes in its keyword. The records carry CR LF, a comma,
    // leading and trailing spaces, an emoji, and the text of the line-format escapes.
    ASSERT_TRUE(source.insertTopicWithId(6, QStringLiteral("批发, 团购"), QStringLiteral("批发 \"团购\""), 1));
    ASSERT_TRUE(source.insertQuestion(QStringLiteral("包邮吗||包邮"), QStringLiteral("满59包邮\r\n偏远地区, 除外"), 5, 0, {}));
    ASSERT_TRUE(source.insertQuestion(QStringLiteral("说\"好\"吗"), QStringLiteral(" 前后有空格 "), 6, 1, {}));
    ASSERT_TRUE(source.insertQuestion(QStringLiteral("表情"), QStringLiteral("好的😀##\\r\\n"), 2, 0, {}));
    ASSERT_TRUE(source.insertSelfLearned(QStringLiteral("到了吗"), QStringLiteral("三天\r\n到")));
    // The extension chooses the format, written in upper case here for XLSX. dropped is expected
    // to be 0 although an emoji is stored, so neither file is written through code page 936.
    for (const char *name : {"kb.csv", "kb.XLSX"}) {
        TempHome h;
        KnowledgeBase kb;
        ASSERT_TRUE(kb.openLocal(h.file(QStringLiteral("kb.db"))));
        // Source is exported to the same path in home on every pass. The fresh base of each pass
        // imports it.
        const ExportResult out = exportKnowledgeFile(source, path(name), QaScope::everything(), QString());
        EXPECT_TRUE(out.complete) << name << out.error.toStdString();
        EXPECT_EQ(out.written, 4) << name;
        EXPECT_EQ(out.dropped, 0) << name;

        const ImportResult in = importKnowledgeFile(kb, path(name));
        EXPECT_TRUE(in.complete) << name << in.error.toStdString();
        EXPECT_EQ(in.failureCount, 0) << name << in.message().toStdString();
        EXPECT_EQ(topicsOf(kb), topicsOf(source)) << name;
        EXPECT_EQ(recordsOf(kb), recordsOf(source)) << name;

        const ImportResult again = importKnowledgeFile(kb, path(name));
        EXPECT_EQ(again.imported, 0) << name;
        // Everything from the first import is found again: six topics (the five seeded ones and 6)
        // and four records.
        EXPECT_EQ(again.alreadyThere, 6 + 4) << name;
        EXPECT_EQ(recordsOf(kb), recordsOf(source)) << name;
    }
    // The CSV begins with the UTF-8 byte-order mark followed by the header row produced by
    // sheetHeader.
    EXPECT_TRUE(testsupport::readAll(path("kb.csv")).startsWith(QByteArray(kUtf8Bom) + csvRecord(sheetHeader()).toUtf8()));
}

// A sheet as a seller saves it from a spreadsheet program: code page 936,
// a header of their own, rows that are no records refused by line.
TEST_F(ExchangeTest, ACsvSavedInCodePage936IsReadAndItsBadRowsNamed) {
    writeAnsi(path("mine.csv"), QStringLiteral("类型,知识库,主题,问题,答案\r\n"
                                               "QA,0,5,发什么快递,\"顺丰，江浙沪次日达\"\r\n"
                                               ",,,,\r\n"
                                               "问答,0,5,x,y\r\n"
                                               "QA,0,5,q,a,多余\r\n"
                                               "QA,0,5,\"两行\n的问题\",答\r\n"));
    const ImportResult r = importKnowledgeFile(target, path("mine.csv"));
    EXPECT_EQ(r.encoding, TextEncoding::CodePage936);
    EXPECT_EQ(r.imported, 2);
    ASSERT_EQ(r.failures.size(), 2);
    EXPECT_EQ(r.failures[0].line, 4);
    EXPECT_TRUE(r.failures[0].reason.contains(QStringLiteral("TOPIC"))) << r.failures[0].reason.toStdString();
    EXPECT_EQ(r.failures[1].line, 5);
    // The question's bare LF inside quotes is stored as CR LF.
    EXPECT_EQ(recordsOf(target), (std::multiset<RecordRow>{
                                     {0, 5, QStringLiteral("发什么快递"), QStringLiteral("顺丰，江浙沪次日达")},
                                     {0, 5, QStringLiteral("两行\r\n的问题"), QStringLiteral("答")}}));
}

TEST(ExchangeXlsx, FilesThatAreNoWorkbookAreRefusedWithTheirReason) {
    TempHome h;
    KnowledgeBase kb;
    ASSERT_TRUE(kb.openLocal(h.file(QStringLiteral("kb.db"))));
    // A text file with an .xlsx name is refused by its contents. A missing .xlsx file is refused
    // because it cannot be opened.
    testsupport::writeAll(h.file(QStringLiteral("text.xlsx")), "QA##0##1##q##a\r\n");
    const ImportResult r = importKnowledgeFile(kb, h.file(QStringLiteral("text.xlsx")));
    EXPECT_FALSE(r.opened);
    EXPECT_TRUE(r.message().contains(QStringLiteral("不是 XLSX 工作簿"))) << r.message().toStdString();
    const ImportResult missing = importKnowledgeFile(kb, h.file(QStringLiteral("none.xlsx")));
    EXPECT_FALSE(missing.opened);
    EXPECT_TRUE(missing.message().contains(QStringLiteral("无法打开"))) << missing.message().toStdString();
}

// Besides the seeded topics 1 to 5, source has topic 6 in base 1. Its records: two in topic 5 (ku
// 0), one in topic 6 (ku 1) and one self-learned, which goes to ku 1, topic 99999.
TEST_F(ExchangeTest, ExportScopesAndKeyword) {
    ASSERT_TRUE(source.insertTopicWithId(6, QStringLiteral("批发"), QStringLiteral("批发"), 1));
    ASSERT_TRUE(source.insertQuestion(QStringLiteral("包邮吗"), QStringLiteral("满59包邮"), 5, 0, {}));
    ASSERT_TRUE(source.insertQuestion(QStringLiteral("顺丰"), QStringLiteral("补差价"), 5, 0, {}));
    ASSERT_TRUE(source.insertQuestion(QStringLiteral("批发价"), QStringLiteral("满两斤八五折"), 6, 1, {}));
    ASSERT_TRUE(source.insertSelfLearned(QStringLiteral("包邮不"), QStringLiteral("包")));
    // Expected counts per scope and keyword. Base 0 gives topics 1 to 5 and the two topic-5
    // records. Base 1 gives topic 6, its record and the self-learned one. Topic 99999 has no topic
    // row, so it gives no TOPIC line but one record.
    struct Case {
        QaScope scope;
        const char *keyword;
        int topics;
        int records;
    } cases[] = {
        {QaScope::everything(), "", 6, 4},
        {QaScope::everything(), "包邮", 6, 2},
        {QaScope::everything(), "%", 6, 0},   // taken literally
        {QaScope::base(0), "", 5, 2},
        {QaScope::base(1), "", 1, 2},
        {QaScope::base(1), "批发", 1, 1},
        {QaScope::topic(5), "", 1, 2},
        {QaScope::topic(99999), "", 0, 1},
        {QaScope::topic(42), "", 0, 0},
    };
    for (const Case &c : cases) {
        // Every case overwrites the same out.txt. Only the file just written is counted.
        const ExportResult r = exportKnowledgeFile(source, path("out.txt"), c.scope, QString::fromUtf8(c.keyword));
        EXPECT_TRUE(r.complete);
        EXPECT_EQ(r.written, c.records) << c.keyword << int(c.scope.kind) << c.scope.value;
        const QString text = fromAnsi(testsupport::readAll(path("out.txt")));
        EXPECT_EQ(text.count(QStringLiteral("TOPIC##")), c.topics) << int(c.scope.kind) << c.scope.value;
        EXPECT_EQ(text.count(QStringLiteral("QA##")), c.records);
    }
}

TEST_F(ExchangeTest, ExportLeavesOutAndCountsWhatCodePage936CannotHold) {
    ASSERT_TRUE(source.executeSql(QStringLiteral("delete from t_topic")));
    // Seeded topics are deleted first, so the file contains only QA lines and can be compared byte
    // for byte.
    ASSERT_TRUE(source.insertQuestion(QStringLiteral("a1"), QStringLiteral("fine"), 1, 0, {}));
    ASSERT_TRUE(source.insertQuestion(QStringLiteral("a2\U0001F375"), QStringLiteral("emoji \U0001F600\U0001F44D ok"), 1, 0, {}));
    ASSERT_TRUE(source.insertQuestion(QStringLiteral("a3"), QStringLiteral("还在"), 1, 0, {}));
    const ExportResult r = exportKnowledgeFile(source, path("out.txt"), QaScope::everything(), QString());
    EXPECT_TRUE(r.complete) << r.error.toStdString();
    EXPECT_EQ(r.written, 3);
    // Three emoji are dropped: one from the question and two from the answer. Each is one
    // character made of two UTF-16 units. The records themselves stay, without those characters.
    EXPECT_EQ(r.dropped, 3);  // three emoji, each one character of two UTF-16 units
    // The summary message says nothing about dropped characters; that is left to droppedNote,
    // which names the count.
    EXPECT_EQ(r.message(), QStringLiteral("一共导出了 3 条记录"));
    EXPECT_TRUE(r.droppedNote().contains(QStringLiteral("3")));
    // "emoji \U0001F600\U0001F44D ok" comes out with two spaces where the emoji were.
    EXPECT_EQ(testsupport::readAll(path("out.txt")),
              QByteArray("QA##0##1##a1##fine\r\nQA##0##1##a2##emoji  ok\r\nQA##0##1##a3##") + toAnsi(QStringLiteral("还在")) +
                  QByteArray("\r\n"));

    // The keyword "fine" selects only the record without emoji, so nothing is dropped and the note
    // is empty.
    const ExportResult clean = exportKnowledgeFile(source, path("clean.txt"), QaScope::everything(),
                                                   QStringLiteral("fine"));
    EXPECT_EQ(clean.dropped, 0);
    EXPECT_TRUE(clean.droppedNote().isEmpty());
}

TEST_F(ExchangeTest, ExportToAFolderThatDoesNotExistWritesNothing) {
    // The parent folder is not created: the export is incomplete and reports 0 records.
    const ExportResult r = exportKnowledgeFile(source, path("missing/out.txt"), QaScope::everything(), QString());
    EXPECT_FALSE(r.complete);
    EXPECT_EQ(r.message(), QStringLiteral("一共导出了 0 条记录"));
}

TEST_F(ExchangeTest, ImportOfAMissingFileNamesIt) {
    const ImportResult r = importKnowledgeFile(target, path("nope.txt"));
    EXPECT_FALSE(r.opened);
    // The message for a file that cannot be opened contains its full path.
    EXPECT_TRUE(r.message().contains(path("nope.txt")));
    EXPECT_TRUE(recordsOf(target).empty());
}

TEST_F(ExchangeTest, LinesWithMissingSeparatorsAreExaminedButNotImported) {
    writeAnsi(path("in.txt"), QStringLiteral("TOPIC##8##名字##关键字##0\r\n"
                                             "TOPIC##9##少一个##0\r\n"
                                             "QA##0##8##问题##答案##还是答案\r\n"
                                             "QA##0##8##没有答案\r\n"
                                             "QA##0##8##带回车的##第一行\\r\\n第二行\r"));
    const ImportResult r = importKnowledgeFile(target, path("in.txt"));
    EXPECT_EQ(r.message(), QStringLiteral("一共 5 条记录, 成功导入 3 条记录（新增 3 条，已有 0 条没有重复导入，2 条没有导入）"));
    EXPECT_EQ(recordsOf(target),
              (std::multiset<RecordRow>{{0, 8, QStringLiteral("问题"), QStringLiteral("答案##还是答案")},
                                        {0, 8, QStringLiteral("带回车的"), QStringLiteral("第一行\r\n第二行")}}));
}

// An answer that no chat message could carry is refused where answers come
// in, with a message that says so; the limit itself is stored.
TEST_F(ExchangeTest, AnswersAboveTheLimitAreRefusedWithAMessage) {
    // The message below names 10000 as the limit, so longest is exactly kMaxAnswerChars characters
    // and tooLong has one more.
    const QString longest = QString(kMaxAnswerChars, QChar(0x7b54));
    const QString tooLong = longest + QStringLiteral("长");
    writeAnsi(path("in.txt"), QStringLiteral("QA##0##1##刚好##") + longest + QStringLiteral("\r\n") +
                                  QStringLiteral("QA##0##1##太长##") + tooLong + QStringLiteral("\r\n"));
    ImportResult r = importKnowledgeFile(target, path("in.txt"));
    EXPECT_EQ(r.message(), QStringLiteral("一共 2 条记录, 成功导入 1 条记录（新增 1 条，已有 0 条没有重复导入，1 条没有导入），"
                                          "其中 1 条的答案太长（最多 10000 个字），没有导入"));
    EXPECT_EQ(recordsOf(target), (std::multiset<RecordRow>{{0, 1, QStringLiteral("刚好"), longest}}));

    // The legacy three-field format is checked against the same limit and counted in tooLong.
    writeAnsi(path("old.txt"), QStringLiteral("日常问答##旧##") + tooLong + QStringLiteral("\r\n"));
    r = importKnowledgeFile(target, path("old.txt"));
    EXPECT_EQ(r.tooLong, 1);
    EXPECT_EQ(r.imported, 0);

    // The store refuses it from any caller (the editors included).
    EXPECT_FALSE(target.insertQuestion(QStringLiteral("问"), tooLong, 1, 0, QString()));
    EXPECT_FALSE(target.insertQuestion(QStringLiteral("问"), QStringLiteral("短"), 1, 0,
                                       QString(kMaxRichAnswerChars + 1, QLatin1Char('x'))));
    EXPECT_FALSE(target.insertSelfLearned(QStringLiteral("问"), tooLong));
    EXPECT_TRUE(target.insertQuestion(QStringLiteral("问"), QStringLiteral("短"), 1, 0, QStringLiteral("{\\rtf1 短}")));
    EXPECT_EQ(answerSizeProblem(tooLong), QStringLiteral("答案太长（10001 个字），最多 10000 个字"));
    // At exactly both limits answerSizeProblem reports nothing.
    EXPECT_TRUE(answerSizeProblem(longest, QString(kMaxRichAnswerChars, QLatin1Char('x'))).isEmpty());
}

TEST_F(ExchangeTest, ChatRecordBecomesSelfLearnedRecords) {
    // The expected records show that the name before ":" in the header line answers, and the other
    // speaker's lines are the questions.
    const QString chat = QStringLiteral(
        "\r\n"
        "小溪茶舍:买家甲\r\n"
        "2012-03-04 10:00:01 买家甲: 在吗\r\n"
        "2012-03-04 10:00:05 买家甲: 有龙井吗\r\n"            // asked twice: the second question counts
        "2012-03-04 10:00:09 小溪茶舍: 有的，明前特级\r\n"
        "2012-03-04 10:01:00 买家甲: 包邮吗\r\n"
        "2012-03-04 10:01:02 小溪茶舍: 您好，本人不在，请发送留言\r\n"   // away message: not an answer
        "2012-03-04 10:05:00 小溪茶舍: 满59包邮\r\n"
        "2012-03-04 10:06:00 买家甲: 【群发】新品上市\r\n"      // broadcast: not a question
        "2012-03-04 10:06:30 小溪茶舍: 谢谢关注\r\n"
        "2012-03-04 10:07:00 买家甲: 几天到\r\n"
        "其他的一行\r\n"                                       // any other line forgets the question
        "2012-03-04 10:08:00 小溪茶舍: 两三天\r\n"
        "2012-03-04 小溪茶舍(10:09): 还有问题吗\r\n"
        "2012-03-04 买家甲(10:09:30): 发票呢\r\n"
        "2012-03-04 小溪茶舍(10:10): 可以开\r\n");
    writeAnsi(path("chat.txt"), chat);
    const ImportResult r = importKnowledgeFile(target, path("chat.txt"));
    // Three pairs are stored. "还有问题吗" from the seller follows no open question, so it adds
    // nothing.
    EXPECT_EQ(r.message(), QStringLiteral("一共 3 条记录, 成功导入 3 条记录"));
    // Records learned from a conversation are stored as ku 1 in topic 99999.
    EXPECT_EQ(recordsOf(target),
              (std::multiset<RecordRow>{{1, 99999, QStringLiteral("有龙井吗"), QStringLiteral("有的，明前特级")},
                                        {1, 99999, QStringLiteral("包邮吗"), QStringLiteral("满59包邮")},
                                        {1, 99999, QStringLiteral("发票呢"), QStringLiteral("可以开")}}));
}

// Legacy lines are "topic name##question##answer". The topic is found by its name: 售前相关 2, 售后相关 3,
// 在售宝贝 4, 物流相关 5. The unknown name "别的" goes to topic 1.
TEST_F(ExchangeTest, LegacyLinesAndTheSeededTopics) {
    struct Case {
        QString file;
        int topics;  // topic rows after the import into a base without topics
        std::multiset<RecordRow> records;
    } cases[] = {
        {QStringLiteral("物流相关##几天到##两三天\r\n"), 0, {{0, 5, QStringLiteral("几天到"), QStringLiteral("两三天")}}},
        {QStringLiteral("售前相关##有优惠吗##满减\r\n售后相关##退货##七天\r\n在售宝贝##龙井##有\r\n别的##在吗##在\r\n"
                        "日常问答##没有第二个分隔符\r\n"),
         5,
         {{0, 2, QStringLiteral("有优惠吗"), QStringLiteral("满减")},
          {0, 3, QStringLiteral("退货"), QStringLiteral("七天")},
          {0, 4, QStringLiteral("龙井"), QStringLiteral("有")},
          {0, 1, QStringLiteral("在吗"), QStringLiteral("在")}}},
    };
    for (const Case &c : cases) {
        TempHome h;
        KnowledgeBase kb;
        ASSERT_TRUE(kb.openLocal(h.file(QStringLiteral("kb.db"))));
        // Topics are removed so the topic count after the import depends on the import alone.
        emptyTopics(kb);
        writeAnsi(h.file(QStringLiteral("legacy.txt")), c.file);
        const ImportResult r = importKnowledgeFile(kb, h.file(QStringLiteral("legacy.txt")));
        EXPECT_EQ(r.imported, int(c.records.size()));
        // Every CR LF-ended line is examined. In the second file that is 5 lines, including the
        // one without a second separator, which is not imported.
        EXPECT_EQ(r.examined, int(c.file.count(QStringLiteral("\r\n"))));
        EXPECT_EQ(int(topicsOf(kb).size()), c.topics);
        EXPECT_EQ(recordsOf(kb), c.records);
    }
}

// Records that once came back split, merged, turned into topics or changed:
// each goes out and in again exactly, character for character.
TEST_F(ExchangeTest, TrickyRecordsComeBackExactly) {
    // The questions and answers hold separators, fake TOPIC and QA tags, literal escape text,
    // backslashes before "#", a lone LF and a lone CR, tabs and surrounding spaces.
    const QString tricky[][2] = {
        {QStringLiteral("问题里有##两个井号"), QStringLiteral("答案")},
        {QStringLiteral("以井号结尾#"), QStringLiteral("#以井号开头")},
        {QStringLiteral("###"), QStringLiteral("##")},
        {QStringLiteral("普通问题"), QStringLiteral("TOPIC##6##假主题##x##0")},
        {QStringLiteral("QA##0##1##假记录"), QStringLiteral("答案里有 QA##")},
        {QStringLiteral("字面的\\r\\n不是换行"), QStringLiteral("字面 \\\\r\\\\n 和真的\r\n换行")},
        {QStringLiteral("反斜杠结尾\\"), QStringLiteral("\\")},
        {QStringLiteral("反斜杠\\#井号"), QStringLiteral("\\\\##\\\\")},
        {QStringLiteral("单独的\n换行"), QStringLiteral("单独的\r回车\r")},
        {QStringLiteral("\\x0A 字面"), QStringLiteral("\\\\x0D 和 x0A")},
        {QStringLiteral("C:\\new\\table"), QStringLiteral("路径 C:\\temp\\")},
        {QStringLiteral("引号 'a' \"b\" 100% _x"), QStringLiteral("||不是关键字||")},
        {QStringLiteral("问题||关键字一||关键字二"), QStringLiteral("末尾空格 ")},
        {QStringLiteral("  前后空白  "), QStringLiteral("\t制表符\t")},
    };
    // The topic's name and keyword carry the same kinds of trouble as the records, so the TOPIC
    // line is exercised too.
    ASSERT_TRUE(source.insertTopicWithId(6, QStringLiteral("主题##名#"), QStringLiteral("关键字\\r\\n##\r\n"), 1));
    for (const auto &r : tricky)
        ASSERT_TRUE(source.insertImportedQuestion(r[0], r[1], 6, 1));

    const ExportResult exported = exportKnowledgeFile(source, path("tricky.txt"), QaScope::everything(), QString());
    ASSERT_TRUE(exported.complete) << exported.error.toStdString();
    EXPECT_EQ(exported.written, int(std::size(tricky)));
    // One line per row: no field may end a line early.
    const QByteArray bytes = testsupport::readAll(path("tricky.txt"));
    // 6 topic lines (5 seeded and topic 6) plus 14 records, each ended by exactly one CR LF.
    EXPECT_EQ(bytes.count("\r\n"), 6 + int(std::size(tricky)));
    // Every LF and every CR in the file belongs to a CR LF line end. No bare one came from a
    // field.
    EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n"));
    EXPECT_EQ(bytes.count('\r'), bytes.count("\r\n"));

    emptyTopics(target);
    const ImportResult imported = importKnowledgeFile(target, path("tricky.txt"));
    EXPECT_EQ(imported.failureCount, 0) << (imported.failures.isEmpty() ? std::string()
                                                                         : imported.failures[0].reason.toStdString());
    // Topics are counted as imported too: 6 topics and 14 records.
    EXPECT_EQ(imported.imported, 6 + int(std::size(tricky)));
    EXPECT_EQ(topicsOf(target), topicsOf(source));
    EXPECT_EQ(recordsOf(target), recordsOf(source));
}

// The same records in every character set and line end a file may come in.
TEST_F(ExchangeTest, FilesInUtf8OrWithCarriageReturnsAloneReadTheSame) {
    // The same text is written with LF, CR LF or lone CR line ends, in code page 936 or UTF-8. The
    // accented letters, dash and curly quotes must survive whichever of the two holds them.
    const QString text = QStringLiteral("TOPIC##8##茶叶##龙井 碧螺春##0\nQA##0##8##有龙井吗##有，明前特级\n"
                                        "QA##1##8##Café 的 ü 问题##答案 – “引号”\n");
    const QByteArray utf8 = text.toUtf8();
    struct Case {
        const char *name;
        QByteArray bytes;
        TextEncoding encoding;
    } cases[] = {
        {"code page 936, LF", toAnsi(text), TextEncoding::CodePage936},
        {"code page 936, CR LF", toAnsi(QString(text).replace(QStringLiteral("\n"), QStringLiteral("\r\n"))),
         TextEncoding::CodePage936},
        {"code page 936, CR alone", toAnsi(QString(text).replace(QLatin1Char('\n'), QLatin1Char('\r'))),
         TextEncoding::CodePage936},
        {"UTF-8 with a byte-order mark", QByteArray("\xEF\xBB\xBF") + utf8, TextEncoding::Utf8},
        {"UTF-8 without one", utf8, TextEncoding::Utf8},
        {"UTF-8, CR alone, no final line end", QString(text).replace(QLatin1Char('\n'), QLatin1Char('\r')).chopped(1).toUtf8(),
         TextEncoding::Utf8},
    };
    for (const Case &c : cases) {
        TempHome h;
        KnowledgeBase kb;
        ASSERT_TRUE(kb.openLocal(h.file(QStringLiteral("kb.db"))));
        testsupport::writeAll(h.file(QStringLiteral("in.txt")), c.bytes);
        const ImportResult r = importKnowledgeFile(kb, h.file(QStringLiteral("in.txt")));
        EXPECT_EQ(r.encoding, c.encoding) << c.name;
        // 3 entries: topic 8 and two records.
        EXPECT_EQ(r.message(), QStringLiteral("一共 3 条记录, 成功导入 3 条记录")) << c.name;
        EXPECT_EQ(recordsOf(kb), (std::multiset<RecordRow>{
                                     {0, 8, QStringLiteral("有龙井吗"), QStringLiteral("有，明前特级")},
                                     {1, 8, QStringLiteral("Café 的 ü 问题"), QStringLiteral("答案 – “引号”")}}))
            << c.name;
        EXPECT_EQ(kb.selectTopic(8).at(0).text(u"keyword"), QStringLiteral("龙井 碧螺春")) << c.name;
    }
}

// ASCII, and Latin text whose UTF-8 bytes also decode as code page 936, are both taken as code
// page 936. UTF-8 wins only when the bytes cannot be code page 936, as with the Chinese UTF-8 and
// the character cut in half.
TEST(ExchangeEncoding, Utf8IsTakenOnlyWhenCodePage936IsNotPlausible) {
    struct Case {
        const char *name;
        QByteArray bytes;
        TextEncoding expected;
    } cases[] = {
        {"Chinese in code page 936", toAnsi(QStringLiteral("有龙井吗，明前特级的")), TextEncoding::CodePage936},
        {"Chinese in UTF-8", QStringLiteral("有龙井吗，明前特级的").toUtf8(), TextEncoding::Utf8},
        {"ASCII", QByteArray("QA##0##1##q##a"), TextEncoding::CodePage936},
        {"code page 936 that is no UTF-8", QByteArray("\xC4\xE3\xBA\xC3"), TextEncoding::CodePage936},
        // Nearly every pair of two-byte UTF-8 is a code page 936 character too.
        {"Latin UTF-8, as plausible in 936", QStringLiteral("naïve café").toUtf8(), TextEncoding::CodePage936},
        {"UTF-8 cut inside a character", QStringLiteral("答案").toUtf8().chopped(1), TextEncoding::Utf8},
    };
    for (const Case &c : cases)
        EXPECT_EQ(detectEncoding(c.bytes), c.expected) << c.name;
}

// The reader takes a file a piece at a time: every line comes out whole,
// whatever the file's size against the piece, and from a pipe (no size) too.
TEST(ExchangeLineReader, EveryLineComesOutWhateverTheSizeAndTheSource) {
    // The expected piece size of the reader. The sizes below fall just before, on and after one
    // piece, and across three pieces.
    constexpr qsizetype kPiece = 64 * 1024;
    TempHome home;
    // Lines get longer (n % 97 letters) and the content is cut at the exact size, so the last line
    // is often partial and has no LF.
    const auto contentOfSize = [](qsizetype size) {
        QByteArray bytes;
        for (int n = 0; bytes.size() < size; ++n)
            bytes += "QA##0##1##" + QByteArray::number(n) + "##" + QByteArray(n % 97, 'a') + "\n";
        bytes.truncate(size);
        return bytes;
    };
    const auto linesRead = [](const QString &path) {
        TextLineReader reader;
        QList<QByteArray> lines;
        if (!reader.open(path))
            return QList<QByteArray>{"open failed: " + reader.error().toUtf8()};
        TextLine line;
        while (reader.next(line))
            lines << line.text.toLatin1();
        if (!reader.error().isEmpty())
            lines << "error: " + reader.error().toUtf8();
        return lines;
    };
    // The expectation is every LF-separated line. A final LF does not add an empty line, and an
    // empty file has no lines.
    const auto expectedLines = [](QByteArray bytes) {
        if (bytes.endsWith('\n'))
            bytes.chop(1);
        return bytes.isEmpty() ? QList<QByteArray>{} : bytes.split('\n');
    };
    for (const qsizetype size : {qsizetype(1), qsizetype(300), kPiece - 1, kPiece, kPiece + 1, 3 * kPiece + 7}) {
        const QByteArray bytes = contentOfSize(size);
        const QString file = home.file(QStringLiteral("lines.txt"));
        testsupport::writeAll(file, bytes);
        EXPECT_EQ(linesRead(file), expectedLines(bytes)) << size;
    }

    const QByteArray bytes = contentOfSize(3 * kPiece + 7);
    const QString fifo = home.file(QStringLiteral("lines.fifo"));
    // A named pipe reports no size, so the reader cannot rely on one. Mode 0600 limits it to the
    // owner.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Opening a FIFO blocks until both ends are open, so the writer runs in its own thread while
    // the reader opens and drains the pipe.
    std::thread writer([&] { testsupport::writeAll(fifo, bytes); });
    const QList<QByteArray> fromPipe = linesRead(fifo);
    // Joined only after reading is done; joining before reading would leave the writer waiting for
    // a reader.
    writer.join();
    EXPECT_EQ(fromPipe, expectedLines(bytes));
}

// Lines that would be stored as records no search can find, or not at all,
// are refused with their line number and the reason; the others go in.
TEST_F(ExchangeTest, LinesWithBadFieldsAreRefusedByLineNumber) {
    // An empty reason means the line must be stored. Otherwise the reason is part of the refusal
    // text expected for that line.
    struct Case {
        const char *line;
        const char *reason;  // part of the reason; empty: stored
    } cases[] = {
        {"TOPIC##8##好主题##k##0", ""},
        {"QA##0##8##好问题##好答案", ""},
        {"QA##0##8##只有三个字段", "字段不全"},
        {"QA##0##8####空问题的答案", "问题为空"},
        {"QA##0##8##||||##答案", "问题为空"},
        {"QA##0##8##空答案##  ", "答案为空"},
        {"QA##0##0##主题为零##a", "主题编号"},
        {"QA##0##-5##主题为负##a", "主题编号"},
        {"QA##0##abc##主题不是数##a", "主题编号"},
        {"QA##99999999999##8##KU 太大##a", "KU"},
        {"QA##2##8##KU 为二##a", "KU"},
        {"QA## 1x##8##KU 不是数##a", "KU"},
        {"TOPIC##0##零号主题##k##0", "主题编号"},
        {"TOPIC##99999##自学主题##k##1", "主题编号"},
        {"TOPIC##9####k##0", "主题名称为空"},
        {"TOPIC##9##名字##k##7", "主题所属知识库"},
        {"TOPIC##9##少字段##0", "字段不全"},
        {"TOPIC##8##重复的编号##k##0", "主题编号 8 已经是主题“好主题”"},
        {"QA##1##99999##自学的##答案", ""},
    };
    QString file;
    for (const Case &c : cases)
        file += QString::fromUtf8(c.line) + QStringLiteral("\r\n");
    writeAnsi(path("in.txt"), file);
    // With no seeded topics, topic 8 is new. The later "TOPIC##8" line then collides with the
    // file's own earlier topic and names it.
    emptyTopics(target);
    const ImportResult r = importKnowledgeFile(target, path("in.txt"));
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(r.examined, int(std::size(cases)));
    int stored = 0;
    QList<ImportFailure> expected;
    for (int i = 0; i < int(std::size(cases)); ++i) {
        // Line numbers start at 1, so case i is line i + 1. The good topic, the good record and
        // the self-learned record make 3 stored.
        if (*cases[i].reason == 0)
            ++stored;
        else
            expected.append({i + 1, QString::fromUtf8(cases[i].reason)});
    }
    EXPECT_EQ(r.imported, stored);
    EXPECT_EQ(r.failureCount, expected.size());
    ASSERT_EQ(r.failures.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(r.failures[i].line, expected[i].line);
        EXPECT_TRUE(r.failures[i].reason.contains(expected[i].reason))
            << "line " << r.failures[i].line << ": " << r.failures[i].reason.toStdString();
    }
    // The record store holds only the two good records. The good topic counts as imported but is
    // no record.
    EXPECT_EQ(recordsOf(target), (std::multiset<RecordRow>{{0, 8, QStringLiteral("好问题"), QStringLiteral("好答案")},
                                                           {1, 99999, QStringLiteral("自学的"), QStringLiteral("答案")}}));
}

TEST_F(ExchangeTest, FilesThatAreNoTextAreRefusedWithTheirReason) {
    struct Case {
        const char *name;
        QByteArray bytes;
        const char *reason;
    } cases[] = {
        {"binary with NUL bytes", QByteArray("\x7F" "ELF", 4) + QByteArray(4, '\0') + "junk##", "不是文本文件"},
        {"UTF-16", QStringLiteral("QA##0##1##q##a").toUtf8().prepend("\xFF\xFE"), "UTF-16"},
    };
    for (const Case &c : cases) {
        testsupport::writeAll(path("in.bin"), c.bytes);
        const ImportResult r = importKnowledgeFile(target, path("in.bin"));
        EXPECT_FALSE(r.opened) << c.name;
        EXPECT_TRUE(r.message().contains(QString::fromUtf8(c.reason))) << r.message().toStdString();
        EXPECT_TRUE(r.message().contains(path("in.bin"))) << r.message().toStdString();
    }
    // An endless device is read as far as its start.
    const ImportResult zero = importKnowledgeFile(target, QStringLiteral("/dev/zero"));
    EXPECT_FALSE(zero.opened);
    EXPECT_TRUE(zero.message().contains(QStringLiteral("不是文本文件"))) << zero.message().toStdString();
    EXPECT_TRUE(recordsOf(target).empty());
}

TEST_F(ExchangeTest, ALineTooLongToHoldIsSkippedAndTheRestGoesIn) {
    QByteArray bytes = "QA##0##1##before##a\r\nQA##0##1##huge##";
    // The second line is kMaxLineBytes + 10 bytes past its prefix. It is skipped on its own and
    // the lines after it are still read.
    bytes += QByteArray(TextLineReader::kMaxLineBytes + 10, 'x');
    // The fourth line holds a byte pair that code page 936 does not decode, so that line alone is
    // refused, with a reason naming 936.
    bytes += "\r\nQA##0##1##after##b\r\nQA##0##1##bad \x81\x20##c\r\n";
    testsupport::writeAll(path("in.txt"), bytes);
    const ImportResult r = importKnowledgeFile(target, path("in.txt"));
    EXPECT_EQ(r.examined, 4);
    EXPECT_EQ(r.imported, 2);
    ASSERT_EQ(r.failures.size(), 2);
    EXPECT_EQ(r.failures[0].line, 2);
    EXPECT_TRUE(r.failures[0].reason.contains(QStringLiteral("长于"))) << r.failures[0].reason.toStdString();
    EXPECT_EQ(r.failures[1].line, 4);
    EXPECT_TRUE(r.failures[1].reason.contains(QStringLiteral("936"))) << r.failures[1].reason.toStdString();
    EXPECT_EQ(recordsOf(target), (std::multiset<RecordRow>{{0, 1, QStringLiteral("before"), QStringLiteral("a")},
                                                           {0, 1, QStringLiteral("after"), QStringLiteral("b")}}));
}

namespace {
// Records each progress call as text: "begin total", "done lines stored" for each advance, and
// "end".
struct RecordedImportProgress : Progress {
    void begin(ProgressPhase, qint64 total) override { calls << QStringLiteral("begin %1").arg(total); }
    void advance(const ProgressCount &c) override {
        calls << QStringLiteral("%1 %2 %3").arg(c.done).arg(c.lines).arg(c.stored);
    }
    void end() override { calls << QStringLiteral("end"); }
    QStringList calls;
};
} // namespace

// Records go in by batches; when the engine gives a batch up (a full disk),
// the import stops, keeps every earlier batch whole and counts only those.
TEST_F(ExchangeTest, AnImportThatLosesABatchStopsAndCountsOnlyWhatWasCommitted) {
    // Two full batches and 500 more lines. The failing record is the 10th line of the third batch.
    const int total = kImportBatchStatements * 2 + 500;
    const int failing = kImportBatchStatements * 2 + 10;  // inside the third batch
    QByteArray file;
    for (int i = 1; i <= total; ++i)
        file += QStringLiteral("QA##0##1##问题%1##答案%1\r\n").arg(i).toUtf8();
    testsupport::writeAll(path("in.txt"), file);
    // The engine rolls the whole transaction back on this record, as it does
    // when the disk is full.
    ASSERT_TRUE(target.executeSql(QStringLiteral(
        "CREATE TRIGGER full AFTER INSERT ON t_qa WHEN new.question = '问题%1' "
        "BEGIN SELECT RAISE(ROLLBACK, 'database or disk is full'); END").arg(failing)));
    RecordedImportProgress progress;
    const ImportResult r = importKnowledgeFile(target, path("in.txt"), &progress);
    EXPECT_FALSE(r.complete);
    EXPECT_TRUE(r.opened);
    // Only the two committed batches count as imported, and only they are in the table.
    EXPECT_EQ(r.imported, kImportBatchStatements * 2);
    EXPECT_EQ(int(recordsOf(target).size()), kImportBatchStatements * 2);
    EXPECT_TRUE(r.error.contains(QStringLiteral("disk is full"))) << r.error.toStdString();
    EXPECT_TRUE(r.error.contains(QString::number(failing))) << r.error.toStdString();
    // Each line of the lost batch is listed.
    EXPECT_EQ(r.failureCount, failing - kImportBatchStatements * 2);
    EXPECT_EQ(r.failures.first().line, kImportBatchStatements * 2 + 1);
    // The import left no batch open on the base after the rollback.
    EXPECT_FALSE(target.inBatch());
    // The progress heard of both commits and of the end.
    EXPECT_EQ(progress.calls.first(), QStringLiteral("begin %1").arg(file.size()));
    EXPECT_EQ(progress.calls.last(), QStringLiteral("end"));
    // At least one advance reports exactly two batches stored, the commit just before the loss.
    EXPECT_TRUE(progress.calls.filter(QRegularExpression(QStringLiteral(" %1$").arg(kImportBatchStatements * 2))).size() >= 1);

    // Without the trigger every record goes in, and the bar reaches the end
    // (into an empty table: the records stored before would be there already).
    ASSERT_TRUE(target.executeSql(QStringLiteral("DROP TRIGGER full")));
    // Emptying the table keeps the 2B records stored before from counting as already there.
    ASSERT_TRUE(target.executeSql(QStringLiteral("delete from t_qa")));
    RecordedImportProgress again;
    const ImportResult whole = importKnowledgeFile(target, path("in.txt"), &again);
    EXPECT_TRUE(whole.complete);
    EXPECT_EQ(whole.imported, total);
    // The last advance before "end" has reached the whole file: every byte, every line and every
    // record stored.
    EXPECT_EQ(again.calls.at(again.calls.size() - 2), QStringLiteral("%1 %2 %3").arg(file.size()).arg(total).arg(total));
}

// The import's last batch is committed and closed: what the caller writes next
// (the sample's rich answers, a seller's edit) is its own and survives a close.
TEST_F(ExchangeTest, WritesAfterAnImportAreKeptWhenTheBaseCloses) {
    // If the import's batch stayed open, the update below would sit in it and could be lost at
    // close. The reopen shows it was committed on its own.
    writeAnsi(path("in.txt"), QStringLiteral("QA##0##1##问题##答案\r\n"));
    ASSERT_EQ(importKnowledgeFile(target, path("in.txt")).imported, 1);
    const auto rows = target.selectForExport(QString(), QaScope::everything());
    ASSERT_EQ(rows.count(), 1);
    int id = 0;
    // Exactly one row exists, so the loop leaves its id.
    for (const Row &r : rows)
        id = int(r.integer(u"id"));
    ASSERT_TRUE(target.updateAnswer(id, QStringLiteral("新答案"), QStringLiteral("{\\rtf1 x}")));
    target.close();
    ASSERT_TRUE(target.openLocal(home.file(QStringLiteral("b.db"))));
    EXPECT_EQ(recordsOf(target), (std::multiset<RecordRow>{{0, 1, QStringLiteral("问题"), QStringLiteral("新答案")}}));
}

namespace {
// Asks to cancel once a report has reached `at` lines (import) or records
// (export), and remembers how far the work had gone then.
struct CancellingProgress : Progress {
    // at is the count at which cancelling starts. For an import it counts lines; for an export it
    // counts records done.
    explicit CancellingProgress(qint64 at) : at(at) {}
    // Remembers the phase so advance knows which count to watch. Only the export phase's total is
    // kept, as the record count.
    void begin(ProgressPhase p, qint64 total) override {
        phase = p;
        if (p == ProgressPhase::Export)
            totalRecords = int(total);
    }
    void advance(const ProgressCount &c) override { reached(phase == ProgressPhase::Import ? c.lines : c.done); }
    void end() override { ++ends; }
    // Once true, stays true, because cancelAt is set only once.
    bool cancelled() const override { return cancelAt >= 0; }
    // The first report at or past at fixes cancelAt. Later reports do not move it, so cancelAt is
    // how far the work had gone when the cancel was first asked.
    void reached(qint64 count) {
        if (cancelAt < 0 && count >= at)
            cancelAt = count;
    }
    qint64 at;
    qint64 cancelAt = -1;
    int totalRecords = -1;
    int ends = 0;
    ProgressPhase phase = ProgressPhase::Import;
};

// Line i is "QA##0##1##问题i##答案i" in UTF-8, so after a cancel the kept records can be rebuilt by
// number.
QByteArray numberedRecords(int count) {
    QByteArray file;
    for (int i = 1; i <= count; ++i)
        file += QStringLiteral("QA##0##1##问题%1##答案%1\r\n").arg(i).toUtf8();
    return file;
}
} // namespace

// A cancelled import keeps exactly the records before the cancel, each
// whole, commits them, counts them, and leaves no batch open; wherever the
// cancel falls relative to the batches.
TEST_F(ExchangeTest, ACancelledImportKeepsWholeRecordsAndCountsWhatItKept) {
    // The cancel points are the first line, 100 lines before the first batch ends, and 300 lines
    // into the third batch.
    const int total = kImportBatchStatements * 2 + 700;
    testsupport::writeAll(path("in.txt"), numberedRecords(total));
    const qint64 cancelPoints[] = {1, kImportBatchStatements - 100, kImportBatchStatements * 2 + 300};
    for (const qint64 at : cancelPoints) {
        // Each round starts from empty tables so its counts and records are its own.
        emptyTopics(target);
        ASSERT_TRUE(target.executeSql(QStringLiteral("delete from t_qa")));
        CancellingProgress progress(at);
        const ImportResult r = importKnowledgeFile(target, path("in.txt"), &progress);
        ASSERT_GE(progress.cancelAt, at);
        EXPECT_TRUE(r.cancelled) << at;
        EXPECT_FALSE(r.complete);
        // Every line reported before the cancel was stored, and none after. The imported count
        // therefore equals the count at which the cancel was first asked.
        EXPECT_EQ(r.imported, progress.cancelAt) << at;
        EXPECT_LT(r.imported, total);
        EXPECT_EQ(r.failureCount, 0);
        EXPECT_EQ(progress.ends, 1);
        EXPECT_FALSE(target.inBatch());
        EXPECT_EQ(r.message(),
                  QStringLiteral("导入已取消：取消前已成功导入 %1 条记录，其余的没有导入").arg(r.imported));
        std::multiset<RecordRow> expected;
        // The kept records are exactly records 1 to imported, in file order, each with its own
        // answer.
        for (int i = 1; i <= r.imported; ++i)
            expected.insert({0, 1, QStringLiteral("问题%1").arg(i), QStringLiteral("答案%1").arg(i)});
        EXPECT_EQ(recordsOf(target), expected) << at;
    }
    // What is written after a cancel is the caller's own and is kept.
    ASSERT_TRUE(target.insertQuestion(QStringLiteral("之后"), QStringLiteral("写入"), 1, 0, QString()));
    const int kept = int(recordsOf(target).size());
    target.close();
    ASSERT_TRUE(target.openLocal(path("b.db")));
    EXPECT_EQ(int(recordsOf(target).size()), kept);
}

// A cancelled export leaves the file as it was: absent, or with its old
// contents, and no temporary file beside it. Without a cancel the progress
// hears the record count and reaches it.
TEST_F(ExchangeTest, ACancelledExportLeavesNoFileBehind) {
    // Seeded topics are removed, so the export holds the 700 records only.
    emptyTopics(source);
    const int total = 700;
    for (int i = 1; i <= total; ++i)
        ASSERT_TRUE(source.insertQuestion(QStringLiteral("问%1").arg(i), QStringLiteral("答%1").arg(i), 1, 0, QString()));
    const QString folder = path("out");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString fresh = folder + QStringLiteral("/fresh.txt");
    const QString old = folder + QStringLiteral("/old.txt");
    testsupport::writeAll(old, "old contents\r\n");
    // A path that did not exist and one with old contents are both cancelled after 300 records.
    for (const QString &file : {fresh, old}) {
        CancellingProgress progress(300);
        const ExportResult r = exportKnowledgeFile(source, file, QaScope::everything(), QString(), &progress);
        EXPECT_TRUE(r.cancelled);
        EXPECT_FALSE(r.complete);
        EXPECT_EQ(r.message(), QStringLiteral("导出已取消，没有写入导出文件"));
        // Export progress is told the record count, 700, at its beginning.
        EXPECT_EQ(progress.totalRecords, total);
        EXPECT_EQ(progress.ends, 1);
    }
    EXPECT_FALSE(QFile::exists(fresh));
    EXPECT_EQ(testsupport::readAll(old), QByteArray("old contents\r\n"));
    // Hidden files are listed too, so a leftover temporary file would show up beside old.txt.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("old.txt")});

    // at is one more than the number of records, so the cancel is never asked and the export runs
    // to the end.
    CancellingProgress never(total + 1);
    const ExportResult whole = exportKnowledgeFile(source, old, QaScope::everything(), QString(), &never);
    EXPECT_TRUE(whole.complete);
    EXPECT_EQ(whole.written, total);
    EXPECT_EQ(never.cancelAt, -1);
    EXPECT_EQ(fromAnsi(testsupport::readAll(old)).count(QStringLiteral("QA##")), total);
}
