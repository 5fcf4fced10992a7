#include "app/MainWindowStartup.h"
#include "app/MainWindowText.h"
#include "app/SabeliApp.h"
#include "app/SupportLinks.h"
#include "panel/AccountEntry.h"
#include "platform/CodePage.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace sabeli;
using testsupport::TempHome;

TEST(MainWindowText, TitleAndTrayTip) {
    EXPECT_EQ(mainWindowTitle("6.3.0.3", QStringLiteral("旗舰版")),
              QStringLiteral("霁朗智能客服机器人 - 6.3.0.3 [旗舰版]"));
    EXPECT_EQ(mainWindowTitle("6.3.0.3", QString()), QStringLiteral("霁朗智能客服机器人 - 6.3.0.3 []"));
    const QString title = mainWindowTitle("6.3.0.3", QString(100, QLatin1Char('L')));
    const QString tip = trayTip(title, QString(60, QLatin1Char('s')));
    EXPECT_EQ(tip.size(), 127);
    EXPECT_TRUE(tip.startsWith(title + QLatin1Char(' ')));
    EXPECT_EQ(trayTip(QStringLiteral("T"), QStringLiteral("shop")), QStringLiteral("T shop"));
}

TEST(MainWindowText, EventLinesCarryTheTimeOnlyWhenAsked) {
    const QDateTime at(QDate(2026, 3, 7), QTime(9, 5, 42));
    EXPECT_EQ(eventLine(QStringLiteral("买家 说道：你好"), true, at), QStringLiteral("09:05--买家 说道：你好"));
    EXPECT_EQ(eventLine(QStringLiteral("回复方式=顺序回复"), false, at), QStringLiteral("回复方式=顺序回复"));
    EXPECT_EQ(eventLine(QStringLiteral("x"), true, QDateTime(QDate(2026, 3, 7), QTime(23, 59))),
              QStringLiteral("23:59--x"));
}

TEST(MainWindowText, StartupEventsListTheRepliesFirstToLastFromTheTop) {
    DeploymentValues deploy;
    deploy.help = QStringLiteral("帮助");
    deploy.replies = {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")};
    EXPECT_EQ(startupEventTexts(deploy),
              QStringList({"帮助信息=帮助", "回复方式=顺序回复", "默认回复=三", "默认回复=二", "默认回复=一"}));
    deploy.randomReplies = true;
    deploy.replies.clear();
    EXPECT_EQ(startupEventTexts(deploy), QStringList({"帮助信息=帮助", "回复方式=随机回复"}));
}

TEST(MainWindowText, LearnFromEventLine) {
    struct Case {
        bool selected;
        const char *line;
        bool open;
        const char *buyer;
        const char *question;
    };
    const Case cases[] = {
        {false, "", true, "", ""},
        {true, "10:01--小王 说道：多少钱", true, "小王", "多少钱"},
        {true, "10:01--店:kf1 对 小王 说道：十元", true, "小王", ""},
        {true, "10:01--回复方式=顺序回复", false, "", ""},
        // " 对" inside the buyer's own message comes after "说道".
        {true, "10:01--小李 说道：你 对 吗", true, "小李", "你 对 吗"},
        // A line too short for its time prefix names no buyer.
        {true, "a说道：x", true, "", "x"},
        {true, "10:01--小王 说道：", true, "小王", ""},
    };
    for (const Case &c : cases) {
        const LearnRequest r = LearnFromEventLine(c.selected, QString::fromUtf8(c.line));
        EXPECT_EQ(r.open, c.open) << c.line;
        EXPECT_EQ(r.buyer, QString::fromUtf8(c.buyer)) << c.line;
        EXPECT_EQ(r.question, QString::fromUtf8(c.question)) << c.line;
    }
}

TEST(SupportLinks, OnlyAddressesThatOpenNothingOnThisMachine) {
    struct Case {
        const char *address;
        bool openable;
    };
    const Case cases[] = {
        {"http://www.example.com/x", true},   {"https://example.com", true},
        {"tencent://message/?uin=12345", true}, {"aliim:sendmsg?touid=shop", true},
        {"file:///etc/passwd", false},         {"/usr/bin/xterm", false},
        {"C:\\Windows\\calc.exe", false},      {"", false},
        {"relative/page.html", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isOpenableAddress(QString::fromLatin1(c.address)), c.openable) << c.address;
}

TEST(AccountEntry, RefusesShortAccountsAndCutsSubAccounts) {
    struct Case {
        const char *typed;
        bool valid;
        const char *account;
    };
    const Case cases[] = {
        {"a", false, ""},         {"", false, ""},           {"ab", true, "ab"},
        {"shop:kf1", true, "shop"}, {"小店", true, "小店"},   {"小店:客服1:x", true, "小店"},
        {":kf1", false, ""},      {"a:kf1", false, "a"},     {"  shop  ", true, "shop"},
        {" a ", false, ""},
    };
    for (const Case &c : cases) {
        const AccountEntry e = checkAccountEntry(QString::fromUtf8(c.typed));
        EXPECT_EQ(e.valid, c.valid) << c.typed;
        if (c.valid)
            EXPECT_EQ(e.account, QString::fromUtf8(c.account)) << c.typed;
    }
}

TEST(AccountEntry, AcceptedAccountIsSavedAndRefusedOneChangesNothing) {
    TempHome home;
    home.mkdir(QStringLiteral("config"));
    CSabeliApp app;
    app.start(home.path(), {});
    EXPECT_FALSE(acceptShopAccount(app, QStringLiteral("a")));
    EXPECT_TRUE(app.shop.isEmpty());
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("config/sys.ini"))));
    EXPECT_TRUE(acceptShopAccount(app, QStringLiteral("小店:kf1")));
    EXPECT_EQ(app.shop, QStringLiteral("小店"));
    EXPECT_EQ(app.settings().read("setup", "tbid"), QStringLiteral("小店"));
}

namespace {

// Records the window's steps in order.
struct RecordingHost : MainWindowHost {
    QStringList steps;
    CSabeliApp *app = nullptr;
    QString accountToEnter;
    bool acceptUpdate = false;

    void runAccountDialog() override {
        steps << "account";
        if (!accountToEnter.isEmpty())
            app->shop = accountToEnter;
    }
    void probeAgent() override { steps << "probe"; }
    bool runUpdateCheck() override {
        steps << QStringLiteral("update accounts=%1").arg(app->accounts.size());
        return !acceptUpdate;
    }
    void createAnswerPanel() override { steps << "panel"; }
    void openKnowledgeBase() override { steps << "kb"; }
    void addEvent(const QString &text, bool withTime) override {
        steps << QStringLiteral("event%1 %2").arg(withTime ? "+time" : "").arg(text);
    }
    void startMonitorTimer() override { steps << "timer"; }
    void loadBanner(const QString &address) override { steps << "banner " + address; }
    void openConversationLog() override { steps << "log"; }
    void showTitle(const QString &title) override { steps << "title " + title; }
    void addTrayIcon(const QString &tip) override { steps << "tray " + tip; }
    void buildSettingsGrid() override { steps << "grid"; }
};

} // namespace

TEST(MainWindowStartup, StepsRunInTheirFixedOrder) {
    TempHome home;
    home.mkdir(QStringLiteral("config"));
    testsupport::writeAll(home.file(QStringLiteral("config/sys.ini")),
                          toAnsi(QStringLiteral("[agent]\r\nagenturl=http://agent/robot\r\n[deploy]\r\n"
                                                "help=帮助\r\nreplies=甲||乙\r\nsubaccounts=kf1\r\ntitlelabel=演示\r\n")));
    CSabeliApp app;
    app.start(home.path(), {});
    RecordingHost host;
    host.app = &app;
    host.accountToEnter = QStringLiteral("小店");
    ASSERT_TRUE(runMainWindowStartup(app, host));
    const QString title = QStringLiteral("霁朗智能客服机器人 - 6.3.0.3 [演示]");
    EXPECT_EQ(host.steps, QStringList({
                              "account",
                              "probe",
                              "update accounts=2",  // the list is built with the entered account
                              "panel",
                              "kb",
                              "event 帮助信息=帮助",
                              "event 回复方式=顺序回复",
                              "event 默认回复=乙",
                              "event 默认回复=甲",
                              "timer",
                              "banner http://agent/robot/banner.jsp?tbid=小店",
                              "log",
                              "title " + title,
                              "tray " + title + " 小店",
                              "grid",
                          }));
    EXPECT_EQ(app.settings().read("setup", "title"), title);
    EXPECT_EQ(app.accounts.items().first().name, QStringLiteral("小店:kf1"));
}

TEST(MainWindowStartup, KnownShopSkipsTheDialogAndAnAcceptedUpdateStopsEverything) {
    TempHome home;
    home.mkdir(QStringLiteral("config"));
    CSabeliApp app;
    app.start(home.path(), {QStringLiteral("tbid=shop")});
    RecordingHost host;
    host.app = &app;
    host.acceptUpdate = true;
    EXPECT_FALSE(runMainWindowStartup(app, host));
    EXPECT_EQ(host.steps, QStringList({"probe", "update accounts=1"}));
    EXPECT_EQ(app.settings().read("setup", "title"), QString());
}
