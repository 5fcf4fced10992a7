// sabeli: the robot. With a window by default; `--headless` runs it without
// one; `--screenshot=FILE` saves the main window after start-up and ends;
// `--show=NAME` shows one window of the program alone (with --screenshot,
// saves it and ends).
#include "SabeliProgram.h"

#include "app/HeadlessRunner.h"
#include "base/Diagnostics.h"
#include "base/OwnerOnly.h"
#include "platform/ChatsimDesktop.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

namespace {

int runWithoutWindow(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // The stand-in chat client; when it is absent the robot simply sees no windows.
    sabeli::ChatsimDesktop desktop;
    sabeli::HeadlessOptions options;
    options.args = app.arguments().mid(1);
    options.programDir = QCoreApplication::applicationDirPath();
    options.desktop = &desktop;
    return sabeli::runHeadless(options);
}

} // namespace

#ifndef SABELI_WITH_WINDOWS
int runWindow(int, char **) {
    std::fputs("sabeli: this build has no windows; run it with --headless\n", stderr);
    return 2;
}
#endif

int main(int argc, char **argv) {
    // Settings, logs and the knowledge base are the user's alone.
    sabeli::makeNewFilesOwnerOnly();
    sabeli::switchOnDiagnostics();
    // The kind of application object depends on this, so it is read first.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--headless") == 0)
            return runWithoutWindow(argc, argv);
    return runWindow(argc, argv);
}
