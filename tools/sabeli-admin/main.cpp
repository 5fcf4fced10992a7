// sabeli-admin: the robot's core from a terminal.
#include "AdminCommand.h"

#include "base/Diagnostics.h"
#include "base/OwnerOnly.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <cstdio>

namespace admin {

// The table is a function-local static, so it is built on first use and every caller, whatever
// file it is in and whenever it runs, gets the same vector.
std::vector<Command> &commands() {
    static std::vector<Command> table;
    return table;
}

std::vector<InitStep> &initSteps() {
    static std::vector<InitStep> steps;
    return steps;
}

// removeAll drops every copy of the flag, so "--x --x" is taken as a single flag; the result is
// true if at least one copy was there.
bool takeFlag(QStringList &args, const QString &flag) {
    return args.removeAll(flag) > 0;
}

// Called once the known flags are taken out: any argument still starting with "--" throws
// UsageError, which main turns into exit code 2 and the command's usage line; a lone "-" or a
// plain word passes.
void rejectUnknownOptions(const QStringList &args) {
    for (const QString &a : args)
        if (a.startsWith(QLatin1String("--")))
            throw UsageError{QStringLiteral("unknown option: %1").arg(a)};
}

void LineSinks::message(const QString &text) {
    m_stream << m_messagePrefix << oneLine(text) << '\n';
}

// Each question is printed and then answered with no, so nothing ever waits for input.
bool LineSinks::confirm(const QString &text) {
    m_stream << "confirm: " << oneLine(text) << '\n';
    return false;
}

void LineSinks::reportEvent(const QString &text) {
    m_stream << "event: " << oneLine(text) << '\n';
}

// Keeps every message on one output line; "\r\n" is replaced first, since the "\n" step alone
// would leave a bare "\r". For example, "a\r\nb" becomes a\r\nb written as literal backslashes.
QString LineSinks::oneLine(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String("\\r\\n"));
    text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return text;
}

sabeli::SabeliApp startApp(const Context &ctx, const QStringList &appArgs) {
    sabeli::SabeliApp app;
    app.start(ctx.home, appArgs);
    return app;
}

} // namespace admin

namespace {

void printUsage(QTextStream &s) {
    s << "usage: sabeli-admin [--home=DIR] COMMAND [ARGS]\n\ncommands:\n";
    // Sorts a copy, so the shared table keeps its registration order.
    auto sorted = admin::commands();
    std::sort(sorted.begin(), sorted.end(),
              [](const admin::Command &a, const admin::Command &b) { return a.name < b.name; });
    for (const admin::Command &c : sorted) {
        s << "  " << c.name;
        if (!c.usage.isEmpty())
            s << ' ' << c.usage;
        s << "\n      " << c.summary << '\n';
    }
    s << "\nThe home folder is --home=DIR, else $SABELI_HOME, else the program's folder; an installed\n"
         "program, or one that may not write its folder, uses $XDG_DATA_HOME/sabeli instead.\n";
}

} // namespace

int main(int argc, char **argv) {
    // Settings, logs, the knowledge base and its backups are the user's alone.
    sabeli::makeNewFilesOwnerOnly();
    sabeli::switchOnDiagnostics();
    QCoreApplication qapp(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    QStringList args = qapp.arguments().mid(1);
    const QString home = sabeli::SabeliApp::resolveHome(args, QCoreApplication::applicationDirPath());
    // Every "--home=" argument is dropped here, whatever resolveHome did with args.
    QStringList rest;
    for (const QString &a : args)
        if (!a.startsWith(QLatin1String("--home=")))
            rest.append(a);

    // No command prints the usage to stderr and exits 2; an explicit help prints it to stdout and
    // exits 0.
    if (rest.isEmpty() || rest.first() == QLatin1String("--help") || rest.first() == QLatin1String("help")) {
        printUsage(rest.isEmpty() ? err : out);
        return rest.isEmpty() ? 2 : 0;
    }
    const QString name = rest.takeFirst();
    // Names are compared exactly, case included; the first matching entry runs.
    for (const admin::Command &c : admin::commands()) {
        if (c.name != name)
            continue;
        admin::Context ctx{home, rest, rest, out, err};
        try {
            int rc = c.run(ctx);
            out.flush();
            return rc;
        } catch (const admin::UsageError &e) {
            // Pending stdout text is flushed before the error, so it appears ahead of the stderr
            // message.
            out.flush();
            err << "sabeli-admin: " << e.text << '\n'
                << "usage: sabeli-admin [--home=DIR] " << c.name << ' ' << c.usage << '\n';
            return 2;
        }
    }
    err << "sabeli-admin: unknown command: " << name << '\n';
    printUsage(err);
    return 2;
}
