#pragma once
// A private X server (Xvfb) for tests that need a real display: it picks a
// free display number itself and is stopped with the object. Tools that
// act on it (xdotool, xwininfo) are run with its DISPLAY.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

namespace testsupport {

class XvfbDisplay {
public:
    explicit XvfbDisplay(const QString &screen = QStringLiteral("1280x800x24")) {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return;
        m_process = std::make_unique<QProcess>();
        // -displayfd: the server takes the first free number and writes it
        // to our pipe once it accepts connections, so nothing races it.
        m_process->start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                QStringLiteral("0"), screen, QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                // a server that resets when its last client leaves refuses
                                // connections for a moment
                                QStringLiteral("-noreset")});
        QByteArray out;
        while (!out.contains('\n') && m_process->waitForReadyRead(10000))
            out += m_process->readAllStandardOutput();
        bool ok = false;
        const int number = out.trimmed().toInt(&ok);
        if (ok)
            m_name = QStringLiteral(":%1").arg(number);
    }
    ~XvfbDisplay() {
        if (!m_process)
            return;
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }

    static bool installed() { return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty(); }
    bool isRunning() const { return !m_name.isEmpty(); }
    // ":N"
    const QString &name() const { return m_name; }

    // The environment for a program that should show its windows here.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_name);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        return env;
    }

    // Runs an X tool (xdotool, xwininfo, import) on this display; its
    // standard output, and its exit code in `exitCode`.
    QString tool(const QString &program, const QStringList &args, int *exitCode = nullptr) const {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(program, args);
        p.waitForFinished(20000);
        if (exitCode)
            *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return QString::fromUtf8(p.readAllStandardOutput());
    }

private:
    std::unique_ptr<QProcess> m_process;
    QString m_name;
};

// Runs the event loop until `done` holds or `timeoutMs` passes; whether it
// holds. Waiting for something that happens in another process is not a
// measurement: the time-out only bounds a failing test.
inline bool spinUntil(const std::function<bool()> &done, int timeoutMs = 10000) {
    QElapsedTimer clock;
    clock.start();
    QTimer wake;  // so that the wait below returns to look again
    wake.start(20);
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace testsupport
