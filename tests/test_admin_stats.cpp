// sabeli-admin unanswered, usage and confusable: what the robot counted,
// printed for scripts by the real program over a knowledge base file.
#include "TestSupport.h"

#include "answer/IndexLayout.h"
#include "answer/RankedAnswerEngine.h"
#include "kb/KnowledgeBase.h"
#include "kb/KbStatistics.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace sabeli;
using testsupport::runProgram;

namespace {

// Seconds since the epoch as the commands print them.
QString at(qint64 seconds) {
    // Formats in local time; the program's output is expected to match this same local rendering
    // of the timestamps.
    return QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Fixture: init makes the home, then the knowledge base file is opened directly and four records
// are inserted. Their ids are kept for building expected output lines.
struct AdminStats : ::testing::Test {
    testsupport::TempHome home;
    KnowledgeBase kb;
    int parcel = 0, invoice = 0, returns = 0, manual = 0;

    void SetUp() override {
        ASSERT_EQ(admin({"init"}).exitCode, 0);
        ASSERT_TRUE(kb.openLocal(localDatabasePath(home.path())));
        // The usage and confusable listings show only "包邮吗" for this question, and all answers
        // appear without their trailing space.
        parcel = insert(QStringLiteral("包邮吗||运费"), QStringLiteral("满59元包邮 "), 5);
        invoice = insert(QStringLiteral("能开发票吗"), QStringLiteral("可以开\t电子发票\r\n请留言 "), 2);
        returns = insert(QStringLiteral("怎样退换"), QStringLiteral("订单页申请退货 "), 3);
        manual = insert(QStringLiteral("最低价多少"), QStringLiteral("已经是最低价了 "), 99999);
    }
    int insert(const QString &q, const QString &a, int parent) {
        // The fourth argument is 1 only for the record inserted with parent 99999.
        EXPECT_TRUE(kb.insertQuestion(q, a, parent, parent == 99999 ? 1 : 0, QString()));
        // The id just inserted, which the commands print as each line's record column.
        return int(kb.lastInsertId());
    }
    testsupport::RunResult admin(QStringList args) {
        args.prepend(QStringLiteral("--home=") + home.path());
        return runProgram("sabeli-admin", args);
    }
    QStringList lines(const QStringList &args) {
        const auto r = admin(args);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

TEST_F(AdminStats, UnansweredQuestionsAreGroupedAndSorted) {
    KbStatistics stats(kb);
    // Newest last here; "包邮吗呀" groups under the more asked "包邮吗啊".
    ASSERT_TRUE(stats.countUnanswered("包邮吗啊", "包邮吗啊", parcel, 1000));
    ASSERT_TRUE(stats.countUnanswered("包邮吗啊", "包邮吗啊？", parcel, 1100));
    ASSERT_TRUE(stats.countUnanswered("周末发货吗", "周末\t发货吗", 0, 1200));
    ASSERT_TRUE(stats.countUnanswered("包邮吗呀", "包邮吗呀", 0, 1300));

    // Columns: count, first time, last time, record id, then the asked texts. The two asked texts
    // appear in one line, with "包邮吗啊？" first.
    const QString grouped = QStringLiteral("3\t%1\t%2\t%3\t包邮吗啊？\t包邮吗呀").arg(at(1000), at(1300)).arg(parcel);
    // An unmatched question shows "-" for the id. Its tab is printed as the two characters "\t",
    // and the line ends with an empty field.
    const QString weekend = QStringLiteral("1\t%1\t%1\t-\t周末\\t发货吗\t").arg(at(1200));
    EXPECT_EQ(lines({"unanswered"}), (QStringList{grouped, weekend}));
    EXPECT_EQ(lines({"unanswered", "--sort=count"}), (QStringList{grouped, weekend}));
    // A second weekend question at 1400 raises that count to 2 and makes it the latest.
    // --sort=last then puts it first.
    ASSERT_TRUE(stats.countUnanswered("周末发货吗", "周末\t发货吗", 0, 1400));
    EXPECT_EQ(lines({"unanswered", "--sort=last"}).first(),
              QStringLiteral("2\t%1\t%2\t-\t周末\\t发货吗\t").arg(at(1200), at(1400)));
    // --limit=1 keeps only the first line of the count order.
    EXPECT_EQ(lines({"unanswered", "--sort=count", "--limit=1"}), QStringList{grouped});
}

TEST_F(AdminStats, UsageListsEveryRecordAndThoseNeverUsed) {
    KbStatistics stats(kb);
    ASSERT_TRUE(stats.countAutomaticSend(parcel, 2000));
    ASSERT_TRUE(stats.countAutomaticSend(parcel, 2100));
    ASSERT_TRUE(stats.countPanelChoice(invoice, 2500));
    ASSERT_TRUE(stats.countPanelChoice(invoice, 2200));

    // Columns: id, automatic sends, panel choices, last use, question, answer. Control characters
    // in the answer are printed as escapes.
    const QString p = QStringLiteral("%1\t2\t0\t%2\t包邮吗\t满59元包邮").arg(parcel).arg(at(2100));
    // The panel choices were counted at 2500 and then 2200, yet 2500 is shown, so the last-use
    // column holds the latest time rather than the latest recorded.
    const QString i = QStringLiteral("%1\t0\t2\t%2\t能开发票吗\t可以开\\t电子发票\\r\\n请留言").arg(invoice).arg(at(2500));
    const QString r = QStringLiteral("%1\t0\t0\t-\t怎样退换\t订单页申请退货").arg(returns);
    const QString m = QStringLiteral("%1\t0\t0\t-\t最低价多少\t已经是最低价了").arg(manual);
    EXPECT_EQ(lines({"usage"}), (QStringList{p, i, r, m}));
    EXPECT_EQ(lines({"usage", "--never"}), (QStringList{r, m}));
    // By last use, invoice (2500) comes before parcel (2100). The limit of 2 then cuts off the two
    // unused records.
    EXPECT_EQ(lines({"usage", "--sort=last", "--limit=2"}), (QStringList{i, p}));
    // A tie in the count keeps the order by id.
    EXPECT_EQ(lines({"usage", "--sort=count"}), (QStringList{p, i, r, m}));
    // A deleted record's count is not listed.
    ASSERT_TRUE(kb.deleteQuestion(parcel));
    EXPECT_EQ(lines({"usage"}), (QStringList{i, r, m}));
}

TEST_F(AdminStats, ConfusablePairsShowBothAnswers) {
    // With no calibration saved yet, confusable prints nothing and still exits 0.
    EXPECT_TRUE(lines({"confusable"}).isEmpty());
    SavedCalibration saved;
    saved.sequence = 0;
    // Each triple is two record ids and a count. 12345 matches none of the four inserted records.
    saved.calibration.confusable = {{parcel, returns, 4}, {invoice, 12345, 3}, {invoice, returns, 2}};
    ASSERT_TRUE(writeSavedCalibration(indexFolderOf(home.path()), saved));
    // The pair with a record deleted since is left out.
    EXPECT_EQ(lines({"confusable"}),
              (QStringList{QStringLiteral("4\t%1\t包邮吗\t满59元包邮\t%2\t怎样退换\t订单页申请退货").arg(parcel).arg(returns),
                           QStringLiteral("2\t%1\t能开发票吗\t可以开\\t电子发票\\r\\n请留言\t%2\t怎样退换\t订单页申请退货")
                               .arg(invoice)
                               .arg(returns)}));
    EXPECT_EQ(lines({"confusable", "--limit=1"}).size(), 1);
}

TEST_F(AdminStats, BadOptionsAreRefused) {
    // Each of these gives exit 2 with a message on stderr: an unknown sort, a zero or non-numeric
    // limit, --never where it does not apply, or a stray argument.
    for (const QStringList &args : {QStringList{"unanswered", "--sort=often"}, QStringList{"usage", "--limit=0"},
                                    QStringList{"usage", "--limit=x"}, QStringList{"confusable", "--never"},
                                    QStringList{"unanswered", "extra"}}) {
        const auto r = admin(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_FALSE(r.err.isEmpty());
    }
}

} // namespace
