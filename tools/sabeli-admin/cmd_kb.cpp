// kb: the knowledge base store from a terminal, and init's data.db step.
#include "AdminCommand.h"

#include "answer/AnswerCore.h"
#include "kb/KnowledgeBase.h"

#include <QFileInfo>

namespace {

// An existing data file is kept as it is; only a missing one is created, and a failure is printed
// with false returned.
bool initKnowledgeBase(admin::Context &ctx, bool) {
    const QString path = sabeli::localDatabasePath(ctx.home);
    if (QFileInfo::exists(path))
        return true;
    QString error;
    if (!sabeli::createLocalDatabase(path, error)) {
        ctx.err << "sabeli-admin: " << error << '\n';
        return false;
    }
    ctx.out << "created " << path << '\n';
    return true;
}

SABELI_ADMIN_INIT_STEP(20, QStringLiteral("knowledge base"), initKnowledgeBase);

int runKb(admin::Context &ctx) {
    QStringList args = ctx.args;
    admin::rejectUnknownOptions(args);
    if (args.size() != 1)
        throw admin::UsageError{QStringLiteral("kb needs one of: open, upgrade")};
    const QString what = args.first();
    sabeli::CSabeliApp app = admin::startApp(ctx, {});
    // The same line sinks receive both the messages and the events of start-up.
    admin::LineSinks sinks(ctx.out);
    sabeli::AnswerCore core;
    if (what == QLatin1String("open")) {
        // Steps 5 to 7 feed the robot's word list and open its dictionary.
        core.start(app.home, app.deploy.server, sabeli::StartupSteps::Everything, sinks, sinks);
        return 0;
    }
    if (what == QLatin1String("upgrade")) {
        // upgrade runs only the connection step and exits 1 if it fails.
        if (!core.start(app.home, app.deploy.server, sabeli::StartupSteps::Connection, sinks, sinks))
            return 1;
        // Prints "upgraded" when UpgradeLegacySchema returns true, "up to date" otherwise.
        ctx.out << (core.knowledgeBase().UpgradeLegacySchema() ? "upgraded\n" : "up to date\n");
        return 0;
    }
    throw admin::UsageError{QStringLiteral("unknown kb command: %1").arg(what)};
}

SABELI_ADMIN_COMMAND(QStringLiteral("kb"), QStringLiteral("open | upgrade"),
                     QStringLiteral("open the knowledge base as the robot does at start-up and print its "
                                    "events and messages; or bring an old knowledge base up to date"),
                     runKb);

} // namespace
