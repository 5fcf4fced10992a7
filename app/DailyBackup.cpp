/*
 * Looks for a due daily copy of the knowledge base at start and then on each hourly timer tick,
 * and makes the copy through the aside runner so the asking thread stays free. The worker only
 * fills a shared Outcome. The completion, run afterwards on the asking thread, clears m_running
 * and reports the result to the event sink.
 */
#include "app/DailyBackup.h"

#include "kb/Backup.h"

#include <QDir>

namespace sabeli {

DailyBackup::DailyBackup(QString home, EventSink &events, AsideRunner aside, const Clock &clock)
    : m_home(std::move(home)), m_events(events), m_aside(std::move(aside)), m_clock(clock) {
    m_timer.setInterval(kLookEveryMs);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { lookNow(); });
}

DailyBackup::~DailyBackup() = default;

void DailyBackup::start() {
    lookNow();
    m_timer.start();
}

void DailyBackup::stop() { m_timer.stop(); }

bool DailyBackup::lookNow() {
    const QDateTime now = m_clock.now();
    if (m_running || !dailyBackupDue(m_home, now))
        return false;
    m_running = true;
    struct Outcome {
        bool ok = false;
        QString made;
        QString error;
    };
    auto outcome = std::make_shared<Outcome>();
    // The completion keeps only a weak copy of m_alive. Once this object is destroyed that copy
    // has expired, so the completion returns without touching any member.
    const std::weak_ptr<bool> alive = m_alive;
    m_aside([outcome, home = m_home, now] { outcome->ok = backupKnowledgeBase(home, BackupReason::Daily, now, outcome->made, outcome->error); },
            [this, alive, outcome] {
                if (alive.expired())
                    return;
                m_running = false;
                if (!outcome->ok)
                    m_events.reportEvent(QStringLiteral("知识库的每日备份没有成功：%1").arg(outcome->error));
                else if (!outcome->made.isEmpty())
                    m_events.reportEvent(
                        QStringLiteral("知识库已备份到 %1").arg(QDir::toNativeSeparators(outcome->made)));
            });
    return true;
}

} // namespace sabeli
