/*
 * Presents a Desktop backed by a peer process reached over a local socket. The peer pushes its
 * window tree as JSON frames, and window queries are answered from that local mirror. Actions go
 * out as numbered requests whose replies are awaited with a time-out. pump() reads pending frames
 * at a limited rate, call() sends one request and waits for it, and synchronise() makes a round
 * trip so the mirror is current. A time-out marks the peer hung until any frame arrives, and a
 * request given up on is tracked so that later pumps resynchronise past it.
 */
#include "platform/ChatsimDesktop.h"

#include "platform/PlatformLogging.h"

#include <QJsonArray>
#include <QLocalSocket>
#include <QThread>

namespace sabeli {

namespace {

const QString kOp = QStringLiteral("op");
const QString kId = QStringLiteral("id");
const QString kWindow = QStringLiteral("w");

// Ids travel as JSON numbers, which QJsonObject holds as double.
double idValue(WindowId w) { return double(w); }

// Any status text other than the four known ones, including a missing one, maps to FailureCode.
DocumentStatus statusFromWire(const QString &s) {
    if (s == QLatin1String("ok"))
        return DocumentStatus::Ok;
    if (s == QLatin1String("nobody"))
        return DocumentStatus::NoBody;
    if (s == QLatin1String("nolib"))
        return DocumentStatus::NoLibrary;
    if (s == QLatin1String("nodoc"))
        return DocumentStatus::NoDocument;
    return DocumentStatus::FailureCode;
}

} // namespace

ChatsimDesktop::ChatsimDesktop(QString socketPath) : m_path(std::move(socketPath)) {}

ChatsimDesktop::~ChatsimDesktop() {
    if (m_socket)
        m_socket->abort();
}

bool ChatsimDesktop::isConnected() const {
    return m_socket && m_socket->state() == QLocalSocket::ConnectedState;
}

// Resets every per-connection value: the frame buffer, mirror tree, foreground, pump clock, hang
// state and awaited ids, so the next connection starts from an empty mirror. m_lastAttempt and
// m_attempts are kept, which preserves the reconnect pause.
void ChatsimDesktop::drop() {
    if (m_attached)
        qCInfo(lcPlatform) << "connection to the chat client lost";
    m_attached = false;
    if (m_socket) {
        m_socket->abort();
        m_socket.reset();
    }
    m_reader.clear();
    m_tree.clear();
    m_foreground = kNoWindow;
    m_lastPump.invalidate();
    m_hung = false;
    m_awaited = m_awaitedPing = m_lateRequest = 0;
    m_answer.reset();
}

// Connects on demand with a bounded wait, refuses a peer running as another user, and subscribes
// with a watch request.
bool ChatsimDesktop::ensureConnected() {
    if (isConnected())
        return true;
    if (m_socket)
        drop();
    // Absent or refusing: try again only after a pause, never in a loop.
    if (m_lastAttempt.isValid() && m_lastAttempt.elapsed() < kReconnectIntervalMs)
        return false;
    m_lastAttempt.restart();
    ++m_attempts;
    m_socket = std::make_unique<QLocalSocket>();
    m_socket->connectToServer(m_path);
    if (!m_socket->waitForConnected(kConnectTimeoutMs)) {
        // Absent most of the time: the robot simply sees no windows.
        qCDebug(lcPlatform) << "chat client not reached at" << m_path << ':' << m_socket->errorString();
        drop();
        return false;
    }
    if (!peerIsSameUser(m_socket->socketDescriptor())) {
        qCWarning(lcPlatform) << "refused the chat client at" << m_path << ": it runs as another user";
        drop();
        return false;
    }
    // The watch request carries no id, so no reply to it is awaited.
    send(QJsonObject{{kOp, QStringLiteral("watch")}});
    qCInfo(lcPlatform) << "connected to the chat client at" << m_path;
    // send() drops the socket if writing stalls, so the state is read again instead of assuming
    // success.
    m_attached = isConnected();
    return m_attached;
}

// Returns false only for a malformed tree frame, or for a frame with neither an event nor a reply
// id. Either makes readAvailable fail, and pump then drops the connection.
bool ChatsimDesktop::handleFrame(const QJsonObject &frame) {
    m_hung = false;  // it speaks again
    const QString event = frame.value(QStringLiteral("ev")).toString();
    if (event == QLatin1String("tree")) {
        if (!m_tree.fromJson(frame))
            return false;
        const double fg = frame.value(QStringLiteral("fg")).toDouble();
        // A foreground id that is 0 or missing reads as no window.
        m_foreground = fg > 0 ? WindowId(fg) : kNoWindow;
        return true;
    }
    if (!frame.contains(QStringLiteral("re")))
        return event.isEmpty() ? false : true;  // unknown events are ignored
    // A reply id of 0 matches nothing, because 0 means none in m_awaited, m_awaitedPing and
    // m_lateRequest.
    const quint64 re = quint64(frame.value(QStringLiteral("re")).toDouble());
    // The peer handles requests in turn: an answer to this one or a later
    // one means it has carried out the one given up on.
    if (re != 0 && re >= m_lateRequest)
        m_lateRequest = 0;
    // Only the request call() is waiting on keeps its reply, while a ping reply only sets a flag.
    if (re != 0 && re == m_awaited)
        m_answer = frame;
    else if (re != 0 && re == m_awaitedPing)
        m_pingAnswered = true;
    // Late answers to requests given up on are dropped here.
    return true;
}

// Appends all readable bytes to the frame buffer and handles each complete frame, leaving a
// partial frame buffered for the next read.
bool ChatsimDesktop::readAvailable() {
    m_reader.append(m_socket->readAll());
    for (;;) {
        QJsonObject frame;
        switch (m_reader.next(frame)) {
        case FrameReader::Result::NeedMore:
            return true;
        case FrameReader::Result::Bad:
            return false;
        case FrameReader::Result::Frame:
            if (!handleFrame(frame))
                return false;
        }
    }
}

// Reads what the socket holds without blocking, at most once per kPumpIntervalMs unless forced. A
// bad frame or a closed socket drops the connection.
void ChatsimDesktop::pump(bool force) {
    if (!m_socket)
        return;
    // Walking a window chain asks many questions in a row; looking at the
    // socket once every few milliseconds is fresh enough between the
    // round trips that bring the mirror up to date anyway.
    if (force || !m_lastPump.isValid() || m_lastPump.elapsed() >= kPumpIntervalMs) {
        m_lastPump.restart();
        if (m_socket->bytesAvailable() > 0 || m_socket->waitForReadyRead(0)) {
            if (!readAvailable()) {
                drop();
                return;
            }
        }
        if (!isConnected()) {
            drop();
            return;
        }
    }
    // A request given up on is still carried out when the peer gets to it.
    // Until then the mirror shows the windows as they were before it, and a
    // read would act on that: emptying an input box by the length of a text
    // it no longer holds, say. One round trip brings the mirror past it.
    if (!force && m_lateRequest && !m_hung)
        synchronise();
}

// Writes one encoded frame and blocks until it is flushed; a stall beyond kSendTimeoutMs drops the
// connection and returns false.
bool ChatsimDesktop::send(QJsonObject message) {
    if (!m_socket)
        return false;
    const QByteArray frame = encodeFrame(message);
    // The peer drops a connection that sends more: the message is refused
    // here, and the connection stays.
    if (frame.size() - 4 > kMaxFrameBytes)
        return false;
    m_socket->write(frame);
    while (m_socket && m_socket->bytesToWrite() > 0) {
        if (!m_socket->waitForBytesWritten(kSendTimeoutMs)) {
            drop();
            return false;
        }
    }
    return m_socket != nullptr;
}

// A posted message is sent with no id and no wait, so nothing of its outcome comes back. Any other
// delivery becomes an awaited call whose reply is ignored.
void ChatsimDesktop::deliver(QJsonObject message, Delivery how) {
    if (how == Delivery::Posted) {
        pump(true);
        if (isConnected())
            send(std::move(message));
        return;
    }
    call(std::move(message), kSendTimeoutMs);
}

// Sends one numbered request and waits up to timeoutMs for the reply carrying its id. probe is set
// only by document(): after kProbeAfterMs a ping goes out, so a slow window can be told from a
// stuck peer, and a probing request that times out is not marked late.
std::optional<QJsonObject> ChatsimDesktop::call(QJsonObject message, int timeoutMs, bool probe) {
    pump(true);
    if (!isConnected())
        return std::nullopt;
    // No second ping goes out while m_awaitedPing is still set.
    if (m_hung) {
        // Like a window whose thread has stopped answering: give up at once,
        // but leave a ping behind so that its return is noticed.
        if (!m_awaitedPing) {
            m_awaitedPing = m_nextId++;
            send(QJsonObject{{kOp, QStringLiteral("ping")}, {kId, double(m_awaitedPing)}});
        }
        return std::nullopt;
    }
    const quint64 id = m_nextId++;
    message.insert(kId, double(id));
    // Only one request is awaited at a time, so a reply arriving later for an earlier id is
    // dropped in handleFrame.
    m_awaited = id;
    m_answer.reset();
    m_pingAnswered = false;
    if (!send(message)) {
        m_awaited = 0;
        return std::nullopt;  // too large to send, or the peer went away
    }
    QElapsedTimer clock;
    clock.start();
    bool probed = false;
    while (isConnected() && !m_answer) {
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0)
            break;
        // A ping only when the answer is slow: the usual case stays one
        // round trip, a silent window is still told from a silent peer.
        if (probe && !probed && clock.elapsed() >= kProbeAfterMs) {
            probed = true;
            m_awaitedPing = m_nextId++;
            send(QJsonObject{{kOp, QStringLiteral("ping")}, {kId, double(m_awaitedPing)}});
            continue;
        }
        // A probing call first waits only until kProbeAfterMs, then sends its ping on the next
        // pass, then waits out the rest. The minimum of 1 ms keeps a zero wait from becoming a
        // bare poll.
        const qint64 wait = probe && !probed ? qMin<qint64>(left, kProbeAfterMs - clock.elapsed()) : left;
        if (m_socket->waitForReadyRead(int(qMax<qint64>(1, wait)))) {
            if (!readAvailable()) {
                drop();
                return std::nullopt;
            }
        } else if (!isConnected()) {
            break;
        }
    }
    if (!isConnected()) {
        drop();
        return std::nullopt;
    }
    // m_awaited is cleared before returning, so a reply that arrives later for this id is dropped.
    m_awaited = 0;
    std::optional<QJsonObject> answer = std::move(m_answer);
    m_answer.reset();
    if (answer) {
        // The ping is forgotten only once its reply has come; until then a later reply to it is
        // still recognised.
        if (m_pingAnswered)
            m_awaitedPing = 0;
        return answer;
    }
    // A document request changes no window; any other may still take
    // effect later.
    if (!probe)
        m_lateRequest = id;
    // Nothing at all within the time-out: the whole peer is stuck.
    if (!(probe && m_pingAnswered))
        m_hung = true;
    else
        m_awaitedPing = 0;
    // After a time-out, a non-probing request becomes late and marks the peer hung. A probe whose
    // ping was answered only clears the ping, because the peer is alive and only the window was
    // slow.
    return std::nullopt;
}

// Sends a sync request and ignores its answer. The peer handles requests in turn, so once sync is
// answered the mirror is past everything sent before it. Returns whether the connection survived.
bool ChatsimDesktop::synchronise() {
    if (!ensureConnected())
        return false;
    call(QJsonObject{{kOp, QStringLiteral("sync")}}, kSendTimeoutMs);
    return isConnected();
}

// ------------------------------------------------------------ window tree

QList<WindowId> ChatsimDesktop::topLevelWindows(const QString &className) {
    // Top-level lookups by class or text, and foreground(), synchronise with a round trip. The
    // per-window queries below only pump and read whatever the mirror already holds.
    synchronise();
    return m_tree.topLevelWindows(className);
}

WindowId ChatsimDesktop::nextTopLevel(const QString &className, WindowId after) {
    pump();
    return m_tree.nextTopLevel(className, after);
}

WindowId ChatsimDesktop::findTopLevelByText(const QString &text) {
    synchronise();
    return m_tree.findTopLevelByText(text);
}

WindowId ChatsimDesktop::firstChild(WindowId parent, const QString &className) {
    pump();
    return m_tree.firstChild(parent, className);
}

WindowId ChatsimDesktop::nextSibling(WindowId window, const QString &className) {
    pump();
    return m_tree.nextSibling(window, className);
}

WindowId ChatsimDesktop::childByText(WindowId parent, const QString &text) {
    pump();
    return m_tree.childByText(parent, text);
}

QString ChatsimDesktop::windowText(WindowId window, int bufferChars) {
    pump();
    const WindowInfo *w = m_tree.find(window);
    // At most bufferChars - 1 characters come back, so bufferChars 5 on "abcdefg" gives "abcd",
    // and a value of 0 or less gives an empty string.
    return w && bufferChars > 0 ? w->text.left(bufferChars - 1) : QString();
}

QString ChatsimDesktop::className(WindowId window) {
    pump();
    const WindowInfo *w = m_tree.find(window);
    return w ? w->className : QString();
}

bool ChatsimDesktop::exists(WindowId window) {
    pump();
    return m_tree.contains(window);
}

bool ChatsimDesktop::isVisible(WindowId window) {
    pump();
    const WindowInfo *w = m_tree.find(window);
    return w && w->visible;
}

bool ChatsimDesktop::isMinimized(WindowId window) {
    pump();
    const WindowInfo *w = m_tree.find(window);
    return w && w->minimized;
}

bool ChatsimDesktop::isEnabled(WindowId window) {
    pump();
    const WindowInfo *w = m_tree.find(window);
    return w && w->enabled;
}

WindowId ChatsimDesktop::parent(WindowId window) {
    pump();
    const WindowInfo *w = m_tree.find(window);
    return w ? w->parent : kNoWindow;
}

QRect ChatsimDesktop::rect(WindowId window) {
    pump();
    const WindowInfo *w = m_tree.find(window);
    return w ? w->rect : QRect();
}

WindowId ChatsimDesktop::foreground() {
    synchronise();
    return m_foreground;
}

// -------------------------------------------------------------- placement

void ChatsimDesktop::moveWindow(WindowId window, const QRect &rect) {
    call(QJsonObject{{kOp, QStringLiteral("move")},
                     {kWindow, idValue(window)},
                     {QStringLiteral("x"), rect.x()},
                     {QStringLiteral("y"), rect.y()},
                     {QStringLiteral("cx"), rect.width()},
                     {QStringLiteral("cy"), rect.height()}},
         kSendTimeoutMs);
}

void ChatsimDesktop::placeBehind(WindowId window, WindowId front) {
    call(QJsonObject{{kOp, QStringLiteral("behind")}, {kWindow, idValue(window)}, {QStringLiteral("front"), idValue(front)}},
         kSendTimeoutMs);
}

quint64 ChatsimDesktop::nativeHandle(WindowId window) {
    pump();
    const WindowInfo *w = m_tree.find(window);
    // Only top-level windows report a native handle; a child or unknown window gives 0.
    return w && w->parent == kNoWindow ? w->native : 0;
}

// --------------------------------------------------------------- messages

void ChatsimDesktop::click(WindowId window, Delivery how) {
    deliver(QJsonObject{{kOp, QStringLiteral("click")}, {kWindow, idValue(window)}}, how);
}

void ChatsimDesktop::key(WindowId window, int virtualKey, Delivery how) {
    deliver(QJsonObject{{kOp, QStringLiteral("key")}, {kWindow, idValue(window)}, {QStringLiteral("vk"), virtualKey}},
            how);
}

void ChatsimDesktop::close(WindowId window, Delivery how) {
    deliver(QJsonObject{{kOp, QStringLiteral("close")}, {kWindow, idValue(window)}}, how);
}

// Reports only whether the peer answered; the answer's content is not checked.
bool ChatsimDesktop::paste(WindowId window) {
    return call(QJsonObject{{kOp, QStringLiteral("paste")}, {kWindow, idValue(window)}}, kSendTimeoutMs)
        .has_value();
}

bool ChatsimDesktop::replaceSelection(WindowId window, const QString &text) {
    return call(QJsonObject{{kOp, QStringLiteral("replace")}, {kWindow, idValue(window)}, {QStringLiteral("text"), text}},
                kSendTimeoutMs)
        .has_value();
}

void ChatsimDesktop::enable(WindowId window, bool enabled) {
    call(QJsonObject{{kOp, QStringLiteral("enable")}, {kWindow, idValue(window)}, {QStringLiteral("on"), enabled}},
         kSendTimeoutMs);
}

void ChatsimDesktop::setForeground(WindowId window) {
    call(QJsonObject{{kOp, QStringLiteral("foreground")}, {kWindow, idValue(window)}}, kSendTimeoutMs);
}

void ChatsimDesktop::showNormal(WindowId window) {
    call(QJsonObject{{kOp, QStringLiteral("shownormal")}, {kWindow, idValue(window)}}, kSendTimeoutMs);
}

// -------------------------------------------------------------- clipboard

bool ChatsimDesktop::openClipboard(WindowId owner) {
    // Success needs both an answer and a true ok field in it.
    const auto answer = call(QJsonObject{{kOp, QStringLiteral("clip.open")}, {kWindow, idValue(owner)}},
                             kSendTimeoutMs);
    return answer && answer->value(QStringLiteral("ok")).toBool();
}

void ChatsimDesktop::emptyClipboard() {
    call(QJsonObject{{kOp, QStringLiteral("clip.empty")}}, kSendTimeoutMs);
}

bool ChatsimDesktop::setClipboardData(const QString &format, const QByteArray &bytes) {
    // The bytes travel as base64 in a Latin-1 string, since a JSON value holds text, not raw
    // bytes.
    return call(QJsonObject{{kOp, QStringLiteral("clip.set")},
                            {QStringLiteral("format"), format},
                            {QStringLiteral("data"), QString::fromLatin1(bytes.toBase64())}},
                kSendTimeoutMs)
        .has_value();
}

void ChatsimDesktop::closeClipboard() {
    call(QJsonObject{{kOp, QStringLiteral("clip.close")}}, kSendTimeoutMs);
}

// --------------------------------------------------------------- browsers

HistoryDocument ChatsimDesktop::document(WindowId browserServer, DocumentRoute route) {
    const auto answer =
        call(QJsonObject{{kOp, QStringLiteral("doc")},
                         {kWindow, idValue(browserServer)},
                         {QStringLiteral("route"), route == DocumentRoute::Direct ? QStringLiteral("direct")
                                                                                   : QStringLiteral("any")}},
             kDocumentTimeoutMs, true);
    // No answer at all, whether from a hung peer, a time-out or a lost connection, reads as
    // NoAnswer.
    if (!answer)
        return HistoryDocument{DocumentStatus::NoAnswer, {}, {}};
    HistoryDocument doc;
    doc.status = statusFromWire(answer->value(QStringLiteral("st")).toString());
    // Text and markup are read only for an Ok status and stay empty otherwise.
    if (doc.status == DocumentStatus::Ok) {
        doc.innerText = answer->value(QStringLiteral("text")).toString();
        doc.innerHtml = answer->value(QStringLiteral("html")).toString();
    }
    return doc;
}

bool ChatsimDesktop::runScript(WindowId browserServer, const QString &script, const QString &language) {
    const auto answer = call(QJsonObject{{kOp, QStringLiteral("script")},
                                         {kWindow, idValue(browserServer)},
                                         {QStringLiteral("text"), script},
                                         {QStringLiteral("language"), language}},
                             kSendTimeoutMs);
    return answer && answer->value(QStringLiteral("ok")).toBool();
}

// Blocks the calling thread without reading frames, so the mirror catches up on the next pump.
void ChatsimDesktop::pause(int milliseconds) {
    QThread::msleep(ulong(milliseconds));
}

} // namespace sabeli
