#include "app/AsideThreads.h"

#include "agent/HttpFetch.h"

#include <QThread>

namespace sabeli {

AsideThreads::~AsideThreads() {
    if (m_threads.empty())
        return;
    // A hanging server must not hold the program's end: the requests in
    // flight fail now. Fetching resumes afterwards unless the whole program
    // was already told to stop.
    const bool wasAborted = fetchesAborted();
    abortAllFetches();
    for (QThread *thread : m_threads) {
        thread->wait();
        delete thread;
    }
    m_threads.clear();
    if (!wasAborted)
        resumeFetches();
}

void AsideThreads::run(std::function<void()> work, std::function<void()> done) {
    QThread *thread = QThread::create(std::move(work));
    m_threads.insert(thread);
    // Queued to this object's thread; dropped when this object is gone.
    connect(thread, &QThread::finished, this, [this, thread, done = std::move(done)] {
        m_threads.erase(thread);
        thread->wait();
        thread->deleteLater();
        if (done)
            done();
    });
    thread->start();
}

} // namespace sabeli
