#pragma once
// The knowledge base's daily copy while the robot runs: due when the newest
// daily copy is a day old, looked at when the robot starts and every hour
// after, made on a worker so that the robot answers meanwhile.
#include "app/AsideThreads.h"
#include "base/Interfaces.h"

#include <QString>
#include <QTimer>

#include <memory>

namespace sabeli {

class DailyBackup {
public:
    static constexpr int kLookEveryMs = 60 * 60 * 1000;

    // `home`: the home folder of a local knowledge base. `events` hears where
    // each copy went, or why it could not be made.
    DailyBackup(QString home, EventSink &events, AsideRunner aside, const Clock &clock);
    ~DailyBackup();

    // Looks now, then every kLookEveryMs.
    void start();
    void stop();
    // One look: starts the copy when it is due and none is under way.
    // True when a copy was started.
    bool lookNow();

private:
    QString m_home;
    EventSink &m_events;
    AsideRunner m_aside;
    const Clock &m_clock;
    QTimer m_timer;
    bool m_running = false;
    // Results arriving after this object is gone are dropped.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace sabeli
