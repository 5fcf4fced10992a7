// The socket between the robot and chatsim: frames, the mirrored window
// tree, and peers that cannot be trusted.
#include "platform/ChatsimDesktop.h"
#include "platform/DesktopProtocol.h"
#include "platform/WindowTree.h"

#include <QThread>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace sabeli;

namespace {

QByteArray header(quint32 length) {
    QByteArray h(4, '\0');
    qToBigEndian<quint32>(length, h.data());
    return h;
}

TEST(FrameReader, CutsFramesAndRefusesWhatCannotBeTrusted) {
    const QByteArray one = encodeFrame(QJsonObject{{QStringLiteral("a"), 1}});
    const QByteArray two = encodeFrame(QJsonObject{{QStringLiteral("b"), QStringLiteral("中文")}});
    struct Case {
        const char *name;
        QByteArray bytes;
        QList<FrameReader::Result> results;
    } cases[] = {
        {"two in one chunk", one + two,
         {FrameReader::Result::Frame, FrameReader::Result::Frame, FrameReader::Result::NeedMore}},
        {"partial header", one.left(3), {FrameReader::Result::NeedMore}},
        {"partial body", one.left(one.size() - 1), {FrameReader::Result::NeedMore}},
        {"oversized announced", header(quint32(kMaxFrameBytes) + 1), {FrameReader::Result::Bad}},
        {"huge announced", header(0xffffffffu) + "{}", {FrameReader::Result::Bad}},
        {"not json", header(5) + "hello", {FrameReader::Result::Bad}},
        {"json array", header(2) + "[]", {FrameReader::Result::Bad}},
    };
    for (const Case &c : cases) {
        FrameReader reader;
        reader.append(c.bytes);
        for (FrameReader::Result expected : c.results) {
            QJsonObject frame;
            EXPECT_EQ(reader.next(frame), expected) << c.name;
        }
    }
}

TEST(WindowTreeWire, RoundTripKeepsOrderTextsAndFlags) {
    WindowTree tree;
    const WindowId a = tree.create(kNoWindow, QStringLiteral("StandardFrame"), QStringLiteral("甲 - 店"));
    const WindowId c1 = tree.create(a, QStringLiteral("X"), QStringLiteral("一"));
    const WindowId c2 = tree.create(a, QStringLiteral("X"), QStringLiteral("二"));
    tree.setVisible(c2, false);
    const WindowId b = tree.create(kNoWindow, QStringLiteral("StandardWindow"));
    tree.setMinimized(b, true);
    tree.setRect(a, QRect(-20, 30, 560, 480));
    tree.setNative(a, 0x3a00007);

    WindowTree copy;
    ASSERT_TRUE(copy.fromJson(tree.toJson()));
    EXPECT_EQ(copy.topLevels(), (QList<WindowId>{b, a}));
    EXPECT_EQ(copy.find(a)->rect, QRect(-20, 30, 560, 480));
    EXPECT_EQ(copy.find(a)->native, 0x3a00007u);
    EXPECT_EQ(copy.find(b)->native, 0u);
    EXPECT_EQ(copy.firstChild(a, QStringLiteral("X")), c1);
    EXPECT_EQ(copy.nextSibling(c1, QStringLiteral("X")), c2);
    EXPECT_FALSE(copy.find(c2)->visible);
    EXPECT_TRUE(copy.find(b)->minimized);
    EXPECT_EQ(copy.find(a)->text, QStringLiteral("甲 - 店"));
}

TEST(WindowTreeWire, RefusesMalformedTrees) {
    auto win = [](double id, double parent) {
        return QJsonArray{id, parent, QStringLiteral("C"), QString(), 3, 0, 0, 0, 0};
    };
    struct Case {
        const char *name;
        QJsonObject json;
    } cases[] = {
        {"child before parent", QJsonObject{{"w", QJsonArray{win(2, 1), win(1, 0)}}, {"top", QJsonArray{1}}}},
        {"repeated id", QJsonObject{{"w", QJsonArray{win(1, 0), win(1, 0)}}, {"top", QJsonArray{1}}}},
        {"zero id", QJsonObject{{"w", QJsonArray{win(0, 0)}}, {"top", QJsonArray{0}}}},
        {"fractional id", QJsonObject{{"w", QJsonArray{win(1.5, 0)}}, {"top", QJsonArray{1.5}}}},
        {"missing from top", QJsonObject{{"w", QJsonArray{win(1, 0), win(3, 0)}}, {"top", QJsonArray{1}}}},
        {"child in top", QJsonObject{{"w", QJsonArray{win(1, 0), win(2, 1)}}, {"top", QJsonArray{1, 2}}}},
        {"short row", QJsonObject{{"w", QJsonArray{QJsonArray{1, 0}}}, {"top", QJsonArray{1}}}},
        {"text not a string", QJsonObject{{"w", QJsonArray{QJsonArray{1, 0, "C", 5, 3, 0, 0, 0, 0}}},
                                          {"top", QJsonArray{1}}}},
        {"negative native id", QJsonObject{{"w", QJsonArray{QJsonArray{1, 0, "C", "", 3, 0, 0, 0, 0, -4}}},
                                           {"top", QJsonArray{1}}}},
    };
    for (const Case &c : cases) {
        WindowTree tree;
        tree.create(kNoWindow, QStringLiteral("Keep"));
        EXPECT_FALSE(tree.fromJson(c.json)) << c.name;
        EXPECT_EQ(tree.size(), 1) << c.name;  // unchanged
    }
}

// A peer on a Unix socket that sends one payload to whoever connects and
// then waits for the connection to be closed by the other side.
TEST(WindowTreeWire, PlaceBehindMovesOnlyTopLevelWindows) {
    WindowTree tree;
    const WindowId a = tree.create(kNoWindow, QStringLiteral("A"));
    const WindowId b = tree.create(kNoWindow, QStringLiteral("B"));
    const WindowId c = tree.create(kNoWindow, QStringLiteral("C"));
    const WindowId child = tree.create(a, QStringLiteral("Child"));
    ASSERT_EQ(tree.topLevels(), (QList<WindowId>{c, b, a}));
    EXPECT_TRUE(tree.placeBehind(a, c));
    EXPECT_EQ(tree.topLevels(), (QList<WindowId>{c, a, b}));
    EXPECT_TRUE(tree.placeBehind(c, b));  // from the front to the back
    EXPECT_EQ(tree.topLevels(), (QList<WindowId>{a, b, c}));
    EXPECT_FALSE(tree.placeBehind(child, b));
    EXPECT_FALSE(tree.placeBehind(b, child));
    EXPECT_FALSE(tree.placeBehind(b, b));
    EXPECT_FALSE(tree.placeBehind(b, 0x7777));
    EXPECT_EQ(tree.topLevels(), (QList<WindowId>{a, b, c}));
}

class RawPeer {
public:
    RawPeer(const QString &path, QByteArray payload) : m_payload(std::move(payload)) {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray p = path.toLocal8Bit();
        std::memcpy(addr.sun_path, p.constData(), size_t(p.size()));
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        ::listen(m_fd, 1);
        m_thread = std::thread([this] {
            const int c = ::accept(m_fd, nullptr, nullptr);
            if (c < 0)
                return;
            [[maybe_unused]] auto w = ::write(c, m_payload.constData(), size_t(m_payload.size()));
            timeval tv{5, 0};
            ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            char buf[4096];
            while (::read(c, buf, sizeof buf) > 0) {
            }
            m_closedByClient = true;
            ::close(c);
        });
    }
    ~RawPeer() {
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        if (m_thread.joinable())
            m_thread.join();
    }
    bool closedByClient() {
        if (m_thread.joinable())
            m_thread.join();
        return m_closedByClient;
    }

private:
    QByteArray m_payload;
    int m_fd = -1;
    std::thread m_thread;
    bool m_closedByClient = false;
};

TEST(ChatsimDesktopPeer, GarbageOrOversizedFramesDropThePeer) {
    auto tree = [](const QJsonArray &windows, const QJsonArray &top) {
        return encodeFrame(QJsonObject{{"ev", "tree"}, {"w", windows}, {"top", top}});
    };
    const QJsonArray goodWindow{1, 0, "StandardFrame", "甲 - 店", 3, 0, 0, 0, 0};
    struct Case {
        const char *name;
        QByteArray payload;
    } cases[] = {
        {"not json", header(9) + "not json!"},
        {"oversized", header(quint32(kMaxFrameBytes) + 1) + QByteArray(1024, 'x')},
        {"bad tree after a good one",
         tree(QJsonArray{goodWindow}, QJsonArray{1}) + tree(QJsonArray{QJsonArray{2, 7, "C", "", 3, 0, 0, 0, 0}}, QJsonArray{})},
        {"frame without event or answer", encodeFrame(QJsonObject{{"x", 1}})},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/desktop");
        RawPeer peer(path, c.payload);
        ChatsimDesktop desktop(path);
        // The peer's bytes arrive on their own time and a scan never waits
        // for events: scan until they have been read (bounded).
        bool empty = true;
        for (int i = 0; i < 200; ++i) {
            empty = empty && desktop.topLevelWindows(QString()).isEmpty();
            if (!desktop.isConnected())
                break;
            QThread::msleep(10);
        }
        EXPECT_TRUE(empty) << c.name;
        EXPECT_FALSE(desktop.isConnected()) << c.name;
        EXPECT_TRUE(peer.closedByClient()) << c.name;
        EXPECT_EQ(desktop.connectAttempts(), 1) << c.name;
    }
}

TEST(ChatsimDesktopPeer, SocketPathFollowsTheEnvironment) {
    const QByteArray saved = qgetenv("SABELI_DESKTOP");
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    QTemporaryDir dir;
    qputenv("SABELI_DESKTOP", "/some/where");
    EXPECT_EQ(desktopSocketPath(), QStringLiteral("/some/where"));
    qunsetenv("SABELI_DESKTOP");
    qputenv("XDG_RUNTIME_DIR", dir.path().toUtf8());
    EXPECT_EQ(desktopSocketPath(), dir.path() + QStringLiteral("/sabeli-desktop"));
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(desktopSocketPath(), QStringLiteral("/tmp/sabeli-%1/desktop").arg(getuid()));
    QString error;
    EXPECT_TRUE(prepareSocketFolder(desktopSocketPath(), error)) << error.toStdString();
    qputenv("SABELI_DESKTOP", saved);
    if (saved.isEmpty())
        qunsetenv("SABELI_DESKTOP");
    if (!runtime.isEmpty())
        qputenv("XDG_RUNTIME_DIR", runtime);
}

} // namespace
