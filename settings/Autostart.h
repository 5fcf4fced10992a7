#pragma once
// Starting the robot with the desktop session: an XDG autostart entry
// "Sabeli.desktop" in $XDG_CONFIG_HOME/autostart (~/.config/autostart).
#include <QString>
#include <QStringList>

namespace sabeli {

// The folder that holds the autostart entries. XDG_CONFIG_HOME counts only
// when it is an absolute path, as the base-directory rules say.
QString autostartFolder();
QString autostartEntryPath();

// One argument of an Exec line: always double-quoted, with the characters
// that stay special inside quotes escaped, "%" doubled (field codes), then
// written with the key-file string escapes, so that no program path can
// change the command the session runs.
QString quoteExecArgument(const QString &argument);

// The text of the entry that starts `programPath` with `arguments`.
QString autostartEntryText(const QString &programPath, const QStringList &arguments = {});

// Writes the entry (creating the folder) or removes it. False when the file
// could not be written or removed; the caller carries on either way.
bool setAutostart(bool on, const QString &programPath, const QStringList &arguments = {});

} // namespace sabeli
