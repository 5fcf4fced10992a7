#pragma once
// The robot's event list: every line goes on top of the list (with a
// "%H:%M--" prefix when timed) and its text alone into the conversation log.
// Whoever shows the list (the main window, the terminal of the headless
// robot) listens for new lines.
#include "app/ChatLog.h"
#include "base/Interfaces.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace sabeli {

class EventList : public EventSink {
public:
    using Listener = std::function<void(const QString &line)>;

    explicit EventList(const Clock &clock = SystemClock::instance()) : m_clock(clock) {}

    void setLog(ChatLog *log) { m_log = log; }
    void setListener(Listener listener) { m_listener = std::move(listener); }

    // Other parts' events carry the time.
    void reportEvent(const QString &text) override { addEvent(text, true); }
    void addEvent(const QString &text, bool withTime);

    // Newest first, as the list shows them.
    const QStringList &lines() const { return m_lines; }

private:
    const Clock &m_clock;
    ChatLog *m_log = nullptr;
    Listener m_listener;
    QStringList m_lines;
};

// What a double-click on a line of the list asks the learn dialog for.
struct LearnRequest {
    bool run = false;  // false: nothing happens
    QString buyer;
    QString question;
};

// No selected line: the learn dialog, empty. A buyer line ("HH:MM--B 说道：M")
// gives the buyer and the question, a reply line ("HH:MM--A 对 B 说道：R")
// the buyer only; a line without "说道" nothing.
LearnRequest learnFromEventLine(const QString *selectedLine);

} // namespace sabeli
