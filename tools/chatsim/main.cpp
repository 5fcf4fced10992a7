// chatsim: the stand-in chat client. `chatsim serve [--gui]` runs it; every
// other command talks to the running instance over its socket.
#include "SimModel.h"
#include "SimServer.h"
#ifdef SABELI_WITH_WINDOWS
#include "SimView.h"
#endif

#include "base/Diagnostics.h"
#include "platform/DesktopProtocol.h"

#ifdef SABELI_WITH_WINDOWS
#include <QApplication>
#endif
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

// Printed by main for a missing command, for help, and for a bad argument to serve.
const char *kUsage =
    "usage: chatsim COMMAND [ARGS]\n"
    "  serve [--gui]                 run the stand-in chat client until stopped\n"
    "  open BUYER ACCOUNT            open the conversation window \"BUYER - ACCOUNT\"\n"
    "  say BUYER ACCOUNT TEXT        the buyer writes (opening the window if needed)\n"
    "  seller BUYER ACCOUNT TEXT     the seller writes by hand\n"
    "  type BUYER ACCOUNT TEXT       the seller types into the input box without sending\n"
    "  picture BUYER ACCOUNT         the buyer sends a picture\n"
    "  shake BUYER ACCOUNT           the buyer shakes the window\n"
    "  system BUYER ACCOUNT TEXT     a system message\n"
    "  workbench ACCOUNT [SHOP]      open the customer-service workbench\n"
    "  queue ACCOUNT BUYER TEXT      a buyer writes in the workbench\n"
    "  prompt                        raise the system prompt window\n"
    "  hang BUYER ACCOUNT [SECONDS]  that window's browser stops answering (default 30 s)\n"
    "  close BUYER ACCOUNT           close a conversation window\n"
    "  activate WINDOW               bring a window to the front and make it the active one\n"
    "  deactivate                    another program's window becomes active (without --gui)\n"
    "  move WINDOW X Y WIDTH HEIGHT  move and size a window (screen coordinates, frame included)\n"
    "  minimize WINDOW, restore WINDOW\n"
    "  geometry WINDOW               X Y WIDTH HEIGHT, normal or minimized, and the X11 window id\n"
    "  foreground                    the title of the active window (empty: none of chatsim's)\n"
    "  windows                       list the windows, front first\n"
    "  history BUYER ACCOUNT         a conversation's history as plain text\n"
    "  input BUYER ACCOUNT           the text in a conversation's input box\n"
    "  reads BUYER ACCOUNT           how often the robot has read that conversation's history\n"
    "  scripts ACCOUNT               scripts run in a workbench's buyer page\n"
    "WINDOW is BUYER ACCOUNT for a conversation window, or --workbench ACCOUNT.\n"
    "The socket is $SABELI_DESKTOP, else $XDG_RUNTIME_DIR/sabeli-desktop, else /tmp/sabeli-UID/desktop.\n";

// Self-pipe for stopping: the signal handler writes one byte to the write end, and a socket
// notifier in the event loop reads the other end and quits. Both ends stay -1 when pipe fails.
int stopPipe[2] = {-1, -1};

void onSignal(int) {
    const char c = 1;
    // write is the only call made inside the handler, and its result is deliberately ignored.
    [[maybe_unused]] auto r = ::write(stopPipe[1], &c, 1);
}

// With windows built in, --gui needs a QApplication; in a build without windows, --gui exits with
// code 2 before anything listens. The view is declared after the server, so it is destroyed first.
int serve(int argc, char **argv, bool gui) {
    std::unique_ptr<QCoreApplication> app;
#ifdef SABELI_WITH_WINDOWS
    if (gui)
        app = std::make_unique<QApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
#else
    if (gui) {
        QTextStream(stderr) << "chatsim: this build has no windows; run it without --gui\n";
        return 2;
    }
    app = std::make_unique<QCoreApplication>(argc, argv);
#endif

    chatsim::SimModel model;
    const QString path = sabeli::desktopSocketPath();
    chatsim::SimServer server(model, path);
    // A socket that cannot be listened on ends the run with exit code 1.
    if (const sabeli::Status listening = server.listen(); !listening) {
        QTextStream(stderr) << "chatsim: " << listening.reason() << '\n';
        return 1;
    }
    // Stop cleanly on SIGTERM and SIGINT, so the socket file goes away.
    if (::pipe(stopPipe) == 0) {
        std::signal(SIGTERM, onSignal);
        std::signal(SIGINT, onSignal);
        // The notifier is parented to the application and lives as long as the event loop.
        auto *notifier = new QSocketNotifier(stopPipe[0], QSocketNotifier::Read, app.get());
        QObject::connect(notifier, &QSocketNotifier::activated, app.get(), &QCoreApplication::quit);
    }
#ifdef SABELI_WITH_WINDOWS
    std::unique_ptr<chatsim::SimView> view;
    if (gui)
        view = std::make_unique<chatsim::SimView>(model);
#endif
    // Printed only after listening succeeded, so the socket is ready once this text appears.
    QTextStream(stdout) << "chatsim serving " << path << Qt::endl;
    return app->exec();
}

// Sends every argument after the program name as a single cmd frame with id 1, then waits at most
// ten seconds in total for the frame answering it. Exit codes are 0 for ok, 2 when the server
// reports a failure, and 1 for no server, no answer or an undecodable frame.
int runCommand(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const QString path = sabeli::desktopSocketPath();
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(2000)) {
        QTextStream(stderr) << "chatsim: no chatsim is serving " << path << '\n';
        return 1;
    }
    socket.write(sabeli::encodeFrame(QJsonObject{{QStringLiteral("id"), 1},
                                                 {QStringLiteral("op"), QStringLiteral("cmd")},
                                                 {QStringLiteral("args"), QJsonArray::fromStringList(args)}}));
    socket.flush();
    sabeli::FrameReader reader;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000) {
        QJsonObject frame;
        // Frames already buffered are decoded before waiting again, so a reply that arrived
        // together with other data is not missed.
        const auto result = reader.next(frame);
        if (result == sabeli::FrameReader::Result::Bad)
            break;
        if (result == sabeli::FrameReader::Result::Frame) {
            // Frames answering anything other than id 1 are skipped.
            if (frame.value(QStringLiteral("re")).toInt() != 1)
                continue;
            const QString out = frame.value(QStringLiteral("out")).toString();
            if (frame.value(QStringLiteral("ok")).toBool()) {
                QTextStream(stdout) << out;
                return 0;
            }
            QTextStream(stderr) << "chatsim: " << out << '\n';
            return 2;
        }
        // The wait uses whatever remains of the ten seconds, and at least 1 ms; for example, 9995
        // ms elapsed leaves a 5 ms wait.
        if (!socket.waitForReadyRead(int(qMax<qint64>(1, 10000 - clock.elapsed()))))
            break;
        reader.append(socket.readAll());
    }
    QTextStream(stderr) << "chatsim: no answer from " << path << '\n';
    return 1;
}

} // namespace

int main(int argc, char **argv) {
    sabeli::switchOnDiagnostics();
    // No command prints the usage to standard error with code 2; help prints it to standard output
    // with code 0.
    if (argc < 2 || QByteArray(argv[1]) == "--help" || QByteArray(argv[1]) == "help") {
        std::fputs(kUsage, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    if (QByteArray(argv[1]) == "serve") {
        bool gui = false;
        // serve accepts nothing but --gui; any other argument is a usage error with exit code 2.
        for (int i = 2; i < argc; ++i) {
            if (QByteArray(argv[i]) == "--gui") {
                gui = true;
            } else {
                std::fputs(kUsage, stderr);
                return 2;
            }
        }
        return serve(argc, argv, gui);
    }
    // Every other first word, known or not, goes to the running instance, which decides whether it
    // is a command.
    return runCommand(argc, argv);
}
