// kb: the knowledge base store from a terminal, and init's data.db step.
#include "AdminCommand.h"

#include "answer/AnswerCore.h"
#include "kb/Backup.h"
#include "kb/Exchange.h"
#include "kb/KnowledgeBase.h"

#include <QDateTime>
#include <QDir>

#include <QFileInfo>

namespace {

// Runs as init step 20. An existing data.db is left exactly as it is, which is how init never
// overwrites it. Otherwise the file is created, and a failing Status stops init with its reason.
bool initKnowledgeBase(admin::Context &ctx, bool) {
    const QString path = sabeli::localDatabasePath(ctx.home);
    if (QFileInfo::exists(path))
        return true;
    if (const sabeli::Status made = sabeli::createLocalDatabase(path); !made) {
        ctx.err << "sabeli-admin: " << made.reason() << '\n';
        return false;
    }
    ctx.out << "created " << path << '\n';
    return true;
}

SABELI_ADMIN_INIT_STEP(20, QStringLiteral("knowledge base"), initKnowledgeBase);

// kb backup [FILE]: a copy of data.db (into FILE, else into backup/); for a
// server, the export a seller can import, which is what can be made of a
// shared knowledge base from one seat.
int backupCommand(admin::Context &ctx, const sabeli::SabeliApp &app, const QString &file) {
    // now is read once and names the backup, so the file name matches the moment the backup began.
    const QDateTime now = QDateTime::currentDateTime();
    // With a server, the command opens a connection and exports every record. Without FILE the
    // export goes to backup/server-yyyyMMdd-HHmmss.txt.
    if (sabeli::isUsableServerString(app.deploy.server)) {
        admin::LineSinks sinks(ctx.err);
        sabeli::AnswerCore core;
        if (!core.start(app.home, app.deploy.server, sabeli::StartupSteps::Connection, sinks, sinks)) {
            ctx.err << "sabeli-admin: cannot open the knowledge base: " << core.knowledgeBase().openError() << '\n';
            return 1;
        }
        QString target = file;
        if (target.isEmpty()) {
            // mkpath's result is not checked, so a folder that cannot be made shows up as an
            // export failure.
            QDir().mkpath(sabeli::backupFolderOf(app.home));
            target = QDir(sabeli::backupFolderOf(app.home))
                         .filePath(QStringLiteral("server-%1.txt").arg(now.toString(QStringLiteral("yyyyMMdd-HHmmss"))));
        }
        const sabeli::ExportResult r =
            sabeli::exportKnowledgeFile(core.knowledgeBase(), target, sabeli::QaScope::everything(), QString());
        ctx.out << r.message() << '\n';
        // Dropped records are reported even when the export completed.
        if (r.dropped > 0)
            ctx.out << r.droppedNote() << '\n';
        // The summary message has already been printed, but an incomplete export still exits with
        // 1.
        if (!r.complete) {
            ctx.err << "sabeli-admin: backup stopped: " << r.error << '\n';
            return 1;
        }
        ctx.out << "backup: " << target << '\n';
        return 0;
    }
    const QString source = sabeli::localDatabasePath(app.home);
    if (!QFileInfo::exists(source)) {
        ctx.err << "sabeli-admin: no knowledge base to back up: " << source << '\n';
        return 1;
    }
    QString made = file;
    QString error;
    // Without FILE, backupKnowledgeBase chooses the name and writes it into made. With FILE, made
    // already holds that path.
    const bool ok = file.isEmpty() ? sabeli::backupKnowledgeBase(app.home, sabeli::BackupReason::Manual, now, made, error)
                                   : sabeli::copyKnowledgeBase(source, file, error);
    if (!ok) {
        ctx.err << "sabeli-admin: backup failed: " << error << '\n';
        return 1;
    }
    ctx.out << "backup: " << made << '\n';
    return 0;
}

// Refuses when the knowledge base is on a server. Otherwise restoreKnowledgeBase puts the path
// where the previous file was moved into aside, which stays empty when nothing was moved. Every
// successful restore ends by printing the index rebuild command.
int restoreCommand(admin::Context &ctx, const sabeli::SabeliApp &app, const QString &file) {
    if (sabeli::isUsableServerString(app.deploy.server)) {
        ctx.err << "sabeli-admin: the knowledge base is on a server: import the backup's export instead\n";
        return 1;
    }
    QString aside;
    QString error;
    if (!sabeli::restoreKnowledgeBase(app.home, file, QDateTime::currentDateTime(), aside, error)) {
        ctx.err << "sabeli-admin: " << error << '\n';
        return 1;
    }
    ctx.out << "restored " << file << '\n';
    if (!aside.isEmpty())
        ctx.out << "the previous knowledge base is kept as " << aside << '\n';
    ctx.out << "rebuild the index now: sabeli-admin index rebuild\n";
    return 0;
}

// Options are rejected before the subcommand is read, so no kb subcommand accepts any. backup
// takes zero or one file, restore takes exactly one, and open and upgrade take none.
int runKb(admin::Context &ctx) {
    QStringList args = ctx.args;
    admin::rejectUnknownOptions(args);
    if (args.isEmpty())
        throw admin::UsageError{QStringLiteral("kb needs one of: open, upgrade, backup, restore")};
    const QString what = args.takeFirst();
    sabeli::SabeliApp app = admin::startApp(ctx, {});
    if (what == QLatin1String("backup")) {
        if (args.size() > 1)
            throw admin::UsageError{QStringLiteral("kb backup takes at most one file")};
        // value(0) is empty when no FILE was given, which selects the default target.
        return backupCommand(ctx, app, args.value(0));
    }
    if (what == QLatin1String("restore")) {
        if (args.size() != 1)
            throw admin::UsageError{QStringLiteral("kb restore needs one file")};
        return restoreCommand(ctx, app, args.first());
    }
    if (!args.isEmpty())
        throw admin::UsageError{QStringLiteral("kb %1 takes no arguments").arg(what)};
    admin::LineSinks sinks(ctx.out);
    sabeli::AnswerCore core;
    if (what == QLatin1String("open")) {
        // Steps 5 to 7 feed the robot's word list and open its dictionary.
        core.start(app.home, app.deploy.server, sabeli::StartupSteps::Everything, sinks, sinks);
        return 0;
    }
    if (what == QLatin1String("upgrade")) {
        if (!core.start(app.home, app.deploy.server, sabeli::StartupSteps::Connection, sinks, sinks))
            return 1;
        sabeli::KnowledgeBase &kb = core.knowledgeBase();
        // Only a SQLite knowledge base with a legacy upgrade pending is backed up before the
        // schema changes.
        if (kb.dialect() == sabeli::Dialect::SQLite && sabeli::legacyUpgradePending(kb.store())) {
            bool failed = false;
            const QString note =
                sabeli::backupBeforeStep(kb, sabeli::BackupReason::Upgrade, QDateTime::currentDateTime(), &failed);
            if (failed)
                sinks.reportEvent(note);
            else
                ctx.err << "sabeli-admin: " << note << '\n';
        }
        const bool legacy = kb.upgradeLegacySchema();
        // A server knowledge base of an older version: MyISAM and gbk tables
        // become InnoDB and utf8mb4, each copied aside first.
        const QStringList converted = kb.upgradeServerTables();
        for (const QString &line : converted)
            ctx.out << line << '\n';
        // "upgraded" means either the legacy schema or at least one server table changed.
        ctx.out << (legacy || !converted.isEmpty() ? "upgraded\n" : "up to date\n");
        // Server tables that still need upgrading after the conversion make the exit code 1, even
        // after "upgraded" has been printed.
        return kb.serverTablesToUpgrade().empty() ? 0 : 1;
    }
    throw admin::UsageError{QStringLiteral("unknown kb command: %1").arg(what)};
}

SABELI_ADMIN_COMMAND(QStringLiteral("kb"), QStringLiteral("open | upgrade | backup [FILE] | restore FILE"),
                     QStringLiteral("open the knowledge base as the robot does at start-up and print its "
                                    "events and messages; bring an old knowledge base up to date; copy it "
                                    "(into FILE, else into backup/; a server's as an export); or restore a "
                                    "copy after checking it whole, keeping the current file aside"),
                     runKb);

} // namespace
