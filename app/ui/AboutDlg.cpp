#include "app/ui/AboutDlg.h"

#include "settings/SabeliApp.h"
#include "widgets/DialogUnits.h"
#include "widgets/Icons.h"

#include <QLabel>
#include <QPushButton>

namespace sabeli::ui {

CAboutDlg::CAboutDlg(QWidget *parent) : QDialog(parent) {
    setProperty("dialogId", kDialogId);
    setWindowTitle(QStringLiteral("关于萨贝利"));
    setFont(dialogFont());
    const DialogUnits du(font());
    setFixedSize(du.size(235, 55));

    auto *icon = new QLabel(this);
    icon->setPixmap(programIcon().pixmap(32, 32));
    icon->setGeometry(du.x(11), du.y(17), 32, 32);

    auto *name = new QLabel(QStringLiteral("萨贝利 1.0 版"), this);
    name->move(du.x(40), du.y(10));
    name->adjustSize();
    auto *second = new QLabel(QStringLiteral("霁朗淘宝自动客服 %1").arg(QLatin1String(kVersion)), this);
    second->move(du.x(40), du.y(25));
    second->adjustSize();

    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    setControlId(ok, 1);
    ok->setGeometry(du.rect(178, 7, 50, 14));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

} // namespace sabeli::ui
