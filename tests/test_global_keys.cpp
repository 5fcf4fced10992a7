// System-wide keys and window stacking on a real X server (a private Xvfb):
// keys are typed with XTest through xdotool, as a person would type them
// in whatever program has the focus.
#include "XvfbSupport.h"

#include "platform/Desktop.h"
#include "platform/GlobalKeys.h"
#include "platform/X11Display.h"

#include <QStandardPaths>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>

using namespace sabeli;
using testsupport::XvfbDisplay;

namespace {

struct SystemKeys : ::testing::Test {
    void SetUp() override {
        if (!XvfbDisplay::installed() || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            GTEST_SKIP() << "Xvfb or xdotool is not installed";
        x = std::make_unique<XvfbDisplay>();
        ASSERT_TRUE(x->isRunning());
    }

    // Types keys as xdotool names them ("alt+2", "Down").
    void type(const QString &keys) {
        int rc = -1;
        x->tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys}, &rc);
        ASSERT_EQ(rc, 0) << keys.toStdString();
    }

    std::unique_ptr<XvfbDisplay> x;
};

struct Seen {
    QList<int> hotKeys;
    QList<int> arrows;
    explicit Seen(GlobalKeys &keys) {
        QObject::connect(&keys, &GlobalKeys::hotKey, [this](int i) { hotKeys << i; });
        QObject::connect(&keys, &GlobalKeys::arrowKey, [this](int vk) { arrows << vk; });
    }
};

TEST_F(SystemKeys, HotKeysAndArrowsArriveFromAnyWindow) {
    std::unique_ptr<GlobalKeys> keys = openGlobalKeys(x->name());
    ASSERT_TRUE(keys->available()) << keys->unavailableReason().toStdString();
    EXPECT_TRUE(keys->unavailableReason().isEmpty());
    Seen seen(*keys);

    type(QStringLiteral("alt+2"));
    ASSERT_TRUE(testsupport::spinUntil([&] { return !seen.hotKeys.isEmpty(); }));
    type(QStringLiteral("alt+5"));
    ASSERT_TRUE(testsupport::spinUntil([&] { return seen.hotKeys.size() == 2; }));
    EXPECT_EQ(seen.hotKeys, (QList<int>{1, 4}));

    // An arrow with Alt held is a system key, not navigation; a plain 2 is
    // no hot key. Down is seen, then Up: in that order and nothing between.
    type(QStringLiteral("alt+Down"));
    type(QStringLiteral("2"));
    type(QStringLiteral("Down"));
    type(QStringLiteral("Up"));
    ASSERT_TRUE(testsupport::spinUntil([&] { return seen.arrows.size() >= 2; }));
    EXPECT_EQ(seen.arrows, (QList<int>{kKeyDown, kKeyUp}));
    EXPECT_EQ(seen.hotKeys, (QList<int>{1, 4}));
}

TEST_F(SystemKeys, HotKeysAreHeldUntilTheOwnerIsDestroyed) {
    std::unique_ptr<GlobalKeys> first = openGlobalKeys(x->name());
    ASSERT_TRUE(first->available());
    {
        // While they are held, nobody else gets them.
        std::unique_ptr<GlobalKeys> second = openGlobalKeys(x->name());
        EXPECT_FALSE(second->available());
        EXPECT_TRUE(second->unavailableReason().contains(QStringLiteral("Alt+2")))
            << second->unavailableReason().toStdString();
    }
    first.reset();
    std::unique_ptr<GlobalKeys> third = openGlobalKeys(x->name());
    EXPECT_TRUE(third->available()) << third->unavailableReason().toStdString();
    Seen seen(*third);
    type(QStringLiteral("alt+2"));
    ASSERT_TRUE(testsupport::spinUntil([&] { return !seen.hotKeys.isEmpty(); }));
    EXPECT_EQ(seen.hotKeys, QList<int>{1});
}

TEST(SystemKeysWithoutDisplay, AnInertStandInSaysWhy) {
    const QByteArray saved = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    struct Case {
        const char *name;
        QString display;
    } cases[] = {{"DISPLAY not set", QString()}, {"no server on that display", QStringLiteral(":64999")}};
    for (const Case &c : cases) {
        std::unique_ptr<GlobalKeys> keys = openGlobalKeys(c.display);
        EXPECT_FALSE(keys->available()) << c.name;
        EXPECT_FALSE(keys->unavailableReason().isEmpty()) << c.name;
        X11Display display(c.display);
        EXPECT_FALSE(display.isOpen()) << c.name;
        EXPECT_FALSE(display.stackBelow(1, 2)) << c.name;
    }
    if (!saved.isEmpty())
        qputenv("DISPLAY", saved);
}

// Three mapped top-level windows, made directly with xcb.
struct Windows {
    xcb_connection_t *c = nullptr;
    QList<xcb_window_t> ids;
    explicit Windows(const QString &display, int count) {
        c = xcb_connect(display.toLocal8Bit().constData(), nullptr);
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        for (int i = 0; i < count; ++i) {
            const xcb_window_t w = xcb_generate_id(c);
            xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, int16_t(10 * i), 0, 100, 100, 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
            xcb_map_window(c, w);
            ids << w;
        }
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    ~Windows() { xcb_disconnect(c); }
};

TEST_F(SystemKeys, StackBelowPutsAWindowDirectlyBehindAnother) {
    Windows w(x->name(), 3);
    X11Display display(x->name());
    ASSERT_TRUE(display.isOpen());
    auto order = [&] {
        QList<quint64> mine;
        for (quint64 id : display.stackingOrder())
            if (w.ids.contains(xcb_window_t(id)))
                mine << id;
        return mine;
    };
    ASSERT_EQ(order(), (QList<quint64>{w.ids[0], w.ids[1], w.ids[2]}));  // bottom first
    // The top window goes directly below the bottom one, then back up
    // directly below the one now on top.
    EXPECT_TRUE(display.stackBelow(w.ids[2], w.ids[0]));
    EXPECT_EQ(order(), (QList<quint64>{w.ids[2], w.ids[0], w.ids[1]}));
    EXPECT_TRUE(display.stackBelow(w.ids[2], w.ids[1]));
    EXPECT_EQ(order(), (QList<quint64>{w.ids[0], w.ids[2], w.ids[1]}));
    EXPECT_FALSE(display.stackBelow(w.ids[0], 0x7fffff));  // a window that does not exist
    EXPECT_FALSE(display.stackBelow(w.ids[0], w.ids[0]));
    EXPECT_EQ(order(), (QList<quint64>{w.ids[0], w.ids[2], w.ids[1]}));
}

} // namespace
