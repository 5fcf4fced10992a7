// agentsim: the agent server's stand-in for tests and the demonstration.
#include "AgentSim.h"

#include "base/Diagnostics.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <unistd.h>

namespace {

// Printed on standard output for --help, and on standard error after every argument error.
const char kUsage[] =
    "usage: agentsim --data=FILE [--port=N] [--mode=normal|err|down|hang] [--delay-ms=N]\n"
    "                [--pieces=BYTES,PAUSE_MS]\n"
    "Serves the agent paths from FILE on 127.0.0.1 (port 0 or none: any free port) and prints\n"
    "\"agentsim listening on http://127.0.0.1:PORT\". Control lines on standard input or as\n"
    "GET /_agentsim?mode=err&delay=500&pieces=100,20&reload=1: mode, delay, pieces, reload.\n";

// Exit code 2 marks a usage error, apart from 1 for a failed listen and 0 for --help.
int usage(const char *problem) {
    std::fprintf(stderr, "agentsim: %s\n%s", problem, kUsage);
    return 2;
}

// Nothing to flush or save: leaving at once is the clean end.
void onSignal(int) { std::_Exit(0); }

} // namespace

int main(int argc, char **argv) {
    sabeli::switchOnDiagnostics();
    QCoreApplication app(argc, argv);
    QString dataFile;
    quint16 port = 0;
    agentsim::Behaviour behaviour;
    // Each argument is split at its first "=". An option given without "=" gets an empty value:
    // "--port" alone fails toUShort and is a bad value, while "--data" alone leaves the file name
    // empty and fails the required check below.
    for (const QString &arg : app.arguments().mid(1)) {
        const qsizetype eq = arg.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? arg : arg.left(eq);
        const QString value = eq < 0 ? QString() : arg.mid(eq + 1);
        bool ok = true;
        if (name == QLatin1String("--data")) dataFile = value;
        else if (name == QLatin1String("--port")) port = value.toUShort(&ok);
        else if (name == QLatin1String("--mode")) {
            const std::optional<agentsim::Mode> mode = agentsim::parseMode(value);
            ok = mode.has_value();
            // A bad mode name keeps the mode set so far, and ok being false turns it into a usage
            // error.
            behaviour.mode = mode.value_or(behaviour.mode);
        }
        else if (name == QLatin1String("--delay-ms")) behaviour.delayMs = value.toInt(&ok);
        else if (name == QLatin1String("--pieces")) {
            const QStringList two = value.split(QLatin1Char(','));
            ok = two.size() == 2;
            if (ok) {
                behaviour.pieceBytes = two[0].toInt(&ok);
                behaviour.pauseMs = two[1].toInt();
            }
        } else if (name == QLatin1String("--help")) {
            std::fputs(kUsage, stdout);
            return 0;
        } else return usage(qPrintable(QStringLiteral("unknown option: ") + arg));
        if (!ok)
            return usage(qPrintable(QStringLiteral("bad value: ") + arg));
    }
    if (dataFile.isEmpty())
        return usage("--data=FILE is required");

    // The server starts with no rules and loads them through reload, so start-up and the reload
    // command share one parser; a bad data file at start is reported as a usage error.
    agentsim::Server server({}, behaviour);
    server.setDataFile(dataFile);
    if (const sabeli::Status loaded = server.reload(); !loaded)
        return usage(qPrintable(loaded.reason()));
    if (!server.listen(port)) {
        std::fprintf(stderr, "agentsim: cannot listen on 127.0.0.1:%u\n", unsigned(port));
        return 1;
    }
    // SIGINT and SIGTERM end the process at once with exit code 0 through _Exit, without returning
    // from the event loop.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    // Standard input is watched from the event loop, so control lines run between requests on the
    // same thread that serves them.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char line[1024];
        // One read takes at most 1023 bytes, which leaves room for the terminating zero; each
        // non-empty line in it is run as a control line and its answer printed.
        const ssize_t n = ::read(STDIN_FILENO, line, sizeof line - 1);
        if (n <= 0) {
            input.setEnabled(false);  // standard input closed: keep serving
            return;
        }
        line[n] = 0;
        for (const QString &cmd : QString::fromUtf8(line).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            std::fprintf(stdout, "%s\n", qPrintable(server.control(cmd)));
        std::fflush(stdout);
    });

    // Printed only after a successful listen and flushed at once, so a reader can take the chosen
    // port from this line as soon as it appears.
    std::fprintf(stdout, "agentsim listening on %s\n", qPrintable(server.base()));
    std::fflush(stdout);
    return app.exec();
}
