// sabeli-admin import, export, ask and simulate, and init --sample, run as
// the seller would run them on a home folder.
#include "TestSupport.h"

#include "base/CodePage.h"

#include <gtest/gtest.h>

using testsupport::runProgram;

namespace {

struct AdminAnswer : ::testing::Test {
    testsupport::TempHome home;
    testsupport::RunResult admin(QStringList args, const QByteArray &input = QByteArray()) {
        args.prepend(QStringLiteral("--home=") + home.path());
        return runProgram("sabeli-admin", args, input);
    }
};

} // namespace

TEST_F(AdminAnswer, SampleLoadsOnceAndTravelsThroughExportAndImport) {
    auto r = admin({"init", "--sample"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Seven topics (five exist already) and 157 records.
    EXPECT_TRUE(r.out.contains(QStringLiteral("sample: 一共 164 条记录, 成功导入 159 条记录; topic keywords 5, "
                                              "rich answers 5")))
        << r.out.toStdString();
    r = admin({"init", "--sample"});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.contains(QStringLiteral("sample not loaded"))) << r.out.toStdString();

    struct Case {
        QStringList options;
        int records;
        int topics;
    } cases[] = {
        {{}, 157, 7},
        {{"--scope=all"}, 157, 7},
        {{"--scope=auto"}, 142, 5},
        {{"--scope=manual"}, 15, 2},
        {{"--scope=5"}, 25, 1},
        {{"--scope=99999"}, 0, 0},
        {{"--keyword=龙井"}, 14, 7},
    };
    for (const Case &c : cases) {
        const QString file = home.file(QStringLiteral("out.txt"));
        r = admin(QStringList{"export", file} + c.options);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, QStringLiteral("一共导出了 %1 条记录\n").arg(c.records)) << c.options.join(' ').toStdString();
        const QString text = sabeli::fromAnsi(testsupport::readAll(file));
        EXPECT_EQ(text.count(QStringLiteral("\r\nQA##")) + (text.startsWith(QStringLiteral("QA##")) ? 1 : 0), c.records);
        EXPECT_EQ(text.count(QStringLiteral("TOPIC##")), c.topics);
    }

    // Into another home: the five seeded topics exist there, the two others and the records come in.
    r = admin({"export", home.file(QStringLiteral("all.txt"))});
    ASSERT_EQ(r.exitCode, 0);
    testsupport::TempHome other;
    const QString otherHome = QStringLiteral("--home=") + other.path();
    ASSERT_EQ(runProgram("sabeli-admin", {otherHome, "init"}).exitCode, 0);
    r = runProgram("sabeli-admin", {otherHome, "import", home.file(QStringLiteral("all.txt"))});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("一共 164 条记录, 成功导入 159 条记录\n"));
    r = runProgram("sabeli-admin", {otherHome, "export", other.file(QStringLiteral("back.txt"))});
    EXPECT_EQ(r.out, QStringLiteral("一共导出了 157 条记录\n"));
}

TEST_F(AdminAnswer, BadArgumentsAndMissingFiles) {
    ASSERT_EQ(admin({"init"}).exitCode, 0);
    struct Case {
        QStringList args;
        int exitCode;
    } cases[] = {
        {{"export"}, 2},
        {{"export", "x.txt", "--scope=topic"}, 2},
        {{"export", "x.txt", "--colour=red"}, 2},
        {{"import"}, 2},
        {{"ask"}, 2},
        {{"simulate", "extra"}, 2},
        {{"import", "/nonexistent/file.txt"}, 1},
        {{"export", "/nonexistent/dir/file.txt"}, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(admin(c.args).exitCode, c.exitCode) << c.args.join(' ').toStdString();
    const auto r = admin({"import", "/nonexistent/file.txt"});
    EXPECT_TRUE(r.out.contains(QStringLiteral("/nonexistent/file.txt"))) << r.out.toStdString();
}

TEST_F(AdminAnswer, WithoutAnIndexAskAndSimulateFindNothing) {
    ASSERT_EQ(admin({"init"}).exitCode, 0);
    auto r = admin({"ask", "包邮吗"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, QStringLiteral("reply: \nplain: \n"));
    r = admin({"simulate"}, QStringLiteral("\n").toUtf8());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, QStringLiteral("您说：\n ()\n\n机器人：\n没找到答案\n\n"));
}

TEST_F(AdminAnswer, TheSampleAnswersBuyers) {
    auto r = admin({"init", "--sample"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_TRUE(r.out.contains(QStringLiteral("index rebuilt"))) << r.out.toStdString();
    const QString shipping = QStringLiteral("全店满59元包邮（新疆、西藏、青海、内蒙古、宁夏、甘肃除外），不满59元邮费8元。");
    const QString offers = QStringLiteral("本月店铺活动：\\r\\n满199减20，满399减50；");
    struct Case {
        QStringList args;
        QString replyStart;  // empty: no answer
        QString plainStart;
    } cases[] = {
        {{"包邮吗"}, shipping, shipping},
        {{"no"}, {}, {}},
        {{"NO"}, {}, {}},
        {{"有优惠吗"}, offers, offers},
        {{"--fontcolor", "有优惠吗"}, QStringLiteral("{\\rtf1"), offers},
        {{"--fontcolor", "包邮吗"}, QStringLiteral("{\\rtf1"), shipping},
        {{"公司团购怎么算"}, {}, {}},     // manual knowledge base only
    };
    for (const Case &c : cases) {
        r = admin(QStringList{"ask"} + c.args);
        EXPECT_EQ(r.exitCode, 0);
        const QStringList lines = r.out.split('\n');
        ASSERT_GE(lines.size(), 2) << r.out.toStdString();
        const QString reply = lines[0].mid(7), plain = lines[1].mid(7);
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("reply: ")));
        EXPECT_TRUE(lines[1].startsWith(QStringLiteral("plain: ")));
        if (c.replyStart.isEmpty()) {
            EXPECT_EQ(reply, QString()) << c.args.join(' ').toStdString();
            EXPECT_EQ(plain, QString());
        } else {
            EXPECT_TRUE(reply.startsWith(c.replyStart)) << c.args.join(' ').toStdString() << " -> " << reply.toStdString();
            EXPECT_TRUE(plain.startsWith(c.plainStart)) << plain.toStdString();
        }
    }
    // Outside auto-send mode the simulation also shows the manual knowledge base.
    r = admin({"simulate"}, QStringLiteral("公司团购怎么算\n").toUtf8());
    EXPECT_TRUE(r.out.contains(QStringLiteral("机器人：\n企业团购满5000元8.5折"))) << r.out.toStdString();
    r = admin({"simulate", "--auto"}, QStringLiteral("公司团购怎么算\n").toUtf8());
    EXPECT_FALSE(r.out.contains(QStringLiteral("企业团购"))) << r.out.toStdString();
}
