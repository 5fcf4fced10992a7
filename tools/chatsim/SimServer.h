#pragma once
// The stand-in chat client's end of the local socket: robots watch the
// window tree and send their messages, command-line calls run commands.
#include "SimModel.h"

#include "platform/DesktopProtocol.h"

#include <QList>
#include <QObject>

#include <memory>

class QLocalServer;
class QLocalSocket;

namespace chatsim {

class SimServer : public QObject {
    Q_OBJECT
public:
    // A peer that lets this much pile up unread is dropped.
    static constexpr qint64 kMaxUnsentBytes = 32 * 1024 * 1024;

    SimServer(SimModel &model, QString path);
    ~SimServer() override;

    sabeli::Status listen();

private:
    struct Peer {
        QLocalSocket *socket = nullptr;
        sabeli::FrameReader reader;
        bool watching = false;
        int id = 0;
    };

    void accept();
    void read(Peer *peer);
    void remove(Peer *peer);
    void sendTo(Peer *peer, const QJsonObject &message);
    void broadcastIfChanged();
    QJsonObject treeMessage() const;

    SimModel &m_model;
    QString m_path;
    std::unique_ptr<QLocalServer> m_server;
    QList<Peer *> m_peers;
    int m_nextPeer = 1;
    quint64 m_sentVersion = 0;
};

} // namespace chatsim
