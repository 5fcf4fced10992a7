#pragma once
// Files that only their owner may read: the settings hold the server's
// password, the conversation logs and the knowledge base hold what buyers
// wrote. Everything a program of this system makes is the user's alone.
#include <QString>

namespace sabeli {

// From now on, files this process creates get no permissions for group and
// others (0600 for files, 0700 for folders). Called first thing by every
// program that writes a home folder.
void makeNewFilesOwnerOnly();

// Takes the group's and others' permissions off `path`. True when the path
// had some and they were taken off; false when it had none, does not exist
// or could not be changed.
bool restrictToOwner(const QString &path);

} // namespace sabeli
