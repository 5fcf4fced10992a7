#pragma once
// The texts of the main window that do not need a display: the window title,
// the tray tip, event-list lines and what a double-click on one of them
// hands to the learn dialog.
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace sabeli {

struct DeploymentValues;

inline constexpr int kTrayTipChars = 127;

// "霁朗智能客服机器人 - <version> [<title label>]"
QString mainWindowTitle(const QString &version, const QString &titleLabel);

// The window title, a blank and the shop account, cut to 127 characters.
QString trayTip(const QString &title, const QString &shop);

// An event-list line: "%H:%M--" + text with time, the text alone without.
QString eventLine(const QString &text, bool withTime, const QDateTime &now);

// The lines the main window adds before its timer starts, in the order they
// are added (each at the top, so the list shows the replies first to last).
QStringList startupEventTexts(const DeploymentValues &deploy);

struct LearnRequest {
    bool open = false;  // false: the line is not a conversation line
    QString buyer;
    QString question;
};

// What a double-click on the event list opens. `hasSelection` false: the
// learn dialog opens empty. A buyer line "HH:MM--B 说道：M" gives B and M; a
// reply line "HH:MM--A 对 B 说道：R" gives B alone; a line without "说道"
// opens nothing.
LearnRequest LearnFromEventLine(bool hasSelection, const QString &line);

} // namespace sabeli
