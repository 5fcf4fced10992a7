#pragma once
// The user's own home folder of an installed program is made on its first
// start: folders and settings, a copy of the shipped dictionary and an empty
// full-text index. The knowledge base data.db is then created by the
// start-up itself, as in any home folder. Nothing existing is overwritten.
#include <QString>
#include <QStringList>

namespace sabeli {

// Prepares what `home` lacks, with the dictionary shipped beside the program
// in `programDir`. `created` lists what was made (relative to `home`); false
// with `error` set when something could not be made.
bool prepareFirstStart(const QString &home, const QString &programDir, QStringList &created,
                       QString &error);

// prepareFirstStart() when `home` is the user's data folder chosen for an
// installed or read-only program; other home folders are the seller's own
// and left as they are. True when nothing had to be done.
bool prepareUserHome(const QString &home, const QString &programDir, QStringList &created,
                     QString &error);

} // namespace sabeli
