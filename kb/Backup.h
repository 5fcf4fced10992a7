#pragma once
// Copies of the local knowledge base (data.db). A seller's years of answers
// live in one file; a failing disk, a bad import or an upgrade that goes
// wrong must leave a whole copy to go back to. Copies are made with SQLite's
// online backup, so the robot may go on writing meanwhile, into the folder
// backup/ of the home folder. A copy is written beside its final name and
// renamed only once it is complete and checked: a copy that ends half-way
// (a crash, a kill, a full disk) never takes the place of a whole one, and
// the older copies are removed only after the new one is in place.
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace sabeli {

class KnowledgeBase;

// Why a copy is made. Each reason keeps its own newest copies, so that a
// run of imports never pushes the daily copies out.
enum class BackupReason { Daily, Import, Upgrade, Schema, Manual };

inline constexpr int kKeptBackups = 7;
// The daily copy is made when the newest one is older than this.
inline constexpr qint64 kDailyBackupSeconds = 24 * 60 * 60;

QString backupFolderOf(const QString &home);

// How thoroughly a file is checked: quick (structure of every page) for a
// copy just made, full (every index against its table) before a restore.
enum class CheckDepth { Quick, Full };

// Whether `path` is a whole knowledge base: SQLite's check passes and the
// records' table can be read. `error` says what is wrong.
bool checkKnowledgeBaseFile(const QString &path, CheckDepth depth, QString &error);

// Copies the knowledge base at `source` to `target` (which must not be the
// source). `target` ends up whole, or untouched when the copy failed.
bool copyKnowledgeBase(const QString &source, const QString &target, QString &error);

// A copy of the home folder's data.db for `reason`, named by `now`; the
// oldest copies of that reason beyond kKeptBackups are removed. `made` is
// the new copy's path. Without a data.db there is nothing to copy: true,
// `made` empty.
bool backupKnowledgeBase(const QString &home, BackupReason reason, const QDateTime &now, QString &made,
                         QString &error);

// The copies of `reason` in the home folder, newest first (full paths).
QStringList listBackups(const QString &home, BackupReason reason);

// Whether the daily copy is due: none yet, or the newest is a day old.
bool dailyBackupDue(const QString &home, const QDateTime &now);

// Makes `backup` the home folder's data.db. Refused, with nothing changed,
// unless the backup passes the full check. The current data.db is kept
// aside first as data.db.before-restore-TIME (`aside`; a damaged one is
// moved there with its journal). Other programs using the knowledge base see
// the restored records at their next statement.
bool restoreKnowledgeBase(const QString &home, const QString &backup, const QDateTime &now, QString &aside,
                          QString &error);

// Whether the start-up's schema steps will change the knowledge base at
// `path` (one from an older version: no rich-text column, or topics without
// their key).
bool schemaStepsPending(const QString &path);
// Whether the knowledge base at `path` is from before topics, so that an
// upgrade will change it.
bool legacyUpgradePending(const QString &path);

// The copy made before an import, an upgrade or a schema step of `kb` when
// it is an open local file. Returns the event that says where the copy went,
// or why none could be made; empty for a server. A failed copy does not stop
// the step: it is said, and the seller decides.
QString backupBeforeStep(const KnowledgeBase &kb, BackupReason reason, const QDateTime &now,
                         bool *failed = nullptr);

} // namespace sabeli
