#pragma once
// The window title and the tray tip of the main window.
#include <QString>

namespace sabeli {

inline constexpr int kTrayTipChars = 127;

// "霁朗智能客服机器人 - <version> [<title label>]"
QString mainWindowTitle(const QString &version, const QString &titleLabel);

// The window title, a blank and the shop account, cut to 127 characters.
QString trayTip(const QString &title, const QString &shop);

} // namespace sabeli
