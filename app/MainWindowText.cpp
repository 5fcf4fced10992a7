/*
 * Formats the main window title and its tray tip, with the tip cut to kTrayTipChars characters.
 */
#include "app/MainWindowText.h"

namespace sabeli {

QString mainWindowTitle(const QString &version, const QString &titleLabel) {
    return QStringLiteral("霁朗智能客服机器人 - %1 [%2]").arg(version, titleLabel);
}

QString trayTip(const QString &title, const QString &shop) {
    return (title + QLatin1Char(' ') + shop).left(kTrayTipChars);
}

} // namespace sabeli
