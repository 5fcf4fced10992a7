#pragma once
// Windows that only their own commands end: Esc and Enter, which a dialog
// takes as cancel and default button, do nothing there.
#include <QKeyEvent>

namespace sabeli {

// True (and the event taken) for Esc, Return and Enter.
inline bool swallowDialogKey(QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        return true;
    default:
        return false;
    }
}

} // namespace sabeli
