// init and config: preparing a home folder and showing the start-up state.
#include "AdminCommand.h"

#include "kb/KnowledgeBase.h"
#include "settings/HomeFolder.h"

#include <algorithm>

namespace {

// Runs as init step 10, before the knowledge-base step at 20, and ignores the --sample flag.
// Returns false only when the home folder cannot be prepared. The notes from restricting
// permissions are printed but never fail the step.
bool initFolders(admin::Context &ctx, bool) {
    QStringList created;
    QString error;
    if (!sabeli::prepareHomeFolder(ctx.home, created, error)) {
        ctx.err << "sabeli-admin: " << error << '\n';
        return false;
    }
    // The created entries are printed directly after ctx.home, so each one reads as a path under
    // the home folder.
    for (const QString &c : created)
        ctx.out << "created " << ctx.home << c << '\n';
    // What an earlier version made readable by everyone becomes private.
    for (const QString &path : sabeli::restrictHomeFolder(ctx.home, false))
        ctx.out << "note: " << sabeli::restrictedNote(path) << '\n';
    return true;
}

SABELI_ADMIN_INIT_STEP(10, QStringLiteral("folders and settings"), initFolders);

// stable_sort orders the registered steps by their order value and keeps registration order when
// two values are equal. The first step that fails stops init with 1, and none of the later steps
// run.
int runInit(admin::Context &ctx) {
    QStringList args = ctx.args;
    const bool sample = admin::takeFlag(args, QStringLiteral("--sample"));
    admin::rejectUnknownOptions(args);
    if (!args.isEmpty())
        throw admin::UsageError{QStringLiteral("init takes no arguments")};
    auto steps = admin::initSteps();
    std::stable_sort(steps.begin(), steps.end(),
                     [](const admin::InitStep &a, const admin::InitStep &b) { return a.order < b.order; });
    for (const admin::InitStep &step : steps)
        if (!step.run(ctx, sample))
            return 1;
    ctx.out << "home folder ready: " << ctx.home << '\n';
    return 0;
}

SABELI_ADMIN_COMMAND(QStringLiteral("init"), QStringLiteral("[--sample]"),
                     QStringLiteral("prepare the home folder; never overwrites a file"), runInit);

// Prints the effective start-up state as `key: value` lines for the optional ARG, which goes to
// startApp exactly as the robot would receive it. More than one argument is a usage error.
int runConfig(admin::Context &ctx) {
    QStringList args = ctx.args;
    admin::rejectUnknownOptions(args);
    if (args.size() > 1)
        throw admin::UsageError{QStringLiteral("config takes at most one argument")};
    sabeli::SabeliApp app = admin::startApp(ctx, args);
    app.buildServedAccounts();
    // Switch settings print as 1 or 0.
    auto sw = [](bool on) { return on ? "1" : "0"; };
    QTextStream &o = ctx.out;
    o << "home: " << app.home << '\n'
      << "settings: " << app.settings().path() << ", " << app.settings().format().describe() << '\n'
      << "shop: " << app.shop << '\n'
      << "agenturl: " << app.agentUrl << '\n'
      << "agenturl2: " << app.agentUrl2 << '\n'
      << "learn: " << sw(app.learn) << '\n'
      << "close: " << sw(app.close) << '\n'
      << "autorun: " << sw(app.autorun) << '\n'
      << "fontcolor: " << sw(app.fontColor) << '\n'
      << "delay: " << app.delay << '\n'
      << "tick: " << app.tickMs << '\n';
    for (const sabeli::ServedAccount &a : app.accounts.items())
        o << "account: " << a.name << " autosend=" << a.autoSend << '\n';
    const sabeli::DeploymentValues &d = app.deploy;
    // Only CRLF pairs become a literal backslash-n, so "a\r\nb" prints as a\nb, while a lone LF
    // passes through unchanged.
    auto oneLine = [](QString s) { return s.replace(QLatin1String("\r\n"), QLatin1String("\\n")); };
    o << "help: " << oneLine(d.help) << '\n'
      << "replies: " << oneLine(d.replies.join(QStringLiteral("||"))) << '\n'
      << "random: " << sw(d.randomReplies) << '\n'
      << "paneltext: " << oneLine(d.panelText) << '\n'
      << "subaccounts: " << d.subAccounts.join(QLatin1Char(',')) << '\n'
      << "titlelabel: " << d.titleLabel << '\n'
      << "latest: " << d.latest << '\n'
      << "appkey: " << d.appKey << '\n'
      << "sellerid: " << d.sellerId << '\n'
      << "authurl: " << d.authUrl << '\n'
      << "tradeurl: " << d.tradeUrl << '\n'
      << "dbpassword: " << (d.dbPassword == QLatin1String("qpz") ? "(default)" : "(set)") << '\n'
      << "server: " << sabeli::ServerConnection::hidePassword(d.server) << '\n';
    return 0;
}

SABELI_ADMIN_COMMAND(QStringLiteral("config"), QStringLiteral("[ARG]"),
                     QStringLiteral("the effective start-up state for the command-line argument ARG"),
                     runConfig);

} // namespace
