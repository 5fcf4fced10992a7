#pragma once
// The robot without a window: start-up as the main window does it, then the
// monitoring loop until SIGINT or SIGTERM. Every event line is also printed
// to standard output; messages meant for boxes go to standard error, and
// confirmations are answered with Cancel.
#include "answer/QaSearcher.h"
#include "platform/Desktop.h"

#include <QString>
#include <QStringList>

#include <cstdio>

namespace sabeli {

struct HeadlessOptions {
    QStringList args;        // the program's arguments, without its name
    QString programDir;      // the default home folder
    Desktop *desktop = nullptr;
    TextTools textTools;     // none: the robot's own
    FILE *out = stdout;
    FILE *err = stderr;
};

// The exit code of a start on a home folder that another robot serves.
inline constexpr int kExitHomeServed = 3;

// Runs until a stop signal arrives; returns the exit code (0 after a clean
// stop, 2 when the start-up state is unusable, kExitHomeServed when another
// instance serves the home folder).
int runHeadless(const HeadlessOptions &options);

} // namespace sabeli
