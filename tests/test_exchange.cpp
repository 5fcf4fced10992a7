// Import and export of topics and records as code page 936 text, and the
// chat client's saved conversations as a source of self-learned records.
#include "IndexFixture.h"  // PrintTo for QString
#include "TestSupport.h"

#include "base/CodePage.h"
#include "kb/Exchange.h"
#include "kb/KnowledgeBase.h"

#include <QFile>

#include <gtest/gtest.h>

#include <set>
#include <tuple>

using namespace sabeli;
using testsupport::TempHome;

namespace {

class ExchangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(source.openLocal(home.file(QStringLiteral("a.db"))));
        ASSERT_TRUE(target.openLocal(home.file(QStringLiteral("b.db"))));
    }
    QString path(const char *name) const { return home.file(QString::fromUtf8(name)); }
    void writeAnsi(const QString &file, const QString &text) {
        testsupport::writeAll(file, toAnsi(text));
    }
    void emptyTopics(KnowledgeBase &kb) { ASSERT_TRUE(kb.ExecuteSql(QStringLiteral("delete from t_topic"))); }

    using TopicRow = std::tuple<int, QString, QString, int>;
    using RecordRow = std::tuple<int, int, QString, QString>;
    static std::set<TopicRow> topicsOf(KnowledgeBase &kb) {
        std::set<TopicRow> out;
        for (const Row &r : kb.selectTopicsOrdered())
            out.insert({r.integer(u"id"), r.text(u"name"), r.optionalText(u"keyword").value_or(QString()),
                        r.integer(u"parent")});
        return out;
    }
    static std::multiset<RecordRow> recordsOf(KnowledgeBase &kb) {
        std::multiset<RecordRow> out;
        for (const Row &r : kb.selectForExport(QString(), QaScope::everything()))
            out.insert({r.integer(u"ku"), r.integer(u"parent"), r.text(u"question"), r.text(u"answer")});
        return out;
    }

    TempHome home;
    KnowledgeBase source;
    KnowledgeBase target;
};

} // namespace

TEST(ExchangeFormat, LinesEscapeLineBreaks) {
    EXPECT_EQ(topicLine(6, QStringLiteral("批发"), QStringLiteral("批发 团购"), 1),
              QStringLiteral("TOPIC##6##批发##批发 团购##1"));
    EXPECT_EQ(recordLine(0, 99999, QStringLiteral("q||k1||k2"), QStringLiteral("l1\r\nl2\nl3")),
              QStringLiteral("QA##0##99999##q||k1||k2##l1\\r\\nl2\\r\\nl3"));
    EXPECT_EQ(unescapeLineBreaks(QStringLiteral("a\\r\\nb\\nc")), QStringLiteral("a\r\nb\\nc"));
}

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
        QString text = QStringLiteral("unchanged");
        EXPECT_EQ(chatMessageText(QString::fromUtf8(c.line), text), c.message) << c.line;
        if (c.message)
            EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.line;
    }
}

TEST_F(ExchangeTest, ExportThenImportIntoAnEmptyBaseRestoresTopicsAndRecords) {
    ASSERT_TRUE(source.updateTopic(2, QStringLiteral("售前相关"), QStringLiteral("优惠 便宜"), 0));
    ASSERT_TRUE(source.insertTopicWithId(6, QStringLiteral("批发"), QStringLiteral("批发,团购"), 1));
    ASSERT_TRUE(source.ExecuteSql(QStringLiteral("insert into t_topic(id, name, keyword, parent) values(7, ?, NULL, 1)"),
                                  {QStringLiteral("没有关键字")}));
    ASSERT_TRUE(source.insertQuestion(QStringLiteral("包邮吗||包邮||免邮"), QStringLiteral("满59包邮\r\n偏远地区除外"), 5, 0,
                                      QStringLiteral("{\\rtf1 /!b0}")));
    ASSERT_TRUE(source.insertQuestion(QStringLiteral("能批发吗"), QStringLiteral("可以, 100% 的 'quotes' \"too\""), 6, 1, {}));
    ASSERT_TRUE(source.insertSelfLearned(QStringLiteral("到了吗"), QStringLiteral("一般三天\n到")));
    ASSERT_TRUE(source.insertQuestion(QStringLiteral("无主题"), QStringLiteral("topic 0"), 0, 0, {}));

    const ExportResult exported = exportKnowledgeFile(source, path("export.txt"), QaScope::everything(), QString());
    EXPECT_TRUE(exported.complete) << exported.error.toStdString();
    EXPECT_EQ(exported.written, 4);
    EXPECT_EQ(exported.message(), QStringLiteral("一共导出了 4 条记录"));

    // GBK, one line per row ended by CR LF, topics first.
    const QByteArray bytes = testsupport::readAll(path("export.txt"));
    const QString text = fromAnsi(bytes);
    EXPECT_EQ(toAnsi(text), bytes);
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 7 + 4 + 1);
    EXPECT_EQ(lines.last(), QString());
    for (int i = 0; i < 7; ++i)
        EXPECT_TRUE(lines[i].startsWith(QStringLiteral("TOPIC##"))) << lines[i].toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("TOPIC##7##没有关键字####1")));
    EXPECT_TRUE(lines.contains(QStringLiteral("QA##0##5##包邮吗||包邮||免邮##满59包邮\\r\\n偏远地区除外")));
    EXPECT_FALSE(text.contains(QStringLiteral("rtf")));

    emptyTopics(target);
    const ImportResult imported = importKnowledgeFile(target, path("export.txt"));
    EXPECT_EQ(imported.message(), QStringLiteral("一共 11 条记录, 成功导入 11 条记录"));
    EXPECT_EQ(topicsOf(target), topicsOf(source));
    std::multiset<RecordRow> expected = recordsOf(source);
    expected.erase(expected.find({1, 99999, QStringLiteral("到了吗"), QStringLiteral("一般三天\n到")}));
    expected.insert({1, 99999, QStringLiteral("到了吗"), QStringLiteral("一般三天\r\n到")});
    EXPECT_EQ(recordsOf(target), expected);
    // Rich text does not travel.
    for (const Row &r : target.selectForExport(QString(), QaScope::everything()))
        EXPECT_TRUE(r.optionalText(u"rtf").value_or(QString()).isEmpty());

    // Again: the topics exist, so only the records are stored (twice now).
    const ImportResult again = importKnowledgeFile(target, path("export.txt"));
    EXPECT_EQ(again.examined, 11);
    EXPECT_EQ(again.imported, 4);
    EXPECT_EQ(again.message(), QStringLiteral("一共 11 条记录, 成功导入 4 条记录"));
    EXPECT_EQ(recordsOf(target).size(), 8u);
    EXPECT_EQ(topicsOf(target), topicsOf(source));
}

TEST_F(ExchangeTest, ExportScopesAndKeyword) {
    ASSERT_TRUE(source.insertTopicWithId(6, QStringLiteral("批发"), QStringLiteral("批发"), 1));
    ASSERT_TRUE(source.insertQuestion(QStringLiteral("包邮吗"), QStringLiteral("满59包邮"), 5, 0, {}));
    ASSERT_TRUE(source.insertQuestion(QStringLiteral("顺丰"), QStringLiteral("补差价"), 5, 0, {}));
    ASSERT_TRUE(source.insertQuestion(QStringLiteral("批发价"), QStringLiteral("满两斤八五折"), 6, 1, {}));
    ASSERT_TRUE(source.insertSelfLearned(QStringLiteral("包邮不"), QStringLiteral("包")));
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
        const ExportResult r = exportKnowledgeFile(source, path("out.txt"), c.scope, QString::fromUtf8(c.keyword));
        EXPECT_TRUE(r.complete);
        EXPECT_EQ(r.written, c.records) << c.keyword << int(c.scope.kind) << c.scope.value;
        const QString text = fromAnsi(testsupport::readAll(path("out.txt")));
        EXPECT_EQ(text.count(QStringLiteral("TOPIC##")), c.topics) << int(c.scope.kind) << c.scope.value;
        EXPECT_EQ(text.count(QStringLiteral("QA##")), c.records);
    }
}

TEST_F(ExchangeTest, ExportLeavesOutAndCountsWhatCodePage936CannotHold) {
    ASSERT_TRUE(source.ExecuteSql(QStringLiteral("delete from t_topic")));
    ASSERT_TRUE(source.insertQuestion(QStringLiteral("a1"), QStringLiteral("fine"), 1, 0, {}));
    ASSERT_TRUE(source.insertQuestion(QStringLiteral("a2\U0001F375"), QStringLiteral("emoji \U0001F600\U0001F44D ok"), 1, 0, {}));
    ASSERT_TRUE(source.insertQuestion(QStringLiteral("a3"), QStringLiteral("还在"), 1, 0, {}));
    const ExportResult r = exportKnowledgeFile(source, path("out.txt"), QaScope::everything(), QString());
    EXPECT_TRUE(r.complete) << r.error.toStdString();
    EXPECT_EQ(r.written, 3);
    EXPECT_EQ(r.dropped, 3);  // three emoji, each one character of two UTF-16 units
    EXPECT_EQ(r.message(), QStringLiteral("一共导出了 3 条记录"));
    EXPECT_TRUE(r.droppedNote().contains(QStringLiteral("3")));
    EXPECT_EQ(testsupport::readAll(path("out.txt")),
              QByteArray("QA##0##1##a1##fine\r\nQA##0##1##a2##emoji  ok\r\nQA##0##1##a3##") + toAnsi(QStringLiteral("还在")) +
                  QByteArray("\r\n"));

    const ExportResult clean = exportKnowledgeFile(source, path("clean.txt"), QaScope::everything(),
                                                   QStringLiteral("fine"));
    EXPECT_EQ(clean.dropped, 0);
    EXPECT_TRUE(clean.droppedNote().isEmpty());
}

TEST_F(ExchangeTest, ExportToAFolderThatDoesNotExistWritesNothing) {
    const ExportResult r = exportKnowledgeFile(source, path("missing/out.txt"), QaScope::everything(), QString());
    EXPECT_FALSE(r.complete);
    EXPECT_EQ(r.message(), QStringLiteral("一共导出了 0 条记录"));
}

TEST_F(ExchangeTest, ImportOfAMissingFileNamesIt) {
    const ImportResult r = importKnowledgeFile(target, path("nope.txt"));
    EXPECT_FALSE(r.opened);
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
    EXPECT_EQ(r.message(), QStringLiteral("一共 5 条记录, 成功导入 3 条记录"));
    EXPECT_EQ(recordsOf(target),
              (std::multiset<RecordRow>{{0, 8, QStringLiteral("问题"), QStringLiteral("答案##还是答案")},
                                        {0, 8, QStringLiteral("带回车的"), QStringLiteral("第一行\r\n第二行")}}));
}

// An answer that no chat message could carry is refused where answers come
// in, with a message that says so; the limit itself is stored.
TEST_F(ExchangeTest, AnswersAboveTheLimitAreRefusedWithAMessage) {
    const QString longest = QString(kMaxAnswerChars, QChar(0x7b54));
    const QString tooLong = longest + QStringLiteral("长");
    writeAnsi(path("in.txt"), QStringLiteral("QA##0##1##刚好##") + longest + QStringLiteral("\r\n") +
                                  QStringLiteral("QA##0##1##太长##") + tooLong + QStringLiteral("\r\n"));
    ImportResult r = importKnowledgeFile(target, path("in.txt"));
    EXPECT_EQ(r.message(), QStringLiteral("一共 2 条记录, 成功导入 1 条记录，其中 1 条的答案太长（最多 10000 个字），没有导入"));
    EXPECT_EQ(recordsOf(target), (std::multiset<RecordRow>{{0, 1, QStringLiteral("刚好"), longest}}));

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
    EXPECT_TRUE(answerSizeProblem(longest, QString(kMaxRichAnswerChars, QLatin1Char('x'))).isEmpty());
}

TEST_F(ExchangeTest, ChatRecordBecomesSelfLearnedRecords) {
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
    EXPECT_EQ(r.message(), QStringLiteral("一共 3 条记录, 成功导入 3 条记录"));
    EXPECT_EQ(recordsOf(target),
              (std::multiset<RecordRow>{{1, 99999, QStringLiteral("有龙井吗"), QStringLiteral("有的，明前特级")},
                                        {1, 99999, QStringLiteral("包邮吗"), QStringLiteral("满59包邮")},
                                        {1, 99999, QStringLiteral("发票呢"), QStringLiteral("可以开")}}));
}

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
        emptyTopics(kb);
        writeAnsi(h.file(QStringLiteral("legacy.txt")), c.file);
        const ImportResult r = importKnowledgeFile(kb, h.file(QStringLiteral("legacy.txt")));
        EXPECT_EQ(r.imported, int(c.records.size()));
        EXPECT_EQ(r.examined, int(c.file.count(QStringLiteral("\r\n"))));
        EXPECT_EQ(int(topicsOf(kb).size()), c.topics);
        EXPECT_EQ(recordsOf(kb), c.records);
    }
}
