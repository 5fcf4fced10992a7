#pragma once
// Preparing a home folder: config/sys.ini with every key explained, and log/.
#include <QString>

namespace sabeli {

// The text of a fresh sys.ini: every key the program reads, empty, each with
// a short comment.
QString defaultSettingsText();

// Creates the folders config/ and log/ and a fresh config/sys.ini. Existing
// files are left alone. `created` lists what was made; false with `error`
// set when something could not be made.
bool prepareHomeFolder(const QString &home, QStringList &created, QString &error);

// Takes the group's and others' permissions off what a home folder keeps
// private: config/ and sys.ini, log/ and the logs, the knowledge base and
// its journals, the backups, the learned-answer journal; and off the folder
// itself when `wholeFolder` (a folder the program made for the user, not
// the program's own folder). Returns what was changed, relative to `home`.
QStringList restrictHomeFolder(const QString &home, bool wholeFolder);

// The note for each path that restrictHomeFolder changed.
QString restrictedNote(const QString &relativePath);

} // namespace sabeli
