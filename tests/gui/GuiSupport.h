#pragma once
// Shared pieces of the widget tests: a home folder with its settings, the
// autostart folder moved into it and a one-page HTTP server on loopback.
#include "../TestSupport.h"
#include "base/CodePage.h"
#include "settings/SabeliApp.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace guitest {

struct HomeFixture : ::testing::Test {
    testsupport::TempHome home;
    QByteArray savedXdg = qgetenv("XDG_CONFIG_HOME");
    sabeli::SabeliApp app;

    void SetUp() override {
        home.mkdir(QStringLiteral("config"));
        home.mkdir(QStringLiteral("log"));
        qputenv("XDG_CONFIG_HOME", home.file(QStringLiteral("xdg")).toUtf8());
    }
    void TearDown() override {
        if (savedXdg.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", savedXdg);
    }
    // Writes sys.ini (UTF-16 text, stored in code page 936).
    void writeIni(const QString &ini) {
        testsupport::writeAll(home.file(QStringLiteral("config/sys.ini")), sabeli::toAnsi(ini));
    }
    // Writes sys.ini and loads it.
    void start(const QString &ini, const QStringList &args = {}) {
        writeIni(ini);
        app.start(home.path(), args);
    }
    QString stored(const QString &section, const QString &key) const {
        return sabeli::IniFile(home.file(QStringLiteral("config/sys.ini"))).read(section, key);
    }
};

// Answers every GET with one page in code page 936; a request for
// "/redirect..." is first sent on to the same path without that prefix.
class PageServer : public QObject {
public:
    explicit PageServer(QString page) : m_page(std::move(page)) {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection())
                QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { serve(s); });
        });
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    QStringList requests;

private:
    void serve(QTcpSocket *s) {
        m_buffer[s] += s->readAll();
        if (!m_buffer[s].contains("\r\n\r\n"))
            return;
        const QByteArray line = m_buffer[s].left(m_buffer[s].indexOf("\r\n"));
        m_buffer.remove(s);
        const QByteArray path = line.split(' ').value(1);
        requests << QString::fromLatin1(path);
        QByteArray reply;
        if (path.startsWith("/redirect")) {
            reply = "HTTP/1.1 302 Found\r\nLocation: " + path.mid(9) + "\r\nContent-Length: 0\r\n\r\n";
        } else {
            const QByteArray body = sabeli::toAnsi(m_page);
            reply = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: "
                    + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        }
        s->write(reply);
        s->disconnectFromHost();
    }

    QTcpServer m_server;
    QString m_page;
    QHash<QTcpSocket *, QByteArray> m_buffer;
};

} // namespace guitest
