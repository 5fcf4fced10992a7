// The answer panel as the seller meets it: chatsim's windows and the desktop
// program as separate processes on a private X server, keys typed and
// clicks made through XTest (xdotool), window places read from the server.
#include "ChatsimSupport.h"
#include "TestSupport.h"
#include "XvfbSupport.h"

#include "base/IniFile.h"

#include <QMap>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>

using namespace testsupport;

namespace {

const QString kShop = QStringLiteral("小店");
const QString kAutomatic = QStringLiteral("小店:客服1");  // answered by the robot
const QString kBuyer = QStringLiteral("买家甲");
const QString kQuestion = QStringLiteral("好评返现");
constexpr int kPanelHeight = 105;

struct XWindow {
    QRect rect;
    bool viewable = false;
};

class PanelEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef SABELI_WITH_WINDOWS
        GTEST_SKIP() << "this build has no windows";
#endif
        for (const char *tool : {"Xvfb", "xdotool", "xwininfo"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed";
        x = std::make_unique<XvfbDisplay>();
        ASSERT_TRUE(x->isRunning());
        if (windowManager()) {
            if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
                GTEST_SKIP() << "openbox is not installed";
            wm.setProcessEnvironment(x->environment());
            wm.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
            ASSERT_TRUE(wm.waitForStarted(10000));
            // Managing once it has taken the root window's substructure.
            ASSERT_TRUE(spinUntil([&] {
                return x->tool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                    .contains(QStringLiteral("window id"));
            }));
        }

        const RunResult init = admin({QStringLiteral("init"), QStringLiteral("--sample")});
        ASSERT_EQ(init.exitCode, 0) << init.err.toStdString();
        setting("deploy", "subaccounts", QStringLiteral("客服1"));
        setting("kefu", kShop, QStringLiteral("0"));
        setting("kefu", kAutomatic, QStringLiteral("1"));
        setting("setup", "autoselect", QStringLiteral("false"));
        // No agent server: the shop tools' look-ups fail at once.
        setting("agent", "agenturl", QStringLiteral("http://127.0.0.1:9/robot"));
        setting("agent", "agenturl2", QStringLiteral("http://127.0.0.1:9/robot"));

        QProcessEnvironment display;
        display.insert(QStringLiteral("DISPLAY"), x->name());
        display.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        sim = std::make_unique<ChatsimProcess>(display);
        int rc = -1;
        sim->run({QStringLiteral("windows")}, &rc);
        ASSERT_EQ(rc, 0) << "chatsim --gui did not start on " << x->name().toStdString();

        QProcessEnvironment env = x->environment();
        env.insert(QStringLiteral("SABELI_DESKTOP"), sim->socketPath());
        env.remove(QStringLiteral("SABELI_HOME"));
        robot.setProcessEnvironment(env);
        robot.setProcessChannelMode(QProcess::MergedChannels);
        robot.start(binPath(QStringLiteral("sabeli")),
                    QStringList{QStringLiteral("--home=") + home.path(), QStringLiteral("tbid=") + kShop} + robotOptions());
        ASSERT_TRUE(robot.waitForStarted(10000));
    }

    void TearDown() override {
        stop(robot);
        stop(wm);
    }
    static void stop(QProcess &p) {
        if (p.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(p.processId()), SIGTERM);
        if (!p.waitForFinished(10000)) {
            p.kill();
            p.waitForFinished(5000);
        }
    }

    // What the program is started with besides its home and shop account.
    virtual QStringList robotOptions() const { return {}; }
    // Whether a window manager (openbox) runs on the display.
    virtual bool windowManager() const { return false; }

    // The program's top-level windows by their titles (the panel's is "Sabeli").
    QMap<QString, quint64> programWindows() {
        QMap<QString, quint64> windows;
        const QString ids = x->tool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--class"), QStringLiteral("sabeli")});
        for (const QString &id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QString name = x->tool(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), id}).trimmed();
            if (!name.isEmpty())
                windows.insert(name, id.toULongLong());
        }
        return windows;
    }
    // The first program window whose title starts with `title`; 0 when none.
    quint64 programWindow(const QString &title) {
        const QMap<QString, quint64> windows = programWindows();
        for (auto it = windows.begin(); it != windows.end(); ++it)
            if (it.key().startsWith(title))
                return it.value();
        return 0;
    }
    // The window manager's state of a window: "Normal", "Iconic", or empty
    // when it has none (withdrawn, or no window manager).
    QString wmState(quint64 id) {
        const QString out = x->tool(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(id), QStringLiteral("WM_STATE")});
        static const QRegularExpression state(QStringLiteral("window state: (\\w+)"));
        return state.match(out).captured(1);
    }
    // The screen as it is now, for a person to look at, when
    // SABELI_SHOTS_DIR names a folder.
    void screenshot(const QString &name) {
        const QString dir = qEnvironmentVariable("SABELI_SHOTS_DIR");
        if (!dir.isEmpty())
            x->tool(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), dir + QLatin1Char('/') + name + QStringLiteral(".png")});
    }
    // Clicks the first line of the panel's list (a plain click: written, not sent).
    void clickFirstLine() {
        const QRect panel = xwindow(panelWindow()).rect;
        xdotool({QStringLiteral("mousemove"), QString::number(panel.x() + 60), QString::number(panel.y() + 24 + 6),
                 QStringLiteral("click"), QStringLiteral("1")});
    }

    RunResult admin(const QStringList &args) {
        return runProgram(QStringLiteral("sabeli-admin"), QStringList{QStringLiteral("--home=") + home.path()} + args);
    }
    void setting(const QString &section, const QString &key, const QString &value) {
        sabeli::IniFile(home.file(QStringLiteral("config/sys.ini"))).write(section, key, value);
    }
    QString chatsim(const QStringList &args) { return sim->run(args); }
    void xdotool(const QStringList &args) {
        int rc = -1;
        x->tool(QStringLiteral("xdotool"), args, &rc);
        ASSERT_EQ(rc, 0) << args.join(QLatin1Char(' ')).toStdString();
    }

    // The panel's candidate lines for the question, as sabeli-admin lists them.
    QStringList candidates(const QString &question) {
        QStringList texts;
        const RunResult r = admin({QStringLiteral("candidates"), question});
        for (const QString &line : r.out.split(QLatin1Char('\n'))) {
            const QStringList fields = line.split(QLatin1Char('\t'));
            if (fields.size() == 3)
                texts << fields[2];
        }
        return texts;
    }

    // Where the X server has a window, and whether it is shown.
    XWindow xwindow(quint64 id) {
        const QString info = x->tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(id)});
        auto field = [&](const char *name) {
            const QRegularExpression re(QStringLiteral("%1:\\s*(-?\\d+)").arg(QString::fromLatin1(name)));
            return re.match(info).captured(1).toInt();
        };
        XWindow w;
        w.rect = QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"));
        w.viewable = info.contains(QStringLiteral("Map State: IsViewable"));
        return w;
    }

    // The X11 id of a conversation window, as chatsim reports it.
    quint64 conversationWindow(const QString &buyer, const QString &account) {
        const QStringList g = chatsim({QStringLiteral("geometry"), buyer, account}).split(QLatin1Char(' '));
        return g.size() == 6 ? g[5].trimmed().toULongLong() : 0;
    }

    // The panel's X window: the program's top-level window titled "Sabeli"
    // with the program's class (the main window has a title of its own).
    // 0 until it exists.
    quint64 panelWindow() {
        const QString tree = x->tool(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")});
        static const QRegularExpression panel(QStringLiteral("^\\s+(0x[0-9a-f]+) \"Sabeli\": \\(\"sabeli\" \"Sabeli\"\\)"),
                                              QRegularExpression::MultilineOption);
        return panel.match(tree).captured(1).toULongLong(nullptr, 16);
    }

    bool panelShown() {
        const quint64 panel = panelWindow();
        return panel && xwindow(panel).viewable;
    }

    // The panel is shown directly under the window, as wide as it.
    bool dockedUnder(quint64 conversation) {
        const quint64 panel = panelWindow();
        if (!panel)
            return false;
        const XWindow p = xwindow(panel), c = xwindow(conversation);
        return p.viewable && p.rect == QRect(c.rect.left(), c.rect.bottom() + 1, c.rect.width(), kPanelHeight);
    }

    // The root window's children, front first.
    QList<quint64> stackingFrontFirst() {
        QList<quint64> ids;
        const QString tree = x->tool(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")});
        static const QRegularExpression child(QStringLiteral("^\\s+(0x[0-9a-f]+) "), QRegularExpression::MultilineOption);
        for (auto it = child.globalMatch(tree); it.hasNext();)
            ids << it.next().captured(1).toULongLong(nullptr, 16);
        return ids;
    }

    // Waits until the robot (monitoring loop or panel) has read the
    // conversation's history `times` more times: a pace, not a clock.
    bool robotLooked(const QString &buyer, const QString &account, int times) {
        const int before = chatsim({QStringLiteral("reads"), buyer, account}).trimmed().toInt();
        return spinUntil([&] { return chatsim({QStringLiteral("reads"), buyer, account}).trimmed().toInt() >= before + times; },
                         30000);
    }

    QString input(const QString &buyer, const QString &account) {
        return chatsim({QStringLiteral("input"), buyer, account}).chopped(1);
    }

    std::unique_ptr<XvfbDisplay> x;
    TempHome home;
    std::unique_ptr<ChatsimProcess> sim;
    QProcess robot;
    QProcess wm;
};

// A window of another program, made by the test itself.
struct ForeignWindow {
    xcb_connection_t *c;
    xcb_window_t id;
    explicit ForeignWindow(const QString &display) {
        c = xcb_connect(display.toLocal8Bit().constData(), nullptr);
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        id = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, id, screen->root, 700, 100, 300, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(c, id);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    ~ForeignWindow() { xcb_disconnect(c); }
};

TEST_F(PanelEndToEnd, DocksUnderTheAssistedConversationAndServesItsKeysAndClicks) {
    const QStringList lines = candidates(kQuestion);
    ASSERT_GE(lines.size(), 3) << "the sample answers " << kQuestion.toStdString();

    // The buyer writes: the window comes up active, the panel docks under it.
    chatsim({QStringLiteral("say"), kBuyer, kShop, kQuestion});
    const quint64 conversation = conversationWindow(kBuyer, kShop);
    ASSERT_NE(conversation, 0u);
    ASSERT_TRUE(spinUntil([&] { return dockedUnder(conversation); }, 30000))
        << "panel " << panelWindow() << " conversation " << conversation << "\n"
        << x->tool(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")}).toStdString()
        << robot.readAll().toStdString();
    // Directly behind the conversation window in the stacking order.
    const QList<quint64> stack = stackingFrontFirst();
    EXPECT_EQ(stack.indexOf(panelWindow()), stack.indexOf(conversation) + 1);

    // The panel lists the candidates on its next look at the conversation:
    // it looks once a second, the monitoring loop every two seconds, so of
    // three more reads of the history at least one is the panel's.
    ASSERT_TRUE(robotLooked(kBuyer, kShop, 3));
    // SABELI_PANEL_SCREENSHOT=FILE saves the screen as it is now (the
    // picture of the seller's guide).
    if (const QByteArray shot = qgetenv("SABELI_PANEL_SCREENSHOT"); !shot.isEmpty())
        x->tool(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), QString::fromLocal8Bit(shot)});

    // Alt+2 writes line 2 into the input box and sends nothing.
    xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("alt+2")});
    EXPECT_TRUE(spinUntil([&] { return input(kBuyer, kShop) == lines[1]; })) << input(kBuyer, kShop).toStdString();
    EXPECT_FALSE(chatsim({QStringLiteral("history"), kBuyer, kShop}).contains(lines[1]));

    // Down, pressed in whatever window has the focus, moves the selection:
    // from none to line 1, then to line 2.
    xdotool({QStringLiteral("key"), QStringLiteral("Down")});
    EXPECT_TRUE(spinUntil([&] { return input(kBuyer, kShop) == lines[0]; })) << input(kBuyer, kShop).toStdString();
    xdotool({QStringLiteral("key"), QStringLiteral("Down")});
    EXPECT_TRUE(spinUntil([&] { return input(kBuyer, kShop) == lines[1]; })) << input(kBuyer, kShop).toStdString();

    // A double-click on line 1 (not the selected one) sends it, once.
    const QRect panel = xwindow(panelWindow()).rect;
    xdotool({QStringLiteral("mousemove"), QString::number(panel.x() + 60), QString::number(panel.y() + 24 + 6),
             QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
             QStringLiteral("80"), QStringLiteral("1")});
    EXPECT_TRUE(spinUntil([&] { return chatsim({QStringLiteral("history"), kBuyer, kShop}).contains(lines[0]); }));
    ASSERT_TRUE(robotLooked(kBuyer, kShop, 2));
    EXPECT_EQ(chatsim({QStringLiteral("history"), kBuyer, kShop}).count(lines[0]), 1)
        << chatsim({QStringLiteral("history"), kBuyer, kShop}).toStdString();
    EXPECT_EQ(input(kBuyer, kShop), QString());

    // A conversation of an account the robot answers by itself gets no
    // panel: it hides, and stays hidden while the robot answers there.
    const QString other = QStringLiteral("买家乙");
    chatsim({QStringLiteral("say"), other, kAutomatic, QStringLiteral("你好")});
    EXPECT_TRUE(spinUntil([&] { return !panelShown(); }, 30000));
    ASSERT_TRUE(robotLooked(other, kAutomatic, 2));
    EXPECT_FALSE(panelShown());

    // Back to the assisted conversation: docked again; then another
    // program's window comes to the front: hidden.
    chatsim({QStringLiteral("activate"), kBuyer, kShop});
    EXPECT_TRUE(spinUntil([&] { return dockedUnder(conversation); }, 30000));
    ForeignWindow foreign(x->name());
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(foreign.id)});
    EXPECT_TRUE(spinUntil([&] { return !panelShown(); }, 30000));
    EXPECT_EQ(chatsim({QStringLiteral("foreground")}), QString());
}

// The program started with the training workspace and the simulation open,
// as its launcher's menu starts it.
class PanelBesideTraining : public PanelEndToEnd {
protected:
    QStringList robotOptions() const override {
        return {QStringLiteral("--open=training"), QStringLiteral("--open=simulation")};
    }
};

TEST_F(PanelBesideTraining, ThePanelTakesClicksAndTheMainWindowStaysOnTheDesktop) {
    const QStringList lines = candidates(kQuestion);
    ASSERT_GE(lines.size(), 1);
    ASSERT_TRUE(spinUntil([&] { return programWindow(QStringLiteral("培训客服")) && programWindow(QStringLiteral("模拟对话")); }, 30000))
        << QStringList(programWindows().keys()).join(QLatin1Char('|')).toStdString() << robot.readAll().toStdString();
    const quint64 mainWindow = programWindow(QStringLiteral("霁朗智能客服机器人"));
    ASSERT_NE(mainWindow, 0u);

    chatsim({QStringLiteral("say"), kBuyer, kShop, kQuestion});
    const quint64 conversation = conversationWindow(kBuyer, kShop);
    ASSERT_TRUE(spinUntil([&] { return dockedUnder(conversation); }, 30000)) << robot.readAll().toStdString();
    ASSERT_TRUE(robotLooked(kBuyer, kShop, 3));

    // The workspace and the simulation hold nothing: a click on the list
    // writes the candidate.
    clickFirstLine();
    EXPECT_TRUE(spinUntil([&] { return input(kBuyer, kShop) == lines[0]; })) << input(kBuyer, kShop).toStdString();
    // The conversation has the focus again: the seller types on there.
    EXPECT_TRUE(spinUntil([&] { return chatsim({QStringLiteral("foreground")}).trimmed() == kBuyer + QStringLiteral(" - ") + kShop; }))
        << chatsim({QStringLiteral("foreground")}).toStdString();
    // Without a window manager nothing can bring back a window that is
    // taken off the screen: the main window is still there.
    EXPECT_TRUE(xwindow(mainWindow).viewable);
    EXPECT_TRUE(xwindow(programWindow(QStringLiteral("培训客服"))).viewable);
    EXPECT_TRUE(xwindow(programWindow(QStringLiteral("模拟对话"))).viewable);
    screenshot(QStringLiteral("beside-training"));
}

TEST_F(PanelEndToEnd, StaysOnTheScreenAtEveryWidthAndPlace) {
    chatsim({QStringLiteral("say"), kBuyer, kShop, kQuestion});
    const quint64 conversation = conversationWindow(kBuyer, kShop);
    ASSERT_TRUE(spinUntil([&] { return dockedUnder(conversation); }, 30000)) << robot.readAll().toStdString();
    ASSERT_TRUE(robotLooked(kBuyer, kShop, 3));
    const QRect screen(0, 0, 1280, 800);
    auto move = [&](const QRect &r) {
        chatsim({QStringLiteral("move"), kBuyer, kShop, QString::number(r.x()), QString::number(r.y()),
                 QString::number(r.width()), QString::number(r.height())});
    };
    for (int width : {420, 560, 800, 1280}) {
        move(QRect(0, 60, width, 420));
        EXPECT_TRUE(spinUntil([&] { return dockedUnder(conversation); }, 30000)) << width;
        screenshot(QStringLiteral("panel-%1").arg(width));
    }
    struct Place {
        QRect window;
        QRect panel;
        const char *name;
    } places[] = {
        // At the bottom of the screen: above the window.
        {QRect(100, 500, 800, 300), QRect(100, 395, 800, kPanelHeight), "panel-bottom"},
        // Maximised: over its lower edge, in front of it.
        {screen, QRect(0, 800 - kPanelHeight, 1280, kPanelHeight), "panel-maximised"},
    };
    for (const Place &p : places) {
        move(p.window);
        EXPECT_TRUE(spinUntil([&] { return xwindow(panelWindow()).rect == p.panel && panelShown(); }, 30000))
            << p.name << " at " << xwindow(panelWindow()).rect.y();
        screenshot(QString::fromLatin1(p.name));
    }
    const QList<quint64> stack = stackingFrontFirst();
    EXPECT_LT(stack.indexOf(panelWindow()), stack.indexOf(conversation)) << "in front of the maximised window";
    // It still takes clicks there.
    const QStringList lines = candidates(kQuestion);
    clickFirstLine();
    EXPECT_TRUE(spinUntil([&] { return input(kBuyer, kShop) == lines.value(0); })) << input(kBuyer, kShop).toStdString();
}

// A light window manager (openbox) runs: minimised windows leave the screen
// and come back when asked.
class PanelUnderAWindowManager : public PanelEndToEnd {
protected:
    bool windowManager() const override { return true; }
};

TEST_F(PanelUnderAWindowManager, TheMainWindowIsMinimisedNotLostAndTheMenuOfThePanelBringsItBack) {
    ASSERT_TRUE(spinUntil([&] { return programWindow(QStringLiteral("霁朗智能客服机器人")) != 0; }, 30000));
    const quint64 mainWindow = programWindow(QStringLiteral("霁朗智能客服机器人"));
    chatsim({QStringLiteral("say"), kBuyer, kShop, kQuestion});
    // The window manager puts each window into a frame of its own: the
    // panel is found by its title, not among the root's children.
    quint64 panelId = 0;
    ASSERT_TRUE(spinUntil([&] {
        panelId = programWindows().value(QStringLiteral("Sabeli"));
        return panelId && xwindow(panelId).viewable;
    }, 30000)) << robot.readAll().toStdString();
    // Minimised: the window manager keeps it (its taskbar, its menus), no
    // longer on the screen.
    EXPECT_TRUE(spinUntil([&] { return wmState(mainWindow) == QStringLiteral("Iconic"); }))
        << wmState(mainWindow).toStdString();
    ASSERT_TRUE(robotLooked(kBuyer, kShop, 3));
    screenshot(QStringLiteral("wm-docked"));

    // The panel's own menu, on its face below the list.
    auto shownWindows = [&] {
        return x->tool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                  QStringLiteral("--class"), QStringLiteral("sabeli")})
            .count(QLatin1Char('\n'));
    };
    const int before = shownWindows();
    const QRect panel = xwindow(panelId).rect;
    const QPoint face(panel.x() + 4, panel.y() + panel.height() - 4);
    xdotool({QStringLiteral("mousemove"), QString::number(face.x()), QString::number(face.y()), QStringLiteral("click"),
             QStringLiteral("3")});
    ASSERT_TRUE(spinUntil([&] { return shownWindows() > before; })) << "the menu did not open";
    // Its first entry, "显示主窗口(&S)", by its key.
    xdotool({QStringLiteral("key"), QStringLiteral("s")});
    EXPECT_TRUE(spinUntil([&] { return wmState(mainWindow) == QStringLiteral("Normal") && xwindow(mainWindow).viewable; }))
        << wmState(mainWindow).toStdString();
    screenshot(QStringLiteral("wm-main-back"));
}

} // namespace
