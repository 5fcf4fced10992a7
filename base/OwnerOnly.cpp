#include "base/OwnerOnly.h"

#include <QFile>

#include <sys/stat.h>

namespace sabeli {

void makeNewFilesOwnerOnly() { ::umask(077); }

bool restrictToOwner(const QString &path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    // lstat: a link is not followed to a file of someone else's choosing.
    if (::lstat(native.constData(), &st) != 0 || S_ISLNK(st.st_mode))
        return false;
    const mode_t open = st.st_mode & (S_IRWXG | S_IRWXO);
    if (open == 0)
        return false;
    return ::chmod(native.constData(), st.st_mode & (S_IRWXU | S_ISVTX)) == 0;
}

} // namespace sabeli
