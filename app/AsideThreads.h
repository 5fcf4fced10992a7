#pragma once
// Work that must not hold up the monitoring loop (requests to the agent
// server, carriers' tracking pages) runs on a worker thread of its own; what
// follows from its result runs afterwards on the thread that asked, from its
// event loop, so that the loop's state is only ever touched there.
#include <QObject>

#include <functional>
#include <set>

class QThread;

namespace sabeli {

// Runs `work` aside, then `done` on the asking thread.
using AsideRunner = std::function<void(std::function<void()> work, std::function<void()> done)>;

class AsideThreads : public QObject {
    Q_OBJECT
public:
    explicit AsideThreads(QObject *parent = nullptr) : QObject(parent) {}
    // Ends the requests still under way (they fail at once) and waits for
    // their threads; their `done` is not run.
    ~AsideThreads() override;

    void run(std::function<void()> work, std::function<void()> done);
    // Threads started and not yet finished.
    int pending() const { return int(m_threads.size()); }
    AsideRunner runner() {
        return [this](std::function<void()> work, std::function<void()> done) {
            run(std::move(work), std::move(done));
        };
    }

private:
    std::set<QThread *> m_threads;
};

} // namespace sabeli
