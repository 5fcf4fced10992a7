// Agent probe, update check and banner fields.
#include "app/StartupChecks.h"
#include "settings/SabeliApp.h"
#include "testing/RecordingSinks.h"

#include <QList>
#include <QMap>
#include <QStringList>

#include <gtest/gtest.h>

using namespace sabeli;

namespace {

using testsupport::RecordingMessages;

TEST(UpdateCheck, ComparesVersionsAsNumbersWithoutDots) {
    struct Case { QString latest; qint64 number; bool offered; };
    const QList<Case> cases = {
        {QStringLiteral("6.3.1.0"), 6310, true},
        {QStringLiteral("6.3.0.3"), 6303, false},
        {QString(), 0, false},
        {QStringLiteral("6.2.9.9"), 6299, false},
        {QStringLiteral("6.10.0.0"), 61000, true},
        {QStringLiteral("7.0"), 70, false},  // fewer parts: a smaller number
        {QStringLiteral("6.3.0.4-beta"), 6304, true},
        {QStringLiteral("abc"), 0, false},
        {QStringLiteral("99999999999999999999999999"), 999999999999999999LL, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(versionNumber(c.latest), c.number) << c.latest.toStdString();
        EXPECT_EQ(updateAvailable(c.latest, QStringLiteral("6.3.0.3")), c.offered) << c.latest.toStdString();
    }
}

TEST(UpdateCheck, AsksOnlyWhenNewerAndStartsTheUpdaterOnOk) {
    struct Case { QString latest; bool answer; bool shown; bool quit; int started; int asked; };
    const QList<Case> cases = {
        {QStringLiteral("6.3.1.0"), true, true, true, 1, 1},
        {QStringLiteral("6.3.1.0"), false, true, false, 0, 1},
        {QStringLiteral("6.3.0.3"), true, false, false, 0, 0},
        {QString(), true, false, false, 0, 0},
    };
    // The four cases cover newer and accepted, newer and declined, the same version, and an empty
    // version. Only newer versions reach the question, and only an accepted question starts the
    // updater and reports quit.
    for (const Case &c : cases) {
        RecordingMessages box(c.answer);
        int started = 0;
        // The lambda counts updater launches, so each case can check it ran exactly once or never.
        const UpdateCheck check = runUpdateCheck(c.latest, box, [&] { ++started; });
        EXPECT_EQ(check.offered, c.shown);
        EXPECT_EQ(check.quit, c.quit);
        EXPECT_EQ(started, c.started);
        ASSERT_EQ(box.questions.size(), c.asked);
        if (c.asked) {
            EXPECT_EQ(box.questions.first(), QStringLiteral("发现新版本，现在就要升级吗?"));
        }
    }
}

// The button path does no version comparison: it always asks, with an extra warning line after
// "\r\n", and returns the answer.
TEST(UpdateCheck, ButtonPromptWarnsToCloseOtherRobots) {
    for (bool ok : {true, false}) {
        RecordingMessages box(ok);
        int started = 0;
        EXPECT_EQ(runUpdateButton(box, [&] { ++started; }), ok);
        EXPECT_EQ(started, ok ? 1 : 0);
        EXPECT_EQ(box.questions, QStringList{QStringLiteral("发现新版本，现在就要升级吗? \r\n升级前请关闭所有机器人")});
    }
}

// Each reply other than "running", the empty one included, replaces agentUrl with agentUrl2 and
// makes probeAgent return false.
TEST(AgentProbe, SwitchesTheApplicationToTheFallbackForTheRun) {
    for (const auto &[reply, kept] : QList<std::pair<QString, bool>>{
             {QStringLiteral("running"), true}, {QStringLiteral("stopped"), false}, {QString(), false}}) {
        SabeliApp app;
        app.agentUrl = QStringLiteral("http://a.test/robot");
        app.agentUrl2 = QStringLiteral("http://b.test/robot");
        QStringList asked;
        // The init-capture copies the structured binding, which a lambda cannot capture directly.
        // Only the primary address plus "/run.txt" is ever requested.
        EXPECT_EQ(probeAgent(app, [&asked, answer = reply](const QString &u) { asked << u; return answer; }), kept);
        EXPECT_EQ(asked, QStringList{QStringLiteral("http://a.test/robot/run.txt")});
        EXPECT_EQ(app.agentUrl, kept ? QStringLiteral("http://a.test/robot") : QStringLiteral("http://b.test/robot"));
    }
}

// Each field comes from the first start tag and the first end tag searched from the page's start.
// name2 has no end tag, and link2's end tag comes before its start tag, so both are empty; neither
// disturbs name3 or link3.
TEST(Banner, ReadsEachFieldBetweenItsTagsFromTheStartOfTheSource) {
    const QString page = QStringLiteral(
        "<html><name0>小贝</name0><link0>http://im.test/?uid=a&b=1</link0>"
        "<name1>QQ 123</name1><link1>tencent://x</link1>"
        "<name2>在线交流"
        "<name3></name3><link3> http://v.test </link3>"
        "</link2><link2>late</html>");
    const BannerLinks links = readBannerFields(page);
    EXPECT_EQ(links[0].caption, QStringLiteral("小贝"));
    EXPECT_EQ(links[0].address, QStringLiteral("http://im.test/?uid=a&b=1"));
    EXPECT_EQ(links[1].caption, QStringLiteral("QQ 123"));
    EXPECT_EQ(links[1].address, QStringLiteral("tencent://x"));
    EXPECT_EQ(links[2].caption, QString());  // start tag without end tag
    EXPECT_EQ(links[2].address, QString());  // end tag before start tag
    EXPECT_EQ(links[3].caption, QString());
    EXPECT_EQ(links[3].address, QStringLiteral(" http://v.test "));  // taken unchanged
}

// Matching is a case-sensitive substring test anywhere in the address, so the query string counts
// and "Banner.JSP" does not.
TEST(Banner, AnyAddressHoldingBannerJspIsTheBanner) {
    EXPECT_TRUE(isBannerAddress(QStringLiteral("http://a/robot/banner.jsp?tbid=x")));
    EXPECT_TRUE(isBannerAddress(QStringLiteral("http://a/other?page=banner.jsp")));
    EXPECT_FALSE(isBannerAddress(QStringLiteral("http://a/robot/Banner.JSP")));
}

} // namespace
