#pragma once
// The daily conversation log: one line per event-list entry, in code page 936.
#include "base/Interfaces.h"

#include <QMutex>
#include <QString>

#include <functional>

namespace sabeli {

class ChatLog {
public:
    static constexpr int kMaxChars = 2999;

    explicit ChatLog(const Clock &clock = SystemClock::instance()) : m_clock(clock) {}

    // home + "log/chatlog-Y-M-D.txt" for the given start date, no leading zeros.
    static QString pathFor(const QString &home, const QDate &startDate);

    void setPath(const QString &path) { m_path = path; }
    const QString &path() const { return m_path; }

    // Appends "MM/DD/YYYY HH:MM:SS : text" and CR LF. The file is opened and
    // closed for each entry. False when the entry could not be written.
    bool write(const QString &text);

    // Hears, with the reason, that entries are being lost: once when a write
    // fails, and again only after a write has succeeded in between. It may
    // write to this log itself.
    void setFailureListener(std::function<void(const QString &why)> listener) {
        m_onFailure = std::move(listener);
    }

private:
    const Clock &m_clock;
    QString m_path;
    QMutex m_lock;
    std::function<void(const QString &why)> m_onFailure;
    bool m_failing = false;
};

} // namespace sabeli
