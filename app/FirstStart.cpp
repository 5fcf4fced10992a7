/*
 * Fills in what a home folder lacks: the folder itself, prepareHomeFolder's folders and settings,
 * a copy of the shipped dict.db and an empty index. Each step runs only when its target is
 * missing, and the first failure returns false with error set. created collects the names made,
 * relative to home, in the order they were made.
 */
#include "app/FirstStart.h"

#include "answer/IndexBuilder.h"
#include "answer/IndexLayout.h"
#include "base/InstallLayout.h"
#include "settings/HomeFolder.h"
#include "settings/SabeliApp.h"

#include <QDir>
#include <QFileInfo>

namespace sabeli {

bool prepareFirstStart(const QString &home, const QString &programDir, QStringList &created,
                       QString &error) {
    if (!QDir().mkpath(home)) {
        error = QStringLiteral("cannot create %1").arg(home);
        return false;
    }
    if (!prepareHomeFolder(home, created, error))
        return false;
    const QString dictionary = QDir(home).filePath(QStringLiteral("dict.db"));
    // Skipped when dict.db already exists, so an existing dictionary is kept.
    if (!QFileInfo::exists(dictionary)) {
        // Without a shipped dictionary the start-up reports the missing file.
        const QString shipped = bundledFile(programDir, QStringLiteral("dict.db"));
        if (!shipped.isEmpty()) {
            if (!copyFileWhole(shipped, dictionary, error))
                return false;
            created << QStringLiteral("dict.db");
        }
    }
    const QString index = indexFolderOf(home);
    if (!QFileInfo::exists(index)) {
        if (!createEmptyIndex(index, error))
            return false;
        created << QStringLiteral("index/");
    }
    return true;
}

bool prepareUserHome(const QString &home, const QString &programDir, QStringList &created,
                     QString &error) {
    // Compared as absolute paths, so a relative home that names the user data folder still
    // matches.
    if (QDir(home).absolutePath() != QDir(SabeliApp::userDataHome()).absolutePath())
        return true;
    return prepareFirstStart(home, programDir, created, error);
}

} // namespace sabeli
