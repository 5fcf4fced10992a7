/*
 * Locates shipped files from the program's own folder and copies files without leaving partial
 * results. An installed tree is recognised by a dict.db in its data folder. bundledFile tries that
 * folder first, then the build tree's data folder. copyFileWhole copies to a temporary name and
 * renames it into place.
 */
#include "base/InstallLayout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace sabeli {

namespace {

QString withSlash(QString folder) {
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

} // namespace

QString installedDataFolder(const QString &programDir) {
    // The macro's path is appended to the program folder, and cleanPath resolves its ".." parts.
    const QString data =
        QDir::cleanPath(withSlash(programDir) + QStringLiteral(SABELI_DATA_FROM_PROGRAM));
    // The marker of an installed tree: its data folder holds the dictionary.
    return QFileInfo(data + QStringLiteral("/dict.db")).isFile() ? withSlash(data) : QString();
}

QString bundledFile(const QString &programDir, const QString &name) {
    const QString installed = installedDataFolder(programDir);
    if (!installed.isEmpty() && QFileInfo(installed + name).isFile())
        return installed + name;
    // For a program folder build/bin, this gives build/data/NAME.
    const QString built = QDir::cleanPath(withSlash(programDir) + QStringLiteral("../data/") + name);
    return QFileInfo(built).isFile() ? built : QString();
}

bool copyFileWhole(const QString &from, const QString &to, QString &error) {
    // The process id keeps two processes copying to the same target apart. A leftover temp file is
    // removed first because QFile::copy does not overwrite.
    const QString temp = to + QStringLiteral(".part-%1").arg(QCoreApplication::applicationPid());
    QFile::remove(temp);
    if (!QFile::copy(from, temp)) {
        error = QStringLiteral("cannot copy %1 to %2").arg(from, temp);
        QFile::remove(temp);
        return false;
    }
    // A shipped file is read-only in an installed tree; its copy is the user's.
    QFile::setPermissions(temp, QFile::permissions(temp) | QFile::WriteOwner | QFile::ReadOwner);
    // On POSIX, rename replaces an existing target in one step, so readers see either the old file
    // or the whole new one.
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(to).constData()) != 0) {
        error = QStringLiteral("cannot rename %1 to %2").arg(temp, to);
        QFile::remove(temp);
        return false;
    }
    return true;
}

} // namespace sabeli
