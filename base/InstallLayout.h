#pragma once
// Where the files that ship with the programs lie. An installed tree keeps
// the programs together in PREFIX/lib/sabeli/ and the shipped data
// (dict.db, the sample knowledge base) in PREFIX/share/sabeli/; a build tree
// has its programs in build/bin/ and its generated data in build/data/.
// Both are found from the program's own folder, never from a fixed path, so
// that an unpacked or relocated tree uses its own files.
#include <QString>

namespace sabeli {

// The shipped-data folder of an installed tree ("/" at the end), or the
// empty text when `programDir` is not the program folder of one.
QString installedDataFolder(const QString &programDir);

// A shipped file: from the installed-data folder, else from the build's
// data/ folder beside bin/; empty when neither has it.
QString bundledFile(const QString &programDir, const QString &name);

// Copies under a temporary name, then renames, so that an interrupted copy
// never leaves a truncated file behind. `error` names the failing step.
bool copyFileWhole(const QString &from, const QString &to, QString &error);

} // namespace sabeli
