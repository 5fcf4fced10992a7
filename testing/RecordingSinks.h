#pragma once
// Message and event sinks that keep everything they are given, for checking
// what the core told or asked the user.
#include "base/Interfaces.h"

#include <QString>
#include <QStringList>

namespace testsupport {

// Messages and confirmations, each kind by itself and both in the order
// they came; every confirmation is answered with `answer`.
class RecordingMessages : public sabeli::MessageSink {
public:
    explicit RecordingMessages(bool answer = false) : answer(answer) {}

    void message(const QString &text) override {
        messages.append(text);
        lines.append(text);
    }
    bool confirm(const QString &text) override {
        questions.append(text);
        lines.append(text);
        return answer;
    }

    bool answer;
    QStringList messages;
    QStringList questions;
    QStringList lines;
};

class RecordingEvents : public sabeli::EventSink {
public:
    void reportEvent(const QString &text) override { lines.append(text); }

    QStringList lines;
};

// Messages, confirmations and events in one list, in order, as "message: ",
// "confirm: " and "event: " lines (the form sabeli-admin prints).
class RecordingLog : public sabeli::MessageSink, public sabeli::EventSink {
public:
    void message(const QString &text) override { lines.append(QStringLiteral("message: ") + text); }
    bool confirm(const QString &text) override {
        lines.append(QStringLiteral("confirm: ") + text);
        return answer;
    }
    void reportEvent(const QString &text) override { lines.append(QStringLiteral("event: ") + text); }

    bool answer = false;
    QStringList lines;
};

} // namespace testsupport
