// sabeli: the robot. `--headless` runs it without a window.
#include "app/HeadlessRunner.h"
#include "platform/ChatsimDesktop.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (!args.contains(QStringLiteral("--headless"))) {
        std::fprintf(stderr, "sabeli: the window is not built yet; use --headless\n");
        return 2;
    }
    // The stand-in chat client; when it is absent the robot simply sees no windows.
    sabeli::ChatsimDesktop desktop;
    sabeli::HeadlessOptions options;
    options.args = args;
    options.programDir = QCoreApplication::applicationDirPath();
    options.desktop = &desktop;
    return sabeli::RunHeadless(options);
}
