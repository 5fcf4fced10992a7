#include "platform/DesktopProtocol.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QtEndian>

#include <cerrno>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace sabeli {

QString desktopSocketPath() {
    const QString explicitPath = qEnvironmentVariable("SABELI_DESKTOP");
    if (!explicitPath.isEmpty())
        return explicitPath;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return runtime + QStringLiteral("/sabeli-desktop");
    return QStringLiteral("/tmp/sabeli-%1/desktop").arg(getuid());
}

Status prepareSocketFolder(const QString &socketPath) {
    const QString folder = QFileInfo(socketPath).absolutePath();
    const QString privateTmp = QStringLiteral("/tmp/sabeli-%1").arg(getuid());
    if (folder == privateTmp) {
        const QByteArray f = QFile::encodeName(folder);
        if (::mkdir(f.constData(), 0700) != 0 && errno != EEXIST)
            return Status::failure(QStringLiteral("cannot create %1").arg(folder));
        struct stat st {};
        // Someone else's folder of that name could hand our socket to them.
        if (::lstat(f.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
            (st.st_mode & 077) != 0)
            return Status::failure(QStringLiteral("%1 is not a private folder of this user").arg(folder));
        return {};
    }
    if (!QDir().mkpath(folder))
        return Status::failure(QStringLiteral("cannot create %1").arg(folder));
    return {};
}

QByteArray encodeFrame(const QJsonObject &message) {
    const QByteArray body = QJsonDocument(message).toJson(QJsonDocument::Compact);
    QByteArray frame(4, '\0');
    qToBigEndian<quint32>(quint32(body.size()), frame.data());
    frame.append(body);
    return frame;
}

FrameReader::Result FrameReader::next(QJsonObject &message) {
    if (m_buffer.size() < 4)
        return Result::NeedMore;
    const quint32 length = qFromBigEndian<quint32>(m_buffer.constData());
    if (length > quint32(kMaxFrameBytes))
        return Result::Bad;
    if (m_buffer.size() < qsizetype(4 + length))
        return Result::NeedMore;
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(m_buffer.mid(4, length), &err);
    m_buffer.remove(0, 4 + length);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return Result::Bad;
    message = doc.object();
    return Result::Frame;
}

bool peerIsSameUser(qintptr socketDescriptor) {
    struct ucred cred {};
    socklen_t len = sizeof cred;
    if (::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == getuid();
}

} // namespace sabeli
