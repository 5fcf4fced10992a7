#pragma once
// The seams between the core and whoever shows it: message boxes, the event
// list, the clock and the random generator. The desktop program implements
// them with windows, sabeli-admin with a terminal, tests with recorders.
#include <QDateTime>
#include <QString>

#include <cstdlib>

namespace sabeli {

// User-facing messages: OK boxes and OK/Cancel confirmations.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual void message(const QString &text) = 0;
    // True only for OK; anything else counts as Cancel.
    virtual bool confirm(const QString &text) = 0;
};

// The main window's event list (each line also goes to the conversation log).
class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void reportEvent(const QString &text) = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

class SystemClock : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    static const SystemClock &instance() {
        static SystemClock clock;
        return clock;
    }
};

// The C library's generator, unseeded unless someone seeds it, as the
// default reply choice expects.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual int next() = 0;  // 0 .. 32767
};

class StdRandom : public RandomSource {
public:
    int next() override { return std::rand() & 0x7fff; }
};

// Message and event sinks that drop everything.
class NullMessages : public MessageSink {
public:
    void message(const QString &) override {}
    bool confirm(const QString &) override { return false; }
};

class NullEvents : public EventSink {
public:
    void reportEvent(const QString &) override {}
};

} // namespace sabeli
