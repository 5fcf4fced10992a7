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

} // namespace sabeli
