/*
 * Builds the fixed-size about box: the program icon, two caption lines, a one-line licence notice
 * whose tip holds the full notice and whose link leads to the home page, and an OK button that
 * accepts the dialog. Positions are in the builder's dialog units, except the icon's 32 by 32
 * pixels.
 */
#include "app/ui/AboutDialog.h"

#include "base/ProjectInfo.h"
#include "settings/SabeliApp.h"
#include "widgets/DialogBuilder.h"
#include "widgets/Icons.h"

#include <QLabel>
#include <QPushButton>

namespace sabeli::ui {

AboutDialog::AboutDialog(QWidget *parent) : QDialog(parent) {
    setProperty("dialogId", kDialogId);
    setWindowTitle(QStringLiteral("关于萨贝利"));
    setFont(dialogFont());
    DialogBuilder b(this);
    const DialogUnits &du = b.units();
    setFixedSize(du.size(235, 55));

    // The icon's corner is set in dialog units but its size is 32 pixels, to match the 32 by 32
    // pixmap.
    auto *icon = b.makeAt<QLabel>(QRect(du.x(11), du.y(17), 32, 32));
    icon->setPixmap(programIcon().pixmap(32, 32));

    b.caption(QStringLiteral("萨贝利 1.0 版"), 40, 10);
    b.caption(QStringLiteral("霁朗淘宝自动客服 %1").arg(QLatin1String(kVersion)), 40, 25);

    // The terms in one line that fits beside the icon; the full notice is
    // the line's tip, the home page its link.
    QLabel *licence = b.caption(QStringLiteral("自由软件，按 GNU GPL 第 3 版或更新版本发布 · <a href=\"%1\">主页</a>")
                                    .arg(homePage().toHtmlEscaped()),
                                40, 40);
    licence->setObjectName(QStringLiteral("licence"));
    licence->setTextFormat(Qt::RichText);
    licence->setToolTip(QStringLiteral("本程序是自由软件：您可以按自由软件基金会发布的 GNU 通用公共许可证第 3 "
                                       "版或（由您选择）任何更新版本的条款再发布和修改它。本程序不提供任何担保。\n%1")
                            .arg(homePage()));
    // The label opens the clicked link itself through the desktop, not through the main window's
    // address check.
    licence->setOpenExternalLinks(true);
    // Resizes the label to its text, so the one line is not cut at the builder's default width.
    licence->adjustSize();

    b.button(1, QStringLiteral("确定"), {178, 7, 50, 14}, this, &QDialog::accept, ButtonKey::Default);
}

} // namespace sabeli::ui
