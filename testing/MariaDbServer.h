#pragma once
// A private MariaDB server for one test process: its own data directory in a
// temporary folder, reachable only through a Unix socket there, stopped when
// the object goes (and killed with the test process if that dies first).
#include "base/Result.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>

namespace testsupport {

class MariaDbServer {
public:
    // Path of the server program, or empty when MariaDB is not installed.
    static QString serverProgram() {
        for (const char *candidate : {"/usr/sbin/mariadbd", "/usr/bin/mariadbd"})
            if (QFileInfo(QString::fromLatin1(candidate)).isExecutable())
                return QString::fromLatin1(candidate);
        return QStandardPaths::findExecutable(QStringLiteral("mariadbd"));
    }

    ~MariaDbServer() { stop(); }

    // Creates the data directory and starts the server.
    sabeli::Status start() {
        const QString program = serverProgram();
        if (program.isEmpty() || !m_dir.isValid())
            return sabeli::Status::failure(QStringLiteral("mariadbd or a temporary folder is missing"));
        const QString data = m_dir.path() + QStringLiteral("/data");
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(QStringLiteral("mariadb-install-db"),
                      {QStringLiteral("--no-defaults"), QStringLiteral("--user=root"), QStringLiteral("--datadir=") + data,
                       QStringLiteral("--auth-root-authentication-method=normal"), QStringLiteral("--skip-test-db"),
                       QStringLiteral("--skip-name-resolve"), QStringLiteral("--innodb-log-file-size=8M"),
                       // The bootstrap server's temporary tables stay in our folder too.
                       QStringLiteral("--tmpdir=") + m_dir.path()});
        if (!install.waitForFinished(120000) || install.exitCode() != 0)
            return sabeli::Status::failure(QStringLiteral("mariadb-install-db failed: ") +
                                           QString::fromUtf8(install.readAll()));
        return launch();
    }

    // Starts the server again on its data directory, after stop().
    sabeli::Status restart() {
        stop();
        return launch();
    }

    // Freezes the server (SIGSTOP): connections stay open and nothing is
    // answered, as with a server that hangs. resume() lets it go on.
    void pause() { signal(SIGSTOP); }
    void resume() { signal(SIGCONT); }

    void stop() {
        if (m_server.state() == QProcess::NotRunning)
            return;
        resume();
        m_server.terminate();
        if (!m_server.waitForFinished(30000)) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }

    QString socket() const { return m_dir.path() + QStringLiteral("/s.sock"); }
    QString log() const {
        QFile f(m_dir.path() + QStringLiteral("/server.err"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Runs SQL as root with the command-line client; true on success.
    bool sql(const QString &statements) const {
        QProcess client;
        client.start(QStringLiteral("mariadb"), {QStringLiteral("--no-defaults"), QStringLiteral("--socket=") + socket(),
                                                 QStringLiteral("-uroot"), QStringLiteral("--connect-timeout=2"),
                                                 QStringLiteral("-e"), statements});
        return client.waitForFinished(20000) && client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0;
    }

private:
    void signal(int sig) {
        // Never pid 0: that would be this process's whole group.
        if (m_server.state() == QProcess::Running && m_server.processId() > 0)
            ::kill(pid_t(m_server.processId()), sig);
    }

    sabeli::Status launch() {
        const QString program = serverProgram();
        const QString data = m_dir.path() + QStringLiteral("/data");
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        m_server.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_server.start(program, {QStringLiteral("--no-defaults"), QStringLiteral("--user=root"),
                                 QStringLiteral("--datadir=") + data, QStringLiteral("--socket=") + socket(),
                                 QStringLiteral("--skip-networking"), QStringLiteral("--pid-file=") + m_dir.path() +
                                 QStringLiteral("/server.pid"),
                                 QStringLiteral("--log-error=") + m_dir.path() + QStringLiteral("/server.err"),
                                 QStringLiteral("--tmpdir=") + m_dir.path(), QStringLiteral("--skip-log-bin"),
                                 QStringLiteral("--innodb-buffer-pool-size=16M"),
                                 QStringLiteral("--innodb-log-file-size=8M")});
        if (!m_server.waitForStarted(10000))
            return sabeli::Status::failure(QStringLiteral("mariadbd did not start"));
        for (int i = 0; i < 300; ++i) {
            if (m_server.state() != QProcess::Running)
                break;
            if (QFileInfo::exists(socket()) && sql(QStringLiteral("SELECT 1")))
                return {};
            QThread::msleep(100);
        }
        return sabeli::Status::failure(QStringLiteral("mariadbd did not answer: ") + log());
    }

    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/sabeli-mdb-XXXXXX")};
    QProcess m_server;
};

} // namespace testsupport
