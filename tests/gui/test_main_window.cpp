/*
 * Tests the robot's main window, opened by a fixture from an INI text. The tests find controls by
 * numeric id, drive the buttons, the tray menu and the event list, and check the fixture's
 * recorded calls, the recorded message boxes and questions, and the stored settings. Further tests
 * cover the parsing of --open arguments, the about box, and how the banner strip loads a page and
 * hands its captions and links to the link buttons. A test that must answer a modal box sets a
 * zero-delay timer before the call that opens the box, because the box runs its own event loop and
 * the timer fires inside it.
 */
#include "WindowFixture.h"

#include "app/ui/AboutDialog.h"
#include "app/ui/BannerStrip.h"
#include "app/ui/SabeliDialog.h"
#include "base/ProjectInfo.h"
#include "settings/ui/SettingsGrid.h"
#include "settings/ui/SetupDialog.h"
#include "widgets/DialogUnits.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QHelpEvent>

using namespace sabeli;
using namespace sabeli::ui;
using testsupport::RecordingMessages;

namespace {

// The shop is 小店, and the two default replies are split at ||. In TitleTrayAndTimer the title
// label 演示 appears as "[演示]", and in StartupEventsAndNewLinesOnTop the replies become the start-up
// lines 默认回复=甲 and 默认回复=乙. Tests append further sections to this text.
const QString kIni = QStringLiteral(
    "[setup]\r\ntbid=小店\r\n[deploy]\r\nhelp=您好\r\nreplies=甲||乙\r\nsubaccounts=kf1\r\n"
    "titlelabel=演示\r\n[kefu]\r\n小店:kf1=1\r\n");

struct MainWindowFixture : guitest::WindowFixture {
    // Opens the window from the given INI text; tests that expect the robot not to go on check for
    // false.
    bool open(const QString &ini = kIni) { return WindowFixture::open(ini); }
    template <class T>
    T *ctl(int id) const {
        // A missing id gives a non-fatal failure that names the id, and the pointer is returned as
        // found.
        T *w = control<T>(dlg.get(), id);
        EXPECT_NE(w, nullptr) << "control " << id;
        return w;
    }
};

// Separators are shown as "-", so a menu's layout can be compared as one list.
QStringList actionTexts(const QMenu *menu) {
    QStringList out;
    for (const QAction *a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

} // namespace

TEST_F(MainWindowFixture, ControlsByIdWithTheirTextsAndPlaces) {
    ASSERT_TRUE(open());
    const DialogUnits du(dialogFont());
    EXPECT_EQ(dlg->property("dialogId").toInt(), 102);
    // Sizes and places are given in dialog units and turned into pixels with the dialog font.
    EXPECT_EQ(dlg->size(), du.size(562, 342));

    auto *list = ctl<QListWidget>(1001);
    EXPECT_EQ(list->geometry(), du.rect(7, 42, 362, 292));
    EXPECT_FALSE(list->isSortingEnabled());
    EXPECT_EQ(ctl<QPushButton>(1006)->text(), QStringLiteral("退出"));
    EXPECT_EQ(ctl<QPushButton>(1008)->text(), QStringLiteral("培训客服"));
    auto *update = ctl<QPushButton>(1009);
    EXPECT_EQ(update->text(), QStringLiteral("发现新版本，点击在线升级"));
    EXPECT_TRUE(update->isHidden());
    auto *placeholder = ctl<QWidget>(1087);
    EXPECT_TRUE(placeholder->isHidden());
    EXPECT_EQ(placeholder->geometry(), du.rect(376, 42, 179, 184));
    // The settings grid takes the hidden placeholder's place; the banner below is checked in
    // pixels, not in dialog units.
    EXPECT_EQ(dlg->settingsGrid()->geometry(), placeholder->geometry());
    EXPECT_EQ(dlg->banner()->geometry(), QRect(10, 6, 820, 55));
    for (int id : {1000, 1002, 1003, 1004})
        EXPECT_NE(findControl(dlg.get(), id), nullptr) << id;

    const auto boxes = dlg->findChildren<QGroupBox *>();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0]->title(), QStringLiteral("技术支持"));
    QStringList labels;
    for (const QLabel *l : dlg->findChildren<QLabel *>())
        labels << l->text();
    for (const char *caption : {"客服旺旺：", "客服QQ：", "在线交流：", "视频教程："})
        EXPECT_TRUE(labels.contains(QString::fromUtf8(caption))) << caption;
    // Every control lies inside the window.
    for (const QWidget *w : dlg->findChildren<QWidget *>())
        if (w->parentWidget() == dlg.get() && !w->isHidden())
            EXPECT_TRUE(dlg->rect().contains(w->geometry())) << w->objectName().toStdString();
}

TEST_F(MainWindowFixture, TitleTrayAndTimer) {
    ASSERT_TRUE(open());
    const QString title = QStringLiteral("霁朗智能客服机器人 - 6.3.0.3 [演示]");
    EXPECT_EQ(dlg->windowTitle(), title);
    // The title is also written to the setup section, and the tray tooltip adds a blank and the
    // shop name.
    EXPECT_EQ(stored("setup", "title"), title);
    ASSERT_NE(dlg->trayIcon(), nullptr);
    EXPECT_EQ(dlg->trayIcon()->toolTip(), title + QStringLiteral(" 小店"));
    EXPECT_EQ(actionTexts(dlg->trayMenu()),
              QStringList({"培训客服(&T)", "显示窗口(&S)", "关于萨贝利(&A)...", "-", "退出(&X)"}));
    EXPECT_TRUE(dlg->monitoring());
}

TEST_F(MainWindowFixture, StartupEventsAndNewLinesOnTop) {
    ASSERT_TRUE(open());
    QListWidget *list = dlg->eventListWidget();
    QStringList lines;
    for (int i = 0; i < list->count(); ++i)
        lines << list->item(i)->text();
    // The start-up notes come last, so they are on top.
    EXPECT_EQ(lines.mid(0, 4), QStringList({"默认回复=甲", "默认回复=乙", "回复方式=顺序回复", "帮助信息=您好"}));
    EXPECT_EQ(lines, dlg->session().events().lines());

    // By default a line gets an "HH:MM--" prefix; with false it is added as it is. The newest line
    // is always row 0.
    dlg->addEvent(QStringLiteral("买家 说道：你好"));
    dlg->addEvent(QStringLiteral("没有时间"), false);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("没有时间"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d--买家 说道：你好$"))
                    .match(list->item(1)->text())
                    .hasMatch())
        << list->item(1)->text().toStdString();

    // The log has the start line and the texts without the list's prefix.
    const QString log = fromAnsi(testsupport::readAll(dlg->session().log().path()));
    EXPECT_TRUE(log.contains(QStringLiteral(" : 机器人启动\r\n")));
    EXPECT_TRUE(log.contains(QStringLiteral(" : 买家 说道：你好\r\n")));
    EXPECT_TRUE(log.contains(QStringLiteral(" : 没有时间\r\n")));
}

TEST_F(MainWindowFixture, EscEnterAndCloseDoNotEndTheRobot) {
    ASSERT_TRUE(open());
    dlg->show();
    QSignalSpy finished(dlg.get(), &QDialog::finished);
    QTest::keyClick(dlg.get(), Qt::Key_Escape);
    QTest::keyClick(dlg.get(), Qt::Key_Return);
    QTest::keyClick(dlg->eventListWidget(), Qt::Key_Escape);
    dlg->close();
    // None of Escape, Return, Escape in the list or close finishes the dialog.
    EXPECT_EQ(finished.count(), 0);
    // No tray here: the window must stay reachable rather than vanish.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        EXPECT_TRUE(dlg->isVisible());
}

TEST_F(MainWindowFixture, ExitButtonCancelsAndTrayExitConfirms) {
    ASSERT_TRUE(open());
    dlg->show();
    QSignalSpy finished(dlg.get(), &QDialog::finished);
    // The Exit button finishes with Rejected and stops monitoring.
    QTest::mouseClick(ctl<QPushButton>(1006), Qt::LeftButton);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), int(QDialog::Rejected));
    EXPECT_FALSE(dlg->monitoring());

    // Opened again so the tray's last action, 退出, can be tried on a running window; it finishes
    // with Accepted.
    ASSERT_TRUE(open());
    QSignalSpy finished2(dlg.get(), &QDialog::finished);
    dlg->trayMenu()->actions().last()->trigger();
    ASSERT_EQ(finished2.count(), 1);
    EXPECT_EQ(finished2.at(0).at(0).toInt(), int(QDialog::Accepted));
}

TEST_F(MainWindowFixture, TrainingFromTheButtonAndTheTrayMenu) {
    ASSERT_TRUE(open());
    QTest::mouseClick(ctl<QPushButton>(1008), Qt::LeftButton);
    dlg->trayMenu()->actions().first()->trigger();
    // The button and the tray menu's first action each record one training call.
    EXPECT_EQ(calls, QStringList({"training", "training"}));
}

TEST_F(MainWindowFixture, WithoutATrayTheWindowStepsAsideMinimisedAndComesBack) {
    ASSERT_TRUE(open());
    // A precondition: on a display with a visible tray icon this test stops here.
    ASSERT_FALSE(dlg->trayIcon()->isVisible()) << "this display has a tray";
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    // The answer panel docks: the window gets out of the way, never off the desktop.
    dlg->stepAside();
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(dlg->isMinimized());
    // From the panel's menu or a second start of the program.
    dlg->bringToFront();
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_FALSE(dlg->isMinimized());
}

TEST_F(MainWindowFixture, OpensTheWindowsItIsAskedForByName) {
    ASSERT_TRUE(open());
    dlg->showMinimized();
    // The names that open a separate window are recorded in calls; the settings name brings the
    // main window out of its minimised state instead.
    for (const QString &name : kOpenableWindows)
        EXPECT_TRUE(dlg->openWindow(name)) << name.toStdString();
    EXPECT_EQ(calls, QStringList({"training", "simulation"}));
    // The settings live in the main window: it comes to the front with the grid.
    EXPECT_FALSE(dlg->isMinimized());
    EXPECT_TRUE(dlg->isVisible());
    // "main" and an empty name are refused and record no call.
    EXPECT_FALSE(dlg->openWindow(QStringLiteral("main")));
    EXPECT_FALSE(dlg->openWindow(QString()));
    EXPECT_EQ(calls.size(), 2);
}

TEST(OpenedWindows, TheNamesOfTheCommandLine) {
    struct Case {
        QStringList args;
        QStringList names;
        QStringList rest;
        bool ok;
    } cases[] = {
        {{"tbid=店"}, {}, {"tbid=店"}, true},
        {{"--open=training", "tbid=店", "--open=simulation"}, {"training", "simulation"}, {"tbid=店"}, true},
        {{"--open=settings"}, {"settings"}, {}, true},
        {{"--open=main"}, {}, {}, false},
        {{"--open="}, {}, {}, false},
    };
    for (const Case &c : cases) {
        QStringList args = c.args;
        const OpenedWindows opened = takeOpenedWindows(args);
        const QStringList &names = opened.names;
        EXPECT_EQ(opened.ok(), c.ok) << c.args.join(' ').toStdString();
        EXPECT_EQ(names, c.names) << c.args.join(' ').toStdString();
        if (c.ok)
            EXPECT_EQ(args, c.rest) << c.args.join(' ').toStdString();
    }
}

TEST_F(MainWindowFixture, LongEventLinesCanBeReadWhole) {
    ASSERT_TRUE(open());
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    // 200 copies of one character after the speaker, longer than a row can show.
    const QString line = QStringLiteral("买家甲 说道：") + QString(200, QChar(0x597D));
    dlg->addEvent(line, false);
    QListWidget *list = dlg->eventListWidget();
    const QPoint at = list->visualItemRect(list->item(0)).center();
    // A synthetic tooltip event at the centre of the row, carrying both the local and the global
    // position.
    QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &help);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), line);
    QToolTip::hideText();
}

TEST_F(MainWindowFixture, DoubleClickOnAnEventLineOpensTheLearnDialogWithItsBuyer) {
    ASSERT_TRUE(open());
    dlg->show();
    QListWidget *list = dlg->eventListWidget();
    dlg->addEvent(QStringLiteral("小店:kf1 对 买家甲 说道：好的"));
    dlg->addEvent(QStringLiteral("买家乙 说道：几天到"));
    // A click and then a double click at the centre of the row, as a user selects and opens it.
    auto dclick = [&](int row) {
        const QRect r = list->visualItemRect(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, r.center());
    };
    dclick(0);
    dclick(1);
    dclick(2);  // "默认回复=甲": not a conversation line
    // Traced: row 0 is the newest line, "买家乙 说道：几天到", which gives buyer and question. Row 1, a
    // line the account kf1 said to 买家甲, gives that buyer with no question. Row 2 gives nothing.
    EXPECT_EQ(calls, QStringList({"learn 买家乙|几天到", "learn 买家甲|"}));

    // The list's menu opens it empty, whatever line is selected.
    calls.clear();
    // The list has one context action, and it opens the learn dialog with no buyer and no
    // question.
    ASSERT_EQ(list->actions().size(), 1);
    EXPECT_EQ(list->contextMenuPolicy(), Qt::ActionsContextMenu);
    list->actions().first()->trigger();
    EXPECT_EQ(calls, QStringList({"learn |"}));
}

TEST_F(MainWindowFixture, AboutBoxFromItsMenuItem) {
    ASSERT_TRUE(open());
    QString caption;
    QSize size;
    bool hasVersion = false;
    // Runs inside the about box's modal loop: it reads the caption, the size and the version
    // label, then clicks the button with id 1 to close the box.
    QTimer::singleShot(0, [&] {
        auto *about = qobject_cast<AboutDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(about, nullptr);
        caption = about->windowTitle();
        size = about->size();
        for (const QLabel *l : about->findChildren<QLabel *>())
            hasVersion = hasVersion || l->text() == QStringLiteral("萨贝利 1.0 版");
        QTest::mouseClick(control<QPushButton>(about, 1), Qt::LeftButton);
    });
    dlg->aboutAction()->trigger();
    EXPECT_EQ(caption, QStringLiteral("关于萨贝利"));
    EXPECT_EQ(size, DialogUnits().size(235, 55));
    EXPECT_TRUE(hasVersion);
}

// Nothing of the about box is cut off or hidden behind its button, and its
// licence line links the home page the build names.
TEST(AboutBox, EveryLineFitsAndTheLicenceLineLinksTheHomePage) {
    // The about box must have four labels. Each must lie inside the box and clear of the OK
    // button. The label named licence must mention GPL, open its links outside, and link exactly
    // the http or https address given by homePage.
    AboutDialog about;
    const QRect ok = control<QPushButton>(&about, 1)->geometry();
    const QList<QLabel *> labels = about.findChildren<QLabel *>();
    ASSERT_EQ(labels.size(), 4);
    for (const QLabel *l : labels) {
        EXPECT_TRUE(about.rect().contains(l->geometry())) << l->text().toStdString();
        EXPECT_FALSE(l->geometry().intersects(ok)) << l->text().toStdString();
    }
    const auto *licence = about.findChild<QLabel *>(QStringLiteral("licence"));
    ASSERT_NE(licence, nullptr);
    EXPECT_TRUE(licence->text().contains(QStringLiteral("GPL")));
    EXPECT_TRUE(licence->openExternalLinks());
    const QUrl home(homePage());
    EXPECT_TRUE(home.scheme() == QLatin1String("https") || home.scheme() == QLatin1String("http")) << home.toString().toStdString();
    EXPECT_TRUE(licence->text().contains(QStringLiteral("href=\"%1\"").arg(home.toString())));
}

TEST_F(MainWindowFixture, WithoutAShopAccountTheAccountDialogAsksFirst) {
    bool sawDialog = false;
    // The INI has no tbid, so opening shows the account dialog first. The entry "新店:客服1" makes the
    // shop 新店, which is stored as tbid.
    QTimer::singleShot(0, [&] {
        auto *setup = qobject_cast<SetupDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(setup, nullptr);
        sawDialog = true;
        setup->edit()->setText(QStringLiteral("新店:客服1"));
        QTest::mouseClick(setup->okButton(), Qt::LeftButton);
    });
    ASSERT_TRUE(open(QStringLiteral("[deploy]\r\nsubaccounts=kf1\r\n")));
    EXPECT_TRUE(sawDialog);
    EXPECT_EQ(robot().shop, QStringLiteral("新店"));
    EXPECT_EQ(stored("setup", "tbid"), QStringLiteral("新店"));
    // The served accounts and the grid are built with the new account.
    EXPECT_NE(dlg->settingsGrid()->rowOf(QStringLiteral("新店:kf1")), nullptr);
    EXPECT_NE(dlg->settingsGrid()->rowOf(QStringLiteral("新店")), nullptr);
}

TEST_F(MainWindowFixture, UpdateOfferedOnlyForANewerVersion) {
    struct Case {
        const char *latest;
        bool answer;
        bool offered;
        bool ends;
    };
    const Case cases[] = {
        {"6.3.1.0", false, true, false},
        {"6.3.1.0", true, true, true},
        {"6.2.9.9", true, false, false},
        {"6.3.0.3", true, false, false},
        {"", true, false, false},
    };
    for (const Case &c : cases) {
        // The recorder and the calls are reset so that each case's questions and calls are its
        // own.
        messages = RecordingMessages();
        messages.answer = c.answer;
        calls.clear();
        const bool goesOn = open(kIni + QStringLiteral("[deploy]\r\nlatest=%1\r\n").arg(QLatin1String(c.latest)));
        EXPECT_EQ(goesOn, !c.ends) << c.latest;
        EXPECT_EQ(!ctl<QPushButton>(1009)->isHidden(), c.offered) << c.latest;
        EXPECT_EQ(messages.questions,
                  c.offered ? QStringList{QStringLiteral("发现新版本，现在就要升级吗?")} : QStringList())
            << c.latest;
        EXPECT_EQ(calls, c.ends ? QStringList{"updater"} : QStringList()) << c.latest;
        if (c.ends)
            EXPECT_EQ(dlg->result(), int(QDialog::Accepted));
    }
}

TEST_F(MainWindowFixture, TheUpdateButtonAsksAgainAndEndsOnOk) {
    ASSERT_TRUE(open(kIni + QStringLiteral("[deploy]\r\nlatest=6.3.1.0\r\n")));
    auto *update = ctl<QPushButton>(1009);
    ASSERT_FALSE(update->isHidden());
    QSignalSpy finished(dlg.get(), &QDialog::finished);
    messages.answer = false;
    QTest::mouseClick(update, Qt::LeftButton);
    EXPECT_EQ(finished.count(), 0);
    messages.answer = true;
    QTest::mouseClick(update, Qt::LeftButton);
    const QString prompt = QStringLiteral("发现新版本，现在就要升级吗? \r\n升级前请关闭所有机器人");
    // The first question is the one asked at start-up. The button asks with a longer prompt each
    // time: the first click, answered no, keeps the window; the second, answered yes, calls the
    // updater.
    EXPECT_EQ(messages.questions.mid(1), QStringList({prompt, prompt}));
    EXPECT_EQ(calls, QStringList({"updater"}));
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), int(QDialog::Accepted));
}

TEST_F(MainWindowFixture, BannerFieldsReachTheLinkButtons) {
    // The third caption's tag is never closed, and the fourth link is a local file.
    guitest::PageServer server(QStringLiteral(
        "<html><body bgcolor=#eeeeff><b>霁朗客服</b>"
        "<name0>小店旺旺</name0><link0>http://www.example.com/ww</link0>"
        "<name1>QQ 12345</name1><link1>tencent://message/?uin=12345</link1>"
        "<name2>论坛<link2>http://bbs.example.com</link2>"
        "<name3>视频</name3><link3>file:///etc/passwd</link3></body></html>"));
    // The first address redirects; the final one is the banner's address.
    ASSERT_TRUE(open(kIni + QStringLiteral("[agent]\r\nagenturl=%1/redirect/robot\r\n").arg(server.base())));
    QSignalSpy applied(dlg.get(), &SabeliDialog::bannerApplied);
    // The banner arrives asynchronously, so the test waits up to twenty seconds for bannerApplied.
    ASSERT_TRUE(applied.wait(20000));
    EXPECT_EQ(server.requests,
              QStringList({"/redirect/robot/banner.jsp?tbid=%D0%A1%B5%EA", "/robot/banner.jsp?tbid=%D0%A1%B5%EA"}));

    const int ids[] = {1000, 1002, 1003, 1004};
    // The unclosed third caption leaves its button without text, yet its link is still taken.
    const char *captions[] = {"小店旺旺", "QQ 12345", "", "视频"};
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(ctl<QPushButton>(ids[n])->text(), QString::fromUtf8(captions[n])) << n;
    for (int id : ids)
        QTest::mouseClick(ctl<QPushButton>(id), Qt::LeftButton);
    // A link to a file on this machine is not opened.
    EXPECT_EQ(calls, QStringList({"open http://www.example.com/ww", "open tencent://message/?uin=12345",
                                  "open http://bbs.example.com"}));
}

TEST_F(MainWindowFixture, TheBannerStripShowsOnlyAPageWithText) {
    ASSERT_TRUE(open());
    BannerStrip *banner = dlg->banner();
    // The strip stays hidden until a page arrives. Then a page is shown only if it has text;
    // captions count as text, while empty tags do not.
    EXPECT_FALSE(banner->isVisibleTo(dlg.get()));  // nothing has arrived yet
    struct Case {
        const char *page;
        bool shown;
    } cases[] = {
        {"<html><body bgcolor=#eeeeff><b>清溪茶舍</b> 欢迎光临</body></html>", true},
        {"<html><body bgcolor=#eeeeff> <name0></name0><link0></link0></body></html>", false},
        {"<name0>旺旺</name0><link0>http://a</link0>", true},  // the captions are text too
        {"", false},
    };
    for (const Case &c : cases) {
        banner->showPage(QStringLiteral("http://h/robot/banner.jsp?tbid=x"), QString::fromUtf8(c.page));
        EXPECT_EQ(banner->isVisibleTo(dlg.get()), c.shown) << c.page;
    }
}

TEST_F(MainWindowFixture, TheBannerStripShowsTheCaptionsButNotTheAddresses) {
    ASSERT_TRUE(open());
    BannerStrip *banner = dlg->banner();
    banner->showPage(QStringLiteral("http://h/robot/banner.jsp?tbid=x"),
                     QStringLiteral("<html><body><b>清溪茶舍</b><name0>客服</name0><link0>http://127.0.0.1:8/help</link0>"
                                    "<name1>论坛</name1><link1>\nhttp://b\n</link1></body></html>"));
    // The plain text keeps the page text and the captions but no link address, not even one
    // wrapped in newlines.
    const QString shown = banner->toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("清溪茶舍"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("客服"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("论坛"))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("http"))) << shown.toStdString();
    // The buttons still get theirs, from the page as it came.
    dlg->applyBannerPage(banner->address(), banner->pageSource());
    EXPECT_EQ(ctl<QPushButton>(1000)->property("address").toString(), QStringLiteral("http://127.0.0.1:8/help"));
}

// A banner address that is not http or https, or a server that cannot be
// reached, ends the load without a page and without showing the strip.
TEST(BannerStripLoad, AnAddressThatGivesNoPageShowsNothing) {
    // Covered: three non-http addresses, an empty one, and a closed local port. Each must end
    // exactly once with false, load no page and leave the strip hidden.
    for (const char *address : {"file:///etc/passwd", "ftp://h/robot/banner.jsp", "javascript:alert(1)", "",
                                "http://127.0.0.1:1/robot/banner.jsp?tbid=x"}) {
        QWidget window;
        auto *banner = new BannerStrip(&window);
        QSignalSpy ended(banner, &BannerStrip::loadEnded);
        QSignalSpy loaded(banner, &BannerStrip::pageLoaded);
        banner->load(QString::fromLatin1(address));
        // The end may already have been signalled during load, so the test waits only when it has
        // not.
        if (ended.isEmpty())
            ASSERT_TRUE(ended.wait(20000)) << address;
        ASSERT_EQ(ended.count(), 1) << address;
        EXPECT_FALSE(ended.at(0).at(0).toBool()) << address;
        EXPECT_EQ(loaded.count(), 0) << address;
        EXPECT_FALSE(banner->isVisibleTo(&window)) << address;
    }
}

// Only the newest load is shown: an older one that ends later is dropped.
TEST(BannerStripLoad, ALaterLoadSupersedesOneUnderWay) {
    // The second load starts before the first has ended, so the first's reply can come back after
    // the second's.
    guitest::PageServer first(QStringLiteral("<b>旧的</b>"));
    guitest::PageServer second(QStringLiteral("<b>新的</b>"));
    QWidget window;
    auto *banner = new BannerStrip(&window);
    QSignalSpy ended(banner, &BannerStrip::loadEnded);
    banner->load(first.base() + QStringLiteral("/robot/banner.jsp"));
    banner->load(second.base() + QStringLiteral("/robot/banner.jsp"));
    ASSERT_TRUE(ended.wait(20000));
    // Both requests are served before the strip is judged.
    QTRY_COMPARE_WITH_TIMEOUT(first.requests.size() + second.requests.size(), 2, 20000);
    QTest::qWait(100);
    EXPECT_EQ(ended.count(), 1);
    EXPECT_TRUE(banner->pageSource().contains(QStringLiteral("新的"))) << banner->pageSource().toStdString();
}

TEST_F(MainWindowFixture, ALoadedPageThatIsNotTheBannerLeavesTheLinks) {
    ASSERT_TRUE(open());
    // Only a page at the banner's address changes the buttons; the later page at another path
    // leaves 旺旺 on button 1000.
    dlg->applyBannerPage(QStringLiteral("http://h/robot/banner.jsp?tbid=x"),
                         QStringLiteral("<name0>旺旺</name0><link0>http://a</link0>"));
    dlg->applyBannerPage(QStringLiteral("http://h/robot/other.jsp"),
                         QStringLiteral("<name0>别的</name0><link0>http://b</link0>"));
    EXPECT_EQ(ctl<QPushButton>(1000)->text(), QStringLiteral("旺旺"));
}
