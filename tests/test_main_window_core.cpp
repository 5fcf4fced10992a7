/*
 * Checks the window's text helpers, the test for addresses that may be opened, the parsing and
 * saving of a typed shop account, and the startup sequence. runMainWindowStartup drives a
 * MainWindowHost through its steps; RecordingHost appends a label per step, so a test compares the
 * exact order, and a false session result stops the sequence before any later step.
 */
#include "TestSupport.h"
#include "app/MainWindowStartup.h"
#include "app/MainWindowText.h"
#include "app/SupportLinks.h"
#include "base/CodePage.h"
#include "settings/AccountEntry.h"
#include "settings/SabeliApp.h"

#include <gtest/gtest.h>

using namespace sabeli;
using testsupport::TempHome;

TEST(MainWindowText, TitleAndTrayTip) {
    EXPECT_EQ(mainWindowTitle("6.3.0.3", QStringLiteral("旗舰版")),
              QStringLiteral("霁朗智能客服机器人 - 6.3.0.3 [旗舰版]"));
    // An empty edition still gives its brackets.
    EXPECT_EQ(mainWindowTitle("6.3.0.3", QString()), QStringLiteral("霁朗智能客服机器人 - 6.3.0.3 []"));
    // The title is 21 + 100 + 1 = 122 characters; title, blank and 60 s's would be 183, so the tip
    // is cut to 127, keeping the title and blank whole and 4 of the s's.
    const QString title = mainWindowTitle("6.3.0.3", QString(100, QLatin1Char('L')));
    const QString tip = trayTip(title, QString(60, QLatin1Char('s')));
    EXPECT_EQ(tip.size(), 127);
    EXPECT_TRUE(tip.startsWith(title + QLatin1Char(' ')));
    EXPECT_EQ(trayTip(QStringLiteral("T"), QStringLiteral("shop")), QStringLiteral("T shop"));
}

TEST(SupportLinks, OnlyAddressesThatOpenNothingOnThisMachine) {
    struct Case {
        const char *address;
        bool openable;
    };
    // Web links and the two messaging links count as openable; local files, absolute and relative
    // paths, a drive path and the empty text do not.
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
    // Blanks are trimmed and everything from the first colon dropped; at least two characters must
    // remain, so " a " and "a:kf1" are refused while the two-character "小店" is accepted.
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
    SabeliApp app;
    app.start(home.path(), {});
    // A refused account leaves the shop empty and writes no sys.ini.
    EXPECT_FALSE(acceptShopAccount(app, QStringLiteral("a")));
    EXPECT_TRUE(app.shop.isEmpty());
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("config/sys.ini"))));
    EXPECT_TRUE(acceptShopAccount(app, QStringLiteral("小店:kf1")));
    EXPECT_EQ(app.shop, QStringLiteral("小店"));
    // The sub-account is cut before saving under setup/tbid.
    EXPECT_EQ(app.settings().read("setup", "tbid"), QStringLiteral("小店"));
}

namespace {

// Records the window's steps in order.
struct RecordingHost : MainWindowHost {
    QStringList steps;
    // Must be set before startup, since the dialog and session steps write through it.
    SabeliApp *app = nullptr;
    // Empty means the dialog leaves the shop as it was.
    QString accountToEnter;
    // True makes the session step return false, which ends startup.
    bool acceptUpdate = false;

    void runAccountDialog() override {
        steps << "account";
        if (!accountToEnter.isEmpty())
            app->shop = accountToEnter;
    }
    bool initialiseSession() override {
        steps << QStringLiteral("session shop=%1").arg(app->shop);
        // The session's probe may have moved to the fallback address.
        app->agentUrl = app->agentUrl2;
        return !acceptUpdate;
    }
    void createAnswerPanel() override { steps << "panel"; }
    void startMonitoring() override { steps << "timer"; }
    void loadBanner(const QString &address) override { steps << "banner " + address; }
    void showTitle(const QString &title) override { steps << "title " + title; }
    void addTrayIcon(const QString &tip) override { steps << "tray " + tip; }
    void buildSettingsGrid() override { steps << "grid"; }
};

} // namespace

TEST(MainWindowStartup, StepsRunInTheirFixedOrder) {
    TempHome home;
    home.mkdir(QStringLiteral("config"));
    // The settings file is written in the ANSI code page with CRLF line ends, giving the fallback
    // address and the title label.
    testsupport::writeAll(home.file(QStringLiteral("config/sys.ini")),
                          toAnsi(QStringLiteral("[agent]\r\nagenturl2=http://fallback/robot\r\n[deploy]\r\n"
                                                "titlelabel=演示\r\n")));
    SabeliApp app;
    app.start(home.path(), {});
    RecordingHost host;
    host.app = &app;
    host.accountToEnter = QStringLiteral("小店&1");
    ASSERT_TRUE(runMainWindowStartup(app, host));
    const QString title = QStringLiteral("霁朗智能客服机器人 - 6.3.0.3 [演示]");
    // The shop's "&" is percent-encoded as "%26" in the banner link, and the tray tip is the
    // title, a blank, and the shop.
    EXPECT_EQ(host.steps, QStringList({
                              "account",
                              "session shop=小店&1",
                              "panel",
                              "timer",
                              // the address in use after the probe; "&" cannot add a key
                              "banner http://fallback/robot/banner.jsp?tbid=小店%261",
                              "title " + title,
                              "tray " + title + " 小店&1",
                              "grid",
                          }));
    // The composed title is also saved under setup/title.
    EXPECT_EQ(app.settings().read("setup", "title"), title);
}

TEST(MainWindowStartup, KnownShopSkipsTheDialogAndAnAcceptedUpdateStopsEverything) {
    TempHome home;
    home.mkdir(QStringLiteral("config"));
    SabeliApp app;
    // A "tbid=" start argument sets the shop, so no account dialog runs; the refused session then
    // stops everything, and no title is saved.
    app.start(home.path(), {QStringLiteral("tbid=shop")});
    RecordingHost host;
    host.app = &app;
    host.acceptUpdate = true;
    EXPECT_FALSE(runMainWindowStartup(app, host));
    EXPECT_EQ(host.steps, QStringList({"session shop=shop"}));
    EXPECT_EQ(app.settings().read("setup", "title"), QString());
}
