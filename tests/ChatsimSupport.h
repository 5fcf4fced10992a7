#pragma once
// A real chatsim process on a socket of its own, stopped with the object.
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <QTemporaryDir>

#include <csignal>

namespace testsupport {

class ChatsimProcess {
public:
    // `gui`: with its windows, on the offscreen platform.
    explicit ChatsimProcess(bool gui = false) : m_gui(gui) {
        m_path = m_dir.path() + QStringLiteral("/desktop");
        // Commands run by the test (chatsim, sabeli-admin) find it here too.
        qputenv("SABELI_DESKTOP", m_path.toUtf8());
        start();
    }
    // With its windows on the display that `display` names (DISPLAY and
    // QT_QPA_PLATFORM).
    explicit ChatsimProcess(const QProcessEnvironment &display) : m_gui(true), m_display(display) {
        m_path = m_dir.path() + QStringLiteral("/desktop");
        qputenv("SABELI_DESKTOP", m_path.toUtf8());
        start();
    }
    ~ChatsimProcess() { stop(); }

    const QString &socketPath() const { return m_path; }

    bool start() {
        m_process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (m_gui)
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        for (const QString &key : m_display.keys())
            env.insert(key, m_display.value(key));
        env.insert(QStringLiteral("SABELI_DESKTOP"), m_path);
        m_process->setProcessEnvironment(env);
        QStringList args{QStringLiteral("serve")};
        if (m_gui)
            args << QStringLiteral("--gui");
        m_process->start(binPath(QStringLiteral("chatsim")), args);
        if (!m_process->waitForStarted(10000))
            return false;
        // Ready once it says where it serves.
        QByteArray out;
        while (!out.contains("serving") && m_process->waitForReadyRead(10000))
            out += m_process->readAllStandardOutput();
        return out.contains("serving");
    }

    void stop() {
        if (!m_process)
            return;
        if (m_process->state() != QProcess::NotRunning) {
            ::kill(pid_t(m_process->processId()), SIGCONT);
            m_process->terminate();
            if (!m_process->waitForFinished(5000)) {
                m_process->kill();
                m_process->waitForFinished(5000);
            }
        }
        m_process.reset();
    }

    // Stops it with SIGTERM: its exit code, or -1 when it crashed or did not end.
    int terminate() {
        if (!m_process || m_process->state() == QProcess::NotRunning)
            return -1;
        m_process->terminate();
        if (!m_process->waitForFinished(10000))
            return -1;
        return m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -1;
    }

    void signal(int sig) {
        if (m_process)
            ::kill(pid_t(m_process->processId()), sig);
    }

    // One chatsim command; its standard output (empty on failure).
    QString run(const QStringList &args, int *exitCode = nullptr) {
        RunResult r = runProgram(QStringLiteral("chatsim"), args, QByteArray(), 20000);
        if (exitCode)
            *exitCode = r.exitCode;
        return r.out;
    }

    // How often the robot has read the conversation of BUYER with ACCOUNT.
    int reads(const QString &buyer, const QString &account) {
        return run({QStringLiteral("reads"), buyer, account}).trimmed().toInt();
    }
    // Waits until the robot has read that conversation `n` more times.
    bool waitReads(const QString &buyer, const QString &account, int n, int ms = 30000) {
        const int target = reads(buyer, account) + n;
        QElapsedTimer waited;
        waited.start();
        while (reads(buyer, account) < target && waited.elapsed() < ms)
            QThread::msleep(50);
        return reads(buyer, account) >= target;
    }

private:
    bool m_gui = false;
    QProcessEnvironment m_display;
    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<QProcess> m_process;
};

} // namespace testsupport
