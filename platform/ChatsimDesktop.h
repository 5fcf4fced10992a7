#pragma once
// The desktop as the stand-in chat client (chatsim) shows it, reached over
// a local socket. The window tree is mirrored from what chatsim pushes, so
// walking windows costs no round trip; documents, clipboard and sent
// messages are asked for and waited on, posted messages are not.
//
// With chatsim absent, refusing or gone the desktop has no windows. A new
// connection is tried at most once a second, when windows are listed. A
// peer that sends garbage, oversized frames or an unusable tree is dropped.
#include "platform/Desktop.h"
#include "platform/DesktopProtocol.h"
#include "platform/WindowTree.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>

class QLocalSocket;

namespace sabeli {

class ChatsimDesktop : public Desktop {
public:
    static constexpr int kReconnectIntervalMs = 1000;
    static constexpr int kConnectTimeoutMs = 500;
    // Sent messages other than the document request wait this long.
    static constexpr int kSendTimeoutMs = 1000;
    // A document request that has no answer after this long is followed by
    // a ping, to tell a hung window from a hung chat client.
    static constexpr int kProbeAfterMs = 50;
    static constexpr int kPumpIntervalMs = 2;

    explicit ChatsimDesktop(QString socketPath = desktopSocketPath());
    ~ChatsimDesktop() override;

    bool isConnected() const;
    const QString &socketPath() const { return m_path; }
    // Connection attempts made so far (for checking the back-off).
    int connectAttempts() const { return m_attempts; }

    QList<WindowId> topLevelWindows(const QString &className) override;
    WindowId nextTopLevel(const QString &className, WindowId after) override;
    WindowId findTopLevelByText(const QString &text) override;
    WindowId firstChild(WindowId parent, const QString &className) override;
    WindowId nextSibling(WindowId window, const QString &className) override;
    WindowId childByText(WindowId parent, const QString &text) override;
    QString windowText(WindowId window, int bufferChars) override;
    QString className(WindowId window) override;
    bool exists(WindowId window) override;
    bool isVisible(WindowId window) override;
    bool isMinimized(WindowId window) override;
    bool isEnabled(WindowId window) override;
    WindowId parent(WindowId window) override;
    QRect rect(WindowId window) override;
    WindowId foreground() override;
    void moveWindow(WindowId window, const QRect &rect) override;
    void placeBehind(WindowId window, WindowId front) override;
    quint64 nativeHandle(WindowId window) override;

    void click(WindowId window, Delivery how) override;
    void key(WindowId window, int virtualKey, Delivery how) override;
    void close(WindowId window, Delivery how) override;
    bool paste(WindowId window) override;
    bool replaceSelection(WindowId window, const QString &text) override;
    void enable(WindowId window, bool enabled) override;
    void setForeground(WindowId window) override;
    void showNormal(WindowId window) override;

    bool openClipboard(WindowId owner) override;
    void emptyClipboard() override;
    bool setClipboardData(const QString &format, const QByteArray &bytes) override;
    void closeClipboard() override;

    HistoryDocument document(WindowId browserServer, DocumentRoute route) override;
    bool runScript(WindowId browserServer, const QString &script, const QString &language) override;
    void pause(int milliseconds) override;

private:
    // Connects when not connected and the back-off allows; then brings the
    // mirror up to date with one round trip.
    bool synchronise();
    bool ensureConnected();
    // Reads whatever has arrived without waiting (unless it looked very
    // recently and `force` is off).
    void pump(bool force = false);
    bool readAvailable();
    bool handleFrame(const QJsonObject &frame);
    void drop();
    // False when nothing was sent: the frame is larger than a peer accepts,
    // or the connection broke.
    bool send(QJsonObject message);
    void deliver(QJsonObject message, Delivery how);
    // Sends a request and waits for its answer. With `probe` a ping follows
    // the request, so that a silent window can be told from a silent peer.
    std::optional<QJsonObject> call(QJsonObject message, int timeoutMs, bool probe = false);

    QString m_path;
    std::unique_ptr<QLocalSocket> m_socket;
    FrameReader m_reader;
    WindowTree m_tree;
    WindowId m_foreground = kNoWindow;
    QElapsedTimer m_lastAttempt;
    QElapsedTimer m_lastPump;
    int m_attempts = 0;
    bool m_attached = false;  // connected, until the connection is dropped
    quint64 m_nextId = 1;
    quint64 m_awaited = 0;       // the request being waited for
    quint64 m_awaitedPing = 0;   // the ping sent behind it
    quint64 m_lateRequest = 0;   // a request that timed out, not yet carried out
    std::optional<QJsonObject> m_answer;
    bool m_pingAnswered = false;
    // The peer let a request time out and has sent nothing since: further
    // requests give up at once until it speaks again.
    bool m_hung = false;
};

} // namespace sabeli
