#pragma once
// The local socket between the robot and the stand-in chat client: where it
// lives, how frames are cut, and who may talk on it.
//
// A frame is a 4-byte big-endian length followed by that many bytes of a
// UTF-8 JSON object. A request that expects an answer carries "id"; the
// answer carries "re" with the same number. The chat client pushes its
// window tree ({"ev":"tree", ...}) to every watching peer whenever it
// changes, always before the answer to the request that changed it.
#include "base/Result.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace sabeli {

// Frames above this size end the connection: nobody legitimate sends them.
inline constexpr qsizetype kMaxFrameBytes = 8 * 1024 * 1024;

// SABELI_DESKTOP when set; else "sabeli-desktop" in $XDG_RUNTIME_DIR; else
// /tmp/sabeli-UID/desktop.
QString desktopSocketPath();

// Makes sure the socket's folder exists. The per-user folder under /tmp is
// created private and must belong to this user.
Status prepareSocketFolder(const QString &socketPath);

QByteArray encodeFrame(const QJsonObject &message);

// Cuts frames out of a byte stream.
class FrameReader {
public:
    enum class Result { Frame, NeedMore, Bad };

    void append(const QByteArray &bytes) { m_buffer.append(bytes); }
    // The next complete frame; Bad for an oversized frame or one that is not
    // a JSON object (the stream cannot be trusted after that).
    Result next(QJsonObject &message);
    void clear() { m_buffer.clear(); }
    qsizetype buffered() const { return m_buffer.size(); }

private:
    QByteArray m_buffer;
};

// True when the process at the other end of a connected local socket runs
// as this user.
bool peerIsSameUser(qintptr socketDescriptor);

} // namespace sabeli
