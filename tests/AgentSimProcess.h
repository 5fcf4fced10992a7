#pragma once
// Starts the agent-server stand-in as a separate process on loopback.
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

class AgentSimProcess {
public:
    // `data` is the data file's text (UTF-8); `extraArgs` go on the command line.
    explicit AgentSimProcess(const QString &data, const QStringList &extraArgs = {}) {
        // Loopback never goes through a proxy someone set for the machine.
        const QByteArray noProxy = qgetenv("no_proxy");
        if (!noProxy.contains("127.0.0.1"))
            qputenv("no_proxy", noProxy.isEmpty() ? QByteArray("127.0.0.1") : noProxy + ",127.0.0.1");
        const QString file = m_dir.path() + QStringLiteral("/agent.txt");
        writeAll(file, data.toUtf8());
        m_process.start(binPath(QStringLiteral("agentsim")),
                        QStringList{QStringLiteral("--data=") + file} + extraArgs);
        if (!m_process.waitForStarted(10000))
            return;
        QElapsedTimer waited;
        waited.start();
        while (m_base.isEmpty() && waited.elapsed() < 10000) {
            if (!m_process.canReadLine() && !m_process.waitForReadyRead(200))
                continue;
            const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
            const QString marker = QStringLiteral("agentsim listening on ");
            if (line.startsWith(marker))
                m_base = line.mid(marker.size());
        }
    }

    ~AgentSimProcess() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
    }

    bool running() const { return !m_base.isEmpty(); }
    QString base() const { return m_base; }

    // A control line ("mode err", "delay 500", "pieces 100 20"); waits for its answer.
    QString control(const QString &line) {
        m_process.write(line.toUtf8() + '\n');
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 5000) {
            while (m_process.canReadLine()) {
                const QString answer = QString::fromUtf8(m_process.readLine()).trimmed();
                if (!answer.startsWith(QLatin1String("GET ")))
                    return answer;
                m_requests.append(answer);
            }
            m_process.waitForReadyRead(200);
        }
        return QString();
    }

    // The request lines ("GET /path?query") received so far, once the
    // process has been quiet for a moment. The query's bytes are code page
    // 936: match on the path.
    QStringList requests() {
        while (m_process.waitForReadyRead(100)) {
        }
        while (m_process.canReadLine()) {
            const QString line = QString::fromLatin1(m_process.readLine()).trimmed();
            if (line.startsWith(QLatin1String("GET ")))
                m_requests.append(line);
        }
        return m_requests;
    }
    int requestCount(const QString &path) {
        int n = 0;
        for (const QString &line : requests())
            if (line.startsWith(QStringLiteral("GET ") + path))
                ++n;
        return n;
    }

private:
    QStringList m_requests;
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_base;
};

} // namespace testsupport
