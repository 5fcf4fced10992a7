#include "app/HeadlessRunner.h"

#include "agent/HttpFetch.h"
#include "app/FirstStart.h"
#include "app/RobotSession.h"
#include "app/SingleInstance.h"
#include "app/StartupChecks.h"
#include "base/Printable.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace sabeli {

namespace {

int g_stopPipe[2] = {-1, -1};

// How long a stop may wait for the work in hand (a statement to a server
// that stopped answering) before the robot ends without it.
constexpr unsigned kStopGraceSeconds = 3;

void onStopSignal(int) {
    const char byte = 1;
    // Only async-signal-safe work here: the event loop does the rest.
    [[maybe_unused]] ssize_t n = ::write(g_stopPipe[1], &byte, 1);
    ::alarm(kStopGraceSeconds);
}

// The event loop did not get to the stop in time: the robot is stuck in a
// call. Every write it made is committed or not at all, so it may end here.
void onStopOverdue(int) {
    static const char text[] = "sabeli: stopped while a call was still waiting\n";
    [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, text, sizeof text - 1);
    ::_exit(1);
}

class TerminalMessages : public MessageSink {
public:
    explicit TerminalMessages(FILE *err) : m_err(err) {}
    void message(const QString &text) override {
        std::fprintf(m_err, "sabeli: %s\n", escapeControls(text).toUtf8().constData());
        std::fflush(m_err);
    }
    bool confirm(const QString &text) override {
        std::fprintf(m_err, "sabeli: %s (no one to answer: Cancel)\n", escapeControls(text).toUtf8().constData());
        std::fflush(m_err);
        return false;
    }

private:
    FILE *m_err;
};

} // namespace

int runHeadless(const HeadlessOptions &options) {
    TerminalMessages messages(options.err);
    RobotSession::Environment env;
    env.desktop = options.desktop;
    env.messages = &messages;
    env.textTools = options.textTools;
    // No browser here: say where the seller would have been sent.
    env.openUrl = [err = options.err](const QString &url) {
        std::fprintf(err, "sabeli: open %s\n", escapeControls(url).toUtf8().constData());
        std::fflush(err);
    };
    RobotSession session(env);
    const QString home = SabeliApp::resolveHome(options.args, options.programDir);
    QStringList created;
    QString error;
    if (!prepareUserHome(home, options.programDir, created, error)) {
        std::fprintf(options.err, "sabeli: %s\n", error.toUtf8().constData());
        return 1;
    }
    for (const QString &made : created)
        std::fprintf(options.err, "sabeli: created %s%s\n", home.toUtf8().constData(), made.toUtf8().constData());
    // One robot per home: a second loop would answer every buyer twice.
    SingleInstance instance(home);
    switch (instance.claim(options.args, false)) {
    case SingleInstance::Claim::Primary:
        if (!instance.error().isEmpty())
            std::fprintf(options.err, "sabeli: %s; later starts cannot reach this robot\n",
                         instance.error().toUtf8().constData());
        break;
    case SingleInstance::Claim::Busy:
    case SingleInstance::Claim::HandedOver:
        std::fprintf(options.err, "sabeli: another Sabeli already serves %s; not starting a second robot\n",
                     home.toUtf8().constData());
        return kExitHomeServed;
    case SingleInstance::Claim::Failed:
        std::fprintf(options.err, "sabeli: %s\n", instance.error().toUtf8().constData());
        return 1;
    }
    session.loadSettings(home, options.args);
    QObject::connect(&instance, &SingleInstance::laterStart, [&session, err = options.err](const LaterStart &start) {
        const bool changed = session.takeLaterStart(start);
        std::fprintf(err, "sabeli: a later start handed over: %s%s\n",
                     escapeControls(start.args.join(QLatin1Char(' '))).toUtf8().constData(),
                     changed ? ", shop account changed" : "");
        std::fflush(err);
    });
    if (session.app().shop.isEmpty()) {
        std::fprintf(options.err,
                     "sabeli: no shop account: give tbid=NAME or set tbid in section setup of %s\n",
                     session.app().settingsPath().toUtf8().constData());
        return 2;
    }
    FILE *out = options.out;
    session.events().setListener([out](const QString &line) {
        std::fprintf(out, "%s\n", line.toUtf8().constData());
        std::fflush(out);
    });
    session.setProbeListener([&session, err = options.err](bool kept) {
        std::fprintf(err, "sabeli: agent probe: %s, using %s\n",
                     kept ? "running" : "the first address is not running",
                     escapeControls(session.app().agentUrl).toUtf8().constData());
        std::fflush(err);
    });
    if (!session.initialise())
        return 0;

    if (::pipe2(g_stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::fprintf(options.err, "sabeli: cannot set up the stop signals\n");
        return 1;
    }
    QSocketNotifier stop(g_stopPipe[0], QSocketNotifier::Read);
    QObject::connect(&stop, &QSocketNotifier::activated, [] {
        abortAllFetches();  // a parcel query in flight ends now, not after its time-out
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    struct sigaction overdue = {};
    overdue.sa_handler = onStopOverdue;
    sigemptyset(&overdue.sa_mask);
    ::sigaction(SIGALRM, &overdue, nullptr);

    session.startMonitoring();
    std::fprintf(options.err, "sabeli: watching for %s, home %s, agent %s\n",
                 session.app().shop.toUtf8().constData(), home.toUtf8().constData(),
                 session.app().agentUrl.toUtf8().constData());
    std::fflush(options.err);
    QCoreApplication::exec();

    // A reply waiting out its delay is dropped: the robot was told to stop.
    session.stopMonitoring();
    ::alarm(0);
    ::signal(SIGALRM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    ::close(g_stopPipe[0]);
    ::close(g_stopPipe[1]);
    g_stopPipe[0] = g_stopPipe[1] = -1;
    return 0;
}

} // namespace sabeli
