/*
 * Serves the simulated chat client over a local socket. listen refuses to start while another
 * instance answers, and accept admits only peers of the same user. Each peer's bytes are split
 * into frames and handled one at a time: watch, ping, sync and cmd are handled here, and every
 * other op is passed to the model. When the model's tree version moves, each watching peer gets
 * the window tree with the foreground window. A peer that sends a bad frame or lets too much
 * output pile up is removed, and the model is told its id.
 */
#include "SimServer.h"

#include <QJsonArray>
#include <QLocalServer>
#include <QLocalSocket>

#include <utility>

namespace chatsim {

SimServer::SimServer(SimModel &model, QString path) : m_model(model), m_path(std::move(path)) {
    // The model may emit changed without a new tree version; broadcastIfChanged compares versions,
    // so such signals send nothing.
    connect(&m_model, &SimModel::changed, this, &SimServer::broadcastIfChanged);
}

SimServer::~SimServer() {
    // Aborting a socket emits "disconnected", whose handler would remove the
    // peer from the list being walked and free it: every peer is cut off from
    // this server's handlers, and taken off the list, before it is closed.
    m_model.disconnect(this);
    const QList<Peer *> peers = std::exchange(m_peers, {});
    for (Peer *p : peers) {
        p->socket->disconnect(this);
        p->socket->abort();
        delete p->socket;
        delete p;
    }
    if (m_server)
        m_server->close();
}

sabeli::Status SimServer::listen() {
    if (sabeli::Status prepared = sabeli::prepareSocketFolder(m_path); !prepared)
        return prepared;
    {
        // A live instance answers; only a stale socket file may be removed.
        QLocalSocket probe;
        probe.connectToServer(m_path);
        // A connection within 500 ms means a live server owns the path.
        if (probe.waitForConnected(500))
            return sabeli::Status::failure(QStringLiteral("another chatsim is already serving %1").arg(m_path));
    }
    // Removes the stale socket file left at the path, so that listen can bind it.
    QLocalServer::removeServer(m_path);
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_path))
        return sabeli::Status::failure(m_server->errorString());
    connect(m_server.get(), &QLocalServer::newConnection, this, &SimServer::accept);
    return {};
}

void SimServer::accept() {
    while (QLocalSocket *s = m_server->nextPendingConnection()) {
        if (!sabeli::peerIsSameUser(s->socketDescriptor())) {
            s->abort();
            s->deleteLater();
            continue;
        }
        auto *peer = new Peer;
        peer->socket = s;
        // Ids only grow, so the id the model keeps as clipboard owner is not handed to a later
        // peer.
        peer->id = m_nextPeer++;
        m_peers.append(peer);
        connect(s, &QLocalSocket::readyRead, this, [this, peer] { read(peer); });
        connect(s, &QLocalSocket::disconnected, this, [this, peer] { remove(peer); });
    }
}

void SimServer::remove(Peer *peer) {
    // Returns if the peer is already off the list, so a second call never frees it twice.
    if (!m_peers.removeOne(peer))
        return;
    m_model.peerGone(peer->id);
    peer->socket->disconnect(this);
    peer->socket->abort();
    // Deferred, because remove can run inside this socket's own readyRead or disconnected handler.
    peer->socket->deleteLater();
    delete peer;
}

void SimServer::sendTo(Peer *peer, const QJsonObject &message) {
    peer->socket->write(sabeli::encodeFrame(message));
    peer->socket->flush();
}

QJsonObject SimServer::treeMessage() const {
    QJsonObject tree = m_model.tree().toJson();
    tree.insert(QStringLiteral("ev"), QStringLiteral("tree"));
    tree.insert(QStringLiteral("fg"), double(m_model.foreground()));
    return tree;
}

void SimServer::broadcastIfChanged() {
    if (m_sentVersion == m_model.treeVersion())
        return;
    m_sentVersion = m_model.treeVersion();
    const QJsonObject tree = treeMessage();
    // A copy, because remove takes peers off m_peers while the loop runs.
    const QList<Peer *> peers = m_peers;
    for (Peer *p : peers) {
        if (!p->watching)
            continue;
        if (p->socket->bytesToWrite() > kMaxUnsentBytes) {
            remove(p);  // it does not read: do not hoard for it
            continue;
        }
        sendTo(p, tree);
    }
}

void SimServer::read(Peer *peer) {
    // One read may hold several frames or part of one; the loop answers every complete frame, and
    // the reader keeps the remainder.
    peer->reader.append(peer->socket->readAll());
    for (;;) {
        QJsonObject frame;
        const auto result = peer->reader.next(frame);
        if (result == sabeli::FrameReader::Result::NeedMore)
            return;
        if (result == sabeli::FrameReader::Result::Bad) {
            remove(peer);
            return;
        }
        const QString op = frame.value(QStringLiteral("op")).toString();
        const QJsonValue id = frame.value(QStringLiteral("id"));
        std::optional<QJsonObject> answer;
        if (op == QLatin1String("watch")) {
            peer->watching = true;
            sendTo(peer, treeMessage());
        } else if (op == QLatin1String("ping") || op == QLatin1String("sync")) {
            answer = QJsonObject{};
        } else if (op == QLatin1String("cmd")) {
            QStringList args;
            for (const QJsonValue &v : frame.value(QStringLiteral("args")).toArray())
                args.append(v.toString());
            const SimModel::CommandResult r = m_model.runCommand(args);
            answer = QJsonObject{{QStringLiteral("ok"), r.ok}, {QStringLiteral("out"), r.out}};
        } else {
            // No value, for a hung window: the request gets no reply.
            answer = m_model.handle(frame, peer->id);
        }
        // Window changes reach every watcher before this answer does.
        broadcastIfChanged();
        // The broadcast may have removed and freed this peer for its backlog, so nothing more may
        // touch it.
        if (!m_peers.contains(peer))
            return;
        // Only a request with a numeric id is answered, and the id comes back as "re"; watch sets
        // no answer, so its reply is the tree itself.
        if (answer && id.isDouble()) {
            answer->insert(QStringLiteral("re"), id);
            sendTo(peer, *answer);
        }
    }
}

} // namespace chatsim
