/*
 * Builds a fixed-size about box in the builder's dialog units: the program icon, a name line, a
 * version line and an OK button that accepts the dialog, with Enter pressing it.
 */
#include "app/ui/AboutDlg.h"

#include "settings/SabeliApp.h"
#include "widgets/DialogBuilder.h"
#include "widgets/Icons.h"

#include <QLabel>
#include <QPushButton>

namespace sabeli::ui {

CAboutDlg::CAboutDlg(QWidget *parent) : QDialog(parent) {
    setProperty("dialogId", kDialogId);
    setWindowTitle(QStringLiteral("关于萨贝利"));
    setFont(dialogFont());
    DialogBuilder b(this);
    const DialogUnits &du = b.units();
    setFixedSize(du.size(235, 55));

    // The corner is in dialog units but the size is 32 pixels, to match the pixmap.
    auto *icon = b.makeAt<QLabel>(QRect(du.x(11), du.y(17), 32, 32));
    icon->setPixmap(programIcon().pixmap(32, 32));

    b.caption(QStringLiteral("萨贝利 1.0 版"), 40, 10);
    b.caption(QStringLiteral("霁朗淘宝自动客服 %1").arg(QLatin1String(kVersion)), 40, 25);

    b.button(1, QStringLiteral("确定"), {178, 7, 50, 14}, this, &QDialog::accept, ButtonKey::Default);
}

} // namespace sabeli::ui
