#pragma once
// One robot per home folder. The first start on a home holds a lock in it
// and listens on a local socket beside the lock; a later start on the same
// home hands its command line to that instance over the socket and ends, so
// that no buyer is answered by two monitoring loops.
//
// The lock is an advisory lock on an open file: the system drops it with
// the process, so an instance that crashed or was killed never blocks the
// next start, and the socket it left behind is replaced by the next holder.
//
// How the running instance acts on a handed-over start:
//   SingleInstance instance(home);
//   if (instance.claim(args) == SingleInstance::Claim::HandedOver) return 0;
//   QObject::connect(&instance, &SingleInstance::laterStart,
//                    [&](const LaterStart &start) { ... });
// The robot applies the start's shop account (RobotSession::takeLaterStart);
// a program with windows also implements LaterStartWindows.
#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

namespace sabeli {

// The command line of a later start, as the running instance reads it.
struct LaterStart {
    QStringList args;   // as given, without the program's name
    bool hasShop = false;
    QString shop;       // the "tbid=" argument's account, when hasShop
    QString open;       // `--open=NAME`: the window to open; empty: the main window

    static LaterStart fromArguments(const QStringList &args);
};

// What a program with windows does for a later start: it brings its main
// window forward, or opens the window the start names.
class LaterStartWindows {
public:
    virtual ~LaterStartWindows() = default;
    virtual void showMainWindow() = 0;
    // `name` as given to --open; a name the program does not know shows the
    // main window.
    virtual void openWindow(const QString &name) = 0;
};

// showMainWindow() or openWindow() as `start` asks.
void showForLaterStart(const LaterStart &start, LaterStartWindows &windows);

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        Primary,     // this process serves the home; laterStart() reports later starts
        HandedOver,  // another process serves it and has taken the arguments
        Busy,        // another process serves it (nothing handed over)
        Failed,      // neither: error() says why
    };

    // `home`: the home folder, ending with "/".
    explicit SingleInstance(const QString &home, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Becomes the home's instance, or hands `args` to the one that is.
    // `handOver` false only asks: Busy when another instance serves the home.
    Claim claim(const QStringList &args, bool handOver = true);

    // Why the last claim failed (English, for a terminal or a message).
    const QString &error() const { return m_error; }
    // The lock file and the socket of a home.
    static QString lockPath(const QString &home);
    static QString socketPath(const QString &home);

    // How long a later start waits for the running instance to answer.
    static constexpr int kHandOverMs = 5000;
    void setHandOverMs(int ms) { m_handOverMs = ms; }
    // The largest command line taken from a later start.
    static constexpr qint64 kMaxMessageBytes = 64 * 1024;

signals:
    // A later start handed over its command line.
    void laterStart(const sabeli::LaterStart &start);

private:
    bool tryLock();
    bool listen();
    Claim handOver(const QStringList &args);
    void readFrom(QLocalSocket *socket);

    QString m_home;
    QString m_error;
    int m_lockFd = -1;
    int m_handOverMs = kHandOverMs;
    QLocalServer *m_server = nullptr;
};

} // namespace sabeli
