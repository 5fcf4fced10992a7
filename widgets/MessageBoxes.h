#pragma once
// The program's message boxes: OK for messages, OK and Cancel for questions.
#include "base/Interfaces.h"

#include <QPointer>
#include <QWidget>

namespace sabeli::ui {

class BoxMessages : public MessageSink {
public:
    explicit BoxMessages(QWidget *parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget *parent) { m_parent = parent; }
    void message(const QString &text) override;
    bool confirm(const QString &text) override;

private:
    QPointer<QWidget> m_parent;
};

} // namespace sabeli::ui
