#pragma once
// A stand-in for the vendor's agent server: answers GET requests on
// 127.0.0.1 from a data file, with bodies in code page 936, and can be told
// to answer "[ERR]", to be slow, to hang or to be down.
#include "base/Result.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <optional>
#include <utility>

class QTcpSocket;

namespace agentsim {

// One answer of the data file: the path, the query values it requires, and
// the reply (status, optional redirect, body text).
struct Rule {
    QString path;
    QList<std::pair<QString, QString>> keys;
    int status = 200;
    QString redirect;
    QString body;
    // The set the body is written in and the header declares: "GBK" (the
    // default), "utf-8", or "none" (GBK bytes, no set declared).
    QString charset = QStringLiteral("GBK");
    int repeat = 1;  // the body this many times over
};

// Data file: UTF-8 text. "[/path key=value ...]" starts a rule; the lines
// up to the next rule are its body ("\n" between them). A body may start
// with "@status N", "@redirect URL", "@charset NAME" and "@repeat N" lines. "#" at the start of a line
// outside a body is a comment. Placeholders: {base}, {port}, {target} (the
// request target as received) and {q:KEY} (a decoded query value).
sabeli::Result<QList<Rule>> parseRules(const QString &text);

// The query of a request target, "%XX" decoded, then read as code page 936.
QList<std::pair<QString, QString>> parseQuery(const QByteArray &query);

enum class Mode { Normal, Err, Down, Hang };
// Nothing for a name that is no mode.
std::optional<Mode> parseMode(const QString &text);

struct Behaviour {
    Mode mode = Mode::Normal;
    int delayMs = 0;      // before the reply starts
    int pieceBytes = 0;   // >0: the body goes out in pieces of this size...
    int pauseMs = 0;      // ...with this pause between them
};

class Server : public QObject {
    Q_OBJECT
public:
    Server(QList<Rule> rules, Behaviour behaviour, QObject *parent = nullptr);
    bool listen(quint16 port);
    quint16 port() const { return m_server.serverPort(); }
    QString base() const;

    Behaviour &behaviour() { return m_behaviour; }
    // A control line ("mode err", "delay 500", "pieces 100 20", "reload"),
    // from standard input or the control path. Returns a short answer.
    QString control(const QString &line);
    void setDataFile(const QString &path) { m_dataFile = path; }
    sabeli::Status reload();

private:
    void onConnection();
    void onReadable(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const QByteArray &target);
    void send(QTcpSocket *socket, int status, const QByteArray &extraHeaders, const QByteArray &body,
              const QByteArray &charset = "GBK");
    void drip(QTcpSocket *socket, QByteArray rest);

    QTcpServer m_server;
    QList<Rule> m_rules;
    Behaviour m_behaviour;
    QString m_dataFile;
    QHash<QTcpSocket *, QByteArray> m_pending;
};

} // namespace agentsim
