/*
 * Shows a MessageSink's messages and questions as message boxes captioned kCaption over the parent
 * window, which the QPointer turns null if that window is deleted.
 */
#include "widgets/MessageBoxes.h"

#include <QMessageBox>

namespace sabeli::ui {

namespace {
const QString kCaption = QStringLiteral("Sabeli");
}

void BoxMessages::message(const QString &text) {
    QMessageBox::information(m_parent, kCaption, text, QMessageBox::Ok);
}

// OK is the default button; any other answer counts as false.
bool BoxMessages::confirm(const QString &text) {
    return QMessageBox::question(m_parent, kCaption, text, QMessageBox::Ok | QMessageBox::Cancel,
                                 QMessageBox::Ok)
           == QMessageBox::Ok;
}

} // namespace sabeli::ui
