#include "app/SingleInstance.h"

#include "settings/SabeliApp.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace sabeli {

namespace {

const QString kLockName = QStringLiteral("sabeli.lock");
const QString kSocketName = QStringLiteral("sabeli.sock");
const QString kOpenOption = QStringLiteral("--open=");
// A socket's path is limited by the system (sun_path, 108 bytes with its
// terminator); a longer one goes to the user's runtime folder.
constexpr qsizetype kMaxSocketPathBytes = 100;
// The answer of the running instance once it has the command line.
constexpr char kTaken = 'k';

// The message: a 4-byte big-endian length, then the arguments in UTF-8,
// each ended by a NUL.
QByteArray encode(const QStringList &args) {
    QByteArray body;
    for (const QString &arg : args) {
        body += arg.toUtf8();
        body += '\0';
    }
    QByteArray message(4, '\0');
    qToBigEndian(quint32(body.size()), message.data());
    return message + body;
}

QStringList decode(const QByteArray &body) {
    QStringList args;
    qsizetype start = 0;
    for (qsizetype i = 0; i < body.size(); ++i)
        if (body.at(i) == '\0') {
            args << QString::fromUtf8(body.mid(start, i - start));
            start = i + 1;
        }
    return args;
}

} // namespace

LaterStart LaterStart::fromArguments(const QStringList &args) {
    LaterStart start;
    start.args = args;
    // An empty account ("tbid=" alone) names no account: the one in use stays.
    start.hasShop = SabeliApp::shopFromArguments(args, start.shop) && !start.shop.isEmpty();
    for (const QString &arg : args)
        if (arg.startsWith(kOpenOption)) {
            start.open = arg.mid(kOpenOption.size());
            break;
        }
    return start;
}

void showForLaterStart(const LaterStart &start, LaterStartWindows &windows) {
    if (start.open.isEmpty())
        windows.showMainWindow();
    else
        windows.openWindow(start.open);
}

SingleInstance::SingleInstance(const QString &home, QObject *parent) : QObject(parent), m_home(home) {
    if (!m_home.endsWith(QLatin1Char('/')))
        m_home += QLatin1Char('/');
}

SingleInstance::~SingleInstance() {
    if (m_server) {
        // Only the lock's holder removes the socket: it is its own.
        m_server->close();
        QFile::remove(socketPath(m_home));
    }
    if (m_lockFd >= 0)
        ::close(m_lockFd);  // drops the lock
}

QString SingleInstance::lockPath(const QString &home) { return QDir(home).filePath(kLockName); }

QString SingleInstance::socketPath(const QString &home) {
    const QString inHome = QDir(home).filePath(kSocketName);
    if (QFile::encodeName(inHome).size() <= kMaxSocketPathBytes)
        return inHome;
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        runtime = QDir::tempPath();
    const QByteArray id = QCryptographicHash::hash(QFile::encodeName(QDir(home).absolutePath()),
                                                   QCryptographicHash::Sha256)
                              .toHex()
                              .left(24);
    return QDir(runtime).filePath(QStringLiteral("sabeli-%1.sock").arg(QString::fromLatin1(id)));
}

bool SingleInstance::tryLock() {
    const QByteArray path = QFile::encodeName(lockPath(m_home));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        m_error = QStringLiteral("cannot open %1: %2").arg(lockPath(m_home), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_lockFd = fd;
    return true;
}

bool SingleInstance::listen() {
    const QString path = socketPath(m_home);
    // What is there was left by an instance that ended without cleaning up:
    // the lock says no other instance is alive.
    QLocalServer::removeServer(path);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        m_error = QStringLiteral("cannot listen on %1: %2").arg(path, m_server->errorString());
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            readFrom(socket);
        }
    });
    return true;
}

void SingleInstance::readFrom(QLocalSocket *socket) {
    if (socket->bytesAvailable() < 4)
        return;
    char head[4];
    socket->peek(head, 4);
    const quint32 size = qFromBigEndian<quint32>(head);
    if (size > kMaxMessageBytes) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    if (socket->bytesAvailable() < 4 + qint64(size))
        return;
    socket->skip(4);
    const QStringList args = decode(socket->read(size));
    socket->write(&kTaken, 1);
    socket->flush();
    socket->disconnectFromServer();
    emit laterStart(LaterStart::fromArguments(args));
}

SingleInstance::Claim SingleInstance::claim(const QStringList &args, bool handOverArgs) {
    m_error.clear();
    if (m_lockFd >= 0)
        return Claim::Primary;
    if (tryLock()) {
        // Without the socket the home is still ours: later starts cannot
        // reach this instance and say so instead of running a second loop.
        listen();
        return Claim::Primary;
    }
    if (!m_error.isEmpty())
        return Claim::Failed;
    if (!handOverArgs)
        return Claim::Busy;
    return handOver(args);
}

SingleInstance::Claim SingleInstance::handOver(const QStringList &args) {
    const QString path = socketPath(m_home);
    const QByteArray message = encode(args);
    QDeadlineTimer deadline(m_handOverMs);
    // The running instance may have just taken the lock and not yet listen.
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (!socket.waitForConnected(int(qMax<qint64>(1, deadline.remainingTime())))) {
            QThread::msleep(50);
            continue;
        }
        socket.write(message);
        if (!socket.waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        while (socket.bytesAvailable() < 1 && socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            ;
        char answer = 0;
        if (socket.read(&answer, 1) == 1 && answer == kTaken)
            return Claim::HandedOver;
        break;
    }
    m_error = QStringLiteral("another Sabeli serves %1 but does not answer on %2").arg(m_home, path);
    return Claim::Failed;
}

} // namespace sabeli
