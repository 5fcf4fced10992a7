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

#include <atomic>
#include <cstring>
#include <future>

#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace sabeli;

namespace {

// Builds the 4-byte big-endian length prefix that precedes a frame's body, so a case can announce
// a length that differs from what follows; header(5) gives the bytes 00 00 00 05.
QByteArray header(quint32 length) {
    QByteArray h(4, '\0');
    qToBigEndian<quint32>(length, h.data());
    return h;
}

// Each case feeds its bytes to a fresh FrameReader and checks the results of successive next()
// calls. A complete object gives Frame, too few bytes give NeedMore, and an announced length over
// kMaxFrameBytes or a body that is not a JSON object gives Bad.
TEST(FrameReader, CutsFramesAndRefusesWhatCannotBeTrusted) {
    const QByteArray one = encodeFrame(QJsonObject{{QStringLiteral("a"), 1}});
    // The non-ASCII value makes the body's byte count differ from its character count.
    const QByteArray two = encodeFrame(QJsonObject{{QStringLiteral("b"), QStringLiteral("中文")}});
    // results lists what each next() call must return, in order. "two in one chunk" ends with
    // NeedMore once both frames are taken. "huge announced" is refused even though a body follows
    // the header.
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
        // A new reader per case keeps bytes left over from one case out of the next.
        FrameReader reader;
        reader.append(c.bytes);
        for (FrameReader::Result expected : c.results) {
            QJsonObject frame;
            EXPECT_EQ(reader.next(frame), expected) << c.name;
        }
    }
}

// Builds a tree, serialises it with toJson and loads it into an empty tree, then checks that
// order, geometry, native ids, hidden and minimised flags and non-ASCII text all survive.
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
    // b was created after a and is listed first, so topLevels puts the newest top-level window in
    // front, and the copy keeps that order.
    EXPECT_EQ(copy.topLevels(), (QList<WindowId>{b, a}));
    EXPECT_EQ(copy.find(a)->rect, QRect(-20, 30, 560, 480));
    EXPECT_EQ(copy.find(a)->native, 0x3a00007u);
    // Only a was given a native id, so b's must come back as 0.
    EXPECT_EQ(copy.find(b)->native, 0u);
    // Filtering by class "X" finds c1 and then c2, the order in which the children were created.
    EXPECT_EQ(copy.firstChild(a, QStringLiteral("X")), c1);
    EXPECT_EQ(copy.nextSibling(c1, QStringLiteral("X")), c2);
    EXPECT_FALSE(copy.find(c2)->visible);
    EXPECT_TRUE(copy.find(b)->minimized);
    EXPECT_EQ(copy.find(a)->text, QStringLiteral("甲 - 店"));
}

// Each malformed tree must be refused, and the tree it was loaded into must be left as it was.
TEST(WindowTreeWire, RefusesMalformedTrees) {
    // A row holds id, parent, class name, text and five more numbers; parent 0 marks a top-level
    // window. In the last case an optional tenth element carries the native id.
    auto win = [](double id, double parent) {
        return QJsonArray{id, parent, QStringLiteral("C"), QString(), 3, 0, 0, 0, 0};
    };
    // Rows must come after their parent, ids must be unique positive integers, every top-level row
    // must appear in "top" and no child may, rows must be full length, text must be a string, and
    // a native id must not be negative.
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
        // The window that is already there shows whether a refused load left the tree half-filled:
        // the size must stay 1.
        tree.create(kNoWindow, QStringLiteral("Keep"));
        EXPECT_FALSE(tree.fromJson(c.json)) << c.name;
        EXPECT_EQ(tree.size(), 1) << c.name;  // unchanged
    }
}

// A peer on a Unix socket that sends one payload to whoever connects and
// then waits for the connection to be closed by the other side.
TEST(WindowTreeWire, PlaceBehindMovesOnlyTopLevelWindows) {
    // placeBehind(w, other) moves top-level w to just after other in the topLevels order. Windows
    // created as a, b, c are listed c, b, a.
    WindowTree tree;
    const WindowId a = tree.create(kNoWindow, QStringLiteral("A"));
    const WindowId b = tree.create(kNoWindow, QStringLiteral("B"));
    const WindowId c = tree.create(kNoWindow, QStringLiteral("C"));
    const WindowId child = tree.create(a, QStringLiteral("Child"));
    ASSERT_EQ(tree.topLevels(), (QList<WindowId>{c, b, a}));
    // Taking a from the back and putting it behind c turns {c, b, a} into {c, a, b}.
    EXPECT_TRUE(tree.placeBehind(a, c));
    EXPECT_EQ(tree.topLevels(), (QList<WindowId>{c, a, b}));
    EXPECT_TRUE(tree.placeBehind(c, b));  // from the front to the back
    EXPECT_EQ(tree.topLevels(), (QList<WindowId>{a, b, c}));
    // Refused when either window is a child, when both are the same window, or when an id was
    // never created; a refusal leaves the order as it was.
    EXPECT_FALSE(tree.placeBehind(child, b));
    EXPECT_FALSE(tree.placeBehind(b, child));
    EXPECT_FALSE(tree.placeBehind(b, b));
    EXPECT_FALSE(tree.placeBehind(b, 0x7777));
    EXPECT_EQ(tree.topLevels(), (QList<WindowId>{a, b, c}));
}

// A local socket listening at `path`, for one peer.
int listenAt(const QString &path) {
    // Creates a stream socket bound at path and listening with a backlog of one.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray p = path.toLocal8Bit();
    // addr was zero-filled, so the bytes after the copied path end it; the path must be shorter
    // than sun_path.
    std::memcpy(addr.sun_path, p.constData(), size_t(p.size()));
    ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    ::listen(fd, 1);
    return fd;
}

// The server thread accepts one connection and writes the whole payload at once. It then reads and
// discards bytes until read stops returning data, and after that it sets the flag and closes its
// end.
class RawPeer {
public:
    RawPeer(const QString &path, QByteArray payload) : m_payload(std::move(payload)) {
        m_fd = listenAt(path);
        m_thread = std::thread([this] {
            const int c = ::accept(m_fd, nullptr, nullptr);
            if (c < 0)
                return;
            [[maybe_unused]] auto w = ::write(c, m_payload.constData(), size_t(m_payload.size()));
            // The five-second receive timeout bounds the read loop, so the thread ends even if the
            // client keeps the socket open.
            timeval tv{5, 0};
            ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            char buf[4096];
            while (::read(c, buf, sizeof buf) > 0) {
            }
            m_closedByClient = true;
            ::close(c);
        });
    }
    // Shutting down the listening socket makes an accept still waiting in the thread return an
    // error, so the join below can finish when no client ever connected.
    ~RawPeer() {
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        if (m_thread.joinable())
            m_thread.join();
    }
    // Joins first, so the flag is read only after the thread has written it. This blocks until the
    // read loop has ended.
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

// Each case has the peer send bytes that ChatsimDesktop must refuse. The desktop must then drop
// the connection without having shown a window, close its end, and not connect a second time.
TEST(ChatsimDesktopPeer, GarbageOrOversizedFramesDropThePeer) {
    // Wraps rows and a top-level list in a "tree" event frame.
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
        // Up to 200 scans 10 ms apart, about two seconds. empty stays true only if every scan
        // found no windows.
        for (int i = 0; i < 200; ++i) {
            empty = empty && desktop.topLevelWindows(QString()).isEmpty();
            if (!desktop.isConnected())
                break;
            QThread::msleep(10);
        }
        EXPECT_TRUE(empty) << c.name;
        EXPECT_FALSE(desktop.isConnected()) << c.name;
        EXPECT_TRUE(peer.closedByClient()) << c.name;
        // One attempt means the desktop did not reconnect after dropping the peer.
        EXPECT_EQ(desktop.connectAttempts(), 1) << c.name;
    }
}

// A chat client that falls behind: the first text written into its input
// box it carries out only after the robot has given up waiting, and it
// reports the box emptied (the backspaces posted before the text) before it
// reports the text. Every other request it answers in turn.
class LaggingPeer {
public:
    // Id of the input box row in the trees this peer sends; its parent is the frame with id 1.
    static constexpr WindowId kBox = 2;

    explicit LaggingPeer(const QString &path) {
        m_fd = listenAt(path);
        m_thread = std::thread([this] { serve(); });
    }
    // resume() runs first: if serve() still holds a write on m_go, the join would otherwise wait
    // for good.
    ~LaggingPeer() {
        resume();
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        if (m_thread.joinable())
            m_thread.join();
    }
    // Lets the peer get on with the write it holds, up to the emptied box.
    void resume() {
        // exchange makes only the first call act, because a promise's value can be set once. The
        // wait returns once the emptied box has been sent, or once serve() has ended without
        // sending it.
        if (!m_resumed.exchange(true)) {
            m_go.set_value();
            m_emptied.get_future().wait();
        }
    }

private:
    // Reads frames with "op" and "id". "watch" is answered with a tree whose box holds the old
    // text. The first "replace" is held with no answer until resume(), and then only the emptied
    // box is sent. The next request of any kind first gets the held text's tree and the late reply
    // for the held id, then its own reply.
    void serve() {
        const int c = ::accept(m_fd, nullptr, nullptr);
        if (c < 0) {
            // m_emptied is still fulfilled here, so resume() does not wait for good when no client
            // came.
            m_emptied.set_value();
            return;
        }
        timeval tv{10, 0};
        ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        auto send = [c](const QJsonObject &frame) {
            const QByteArray bytes = encodeFrame(frame);
            [[maybe_unused]] auto n = ::write(c, bytes.constData(), size_t(bytes.size()));
        };
        auto tree = [](const QString &box) {
            return QJsonObject{{"ev", "tree"},
                               {"w", QJsonArray{QJsonArray{1, 0, "StandardFrame", "甲 - 店", 3, 0, 0, 0, 0},
                                                QJsonArray{int(kBox), 1, "RichEditComponent", box, 3, 0, 0, 0, 0}}},
                               {"top", QJsonArray{1}}};
        };
        FrameReader reader;
        // 0 means nothing is held. Ids are kept as double because that is how QJsonValue gives
        // numbers.
        double heldId = 0;
        QString heldText;
        bool emptiedSent = false;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(c, buf, sizeof buf)) > 0) {
            reader.append(QByteArray(buf, int(n)));
            QJsonObject f;
            while (reader.next(f) == FrameReader::Result::Frame) {
                const QString op = f.value("op").toString();
                const double id = f.value("id").toDouble();
                if (op == "watch") {
                    send(tree(QStringLiteral("旧文")));
                } else if (op == "replace" && !heldId) {
                    heldId = id;
                    heldText = f.value("text").toString();
                    // While this waits, nothing more is read from the socket, so the desktop's
                    // replace gets no answer and gives up.
                    m_go.get_future().wait();
                    send(tree(QString()));
                    emptiedSent = true;
                    m_emptied.set_value();
                } else {
                    if (heldId) {
                        send(tree(heldText));
                        send(QJsonObject{{"re", heldId}});
                        heldId = 0;
                    }
                    // A request without an id gets no reply.
                    if (id)
                        send(QJsonObject{{"re", id}});
                }
            }
        }
        // Fulfilled here if no replace arrived, so resume() can return.
        if (!emptiedSent)
            m_emptied.set_value();
        ::close(c);
    }

    int m_fd = -1;
    std::thread m_thread;
    // m_go is released by resume(); m_emptied is fulfilled after the emptied tree is sent or when
    // serve() ends without one; m_resumed makes resume() act once.
    std::promise<void> m_go;
    std::promise<void> m_emptied;
    std::atomic<bool> m_resumed{false};
};

TEST(ChatsimDesktopPeer, AReadAfterAWriteGivenUpOnShowsTheWriteOnceThePeerCarriesItOut) {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/desktop");
    LaggingPeer peer(path);
    ChatsimDesktop desktop(path);
    // The "watch" answer gives one top-level frame and a box holding the old text.
    ASSERT_EQ(desktop.topLevelWindows(QString()).size(), 1);
    ASSERT_EQ(desktop.windowText(LaggingPeer::kBox, Desktop::kInputBuffer), QStringLiteral("旧文"));

    // The peer holds this write, so replaceSelection gives up and reports failure.
    EXPECT_FALSE(desktop.replaceSelection(LaggingPeer::kBox, QStringLiteral("新")));
    // Returns only after the peer has sent the tree with the emptied box.
    peer.resume();
    // The box is not empty: the text given up on is in it. Writing into it
    // by what an out-of-date read says would put the text in twice.
    EXPECT_EQ(desktop.windowText(LaggingPeer::kBox, Desktop::kInputBuffer), QStringLiteral("新"));
    // The late reply to the write that was given up on does not cost the connection.
    EXPECT_TRUE(desktop.isConnected());
}

// The socket path comes from SABELI_DESKTOP when it is set. Otherwise it is XDG_RUNTIME_DIR plus
// "/sabeli-desktop", and otherwise /tmp/sabeli-<uid>/desktop.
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
    // The folder for the fallback path under /tmp must be preparable; the reason is printed if it
    // is not.
    const Status prepared = prepareSocketFolder(desktopSocketPath());
    EXPECT_TRUE(prepared.ok()) << prepared.reason().toStdString();
    // qputenv followed by qunsetenv for an empty saved value puts SABELI_DESKTOP back whether or
    // not it was set before.
    qputenv("SABELI_DESKTOP", saved);
    if (saved.isEmpty())
        qunsetenv("SABELI_DESKTOP");
    if (!runtime.isEmpty())
        qputenv("XDG_RUNTIME_DIR", runtime);
}

} // namespace
