#pragma once
// `sabeli --headless` as a process of an end-to-end test: started on a home
// folder, its output collected while the test waits for lines, stopped by a
// signal.
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QProcess>

#include <csignal>

namespace testsupport {

class HeadlessRobot {
public:
    explicit HeadlessRobot(QString home) : m_home(std::move(home)) {}
    ~HeadlessRobot() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // Starts the robot and waits until it watches the chat client.
    bool start(const QStringList &extra = {}) {
        m_process.start(binPath(QStringLiteral("sabeli")),
                        QStringList{QStringLiteral("--headless"), QStringLiteral("--home=") + m_home} + extra);
        return waitFor(QStringLiteral("sabeli: watching for"), 60000);
    }

    // Waits until `text` is in the robot's output (either stream).
    bool waitFor(const QString &text, int ms = 30000) {
        QElapsedTimer waited;
        waited.start();
        while (!output().contains(text) && waited.elapsed() < ms && m_process.state() != QProcess::NotRunning) {
            m_process.waitForReadyRead(50);
            collect();
        }
        collect();
        return output().contains(text);
    }

    // Sends `signal` and waits up to `ms` for the end. The exit code; -1
    // when the robot did not end in time (it is killed) or crashed.
    int stop(int signal, int ms = 10000) {
        ::kill(pid_t(m_process.processId()), signal);
        const bool ended = m_process.waitForFinished(ms);
        collect();
        if (!ended) {
            m_process.kill();
            m_process.waitForFinished(5000);
            return -1;
        }
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

    bool running() const { return m_process.state() == QProcess::Running; }
    QString output() const { return out + err; }

    QString out, err;

private:
    void collect() {
        out += QString::fromUtf8(m_process.readAllStandardOutput());
        err += QString::fromUtf8(m_process.readAllStandardError());
    }

    QString m_home;
    QProcess m_process;
};

} // namespace testsupport
