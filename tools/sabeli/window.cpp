// The desktop program's window: start-up with message boxes, the main
// window, or its screenshot.
#include "SabeliProgram.h"

#include "app/FirstStart.h"
#include "app/RobotSession.h"
#include "app/StartupChecks.h"
#include "app/ui/BannerStrip.h"
#include "app/ui/SabeliDlg.h"
#include "base/CommandLine.h"
#include "platform/ChatsimDesktop.h"
#include "widgets/MessageBoxes.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>

#include <cstdio>

namespace {

// Messages of a run without anyone to answer them: printed, every question
// answered with Cancel.
class PrintedMessages : public sabeli::MessageSink {
public:
    void message(const QString &text) override { std::fprintf(stderr, "sabeli: %s\n", qPrintable(text)); }
    bool confirm(const QString &text) override {
        message(text);
        return false;
    }
};

// Renders the main window to a PNG once the banner has arrived (or could
// not be fetched).
int saveScreenshot(sabeli::ui::CSabeliDlg &dlg, const QString &file) {
    dlg.show();
    QEventLoop wait;
    QObject::connect(dlg.banner(), &sabeli::ui::BannerStrip::loadEnded, &wait, &QEventLoop::quit);
    QTimer::singleShot(5000, &wait, &QEventLoop::quit);
    wait.exec();
    if (!dlg.grab().save(file, "PNG")) {
        std::fprintf(stderr, "sabeli: cannot write %s\n", qPrintable(file));
        return 1;
    }
    return 0;
}

} // namespace

int runWindow(int argc, char **argv) {
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sabeli"));
    // The window hides into the tray; only its own commands end the program.
    QApplication::setQuitOnLastWindowClosed(false);

    QStringList args = QApplication::arguments().mid(1);
    QString screenshot;
    sabeli::takeOption(args, QStringLiteral("--screenshot"), screenshot);

    sabeli::ui::BoxMessages boxes;
    PrintedMessages printed;
    sabeli::MessageSink &messages = screenshot.isEmpty() ? static_cast<sabeli::MessageSink &>(boxes)
                                                         : printed;
    sabeli::ChatsimDesktop desktop;
    sabeli::RobotSession::Environment env;
    env.desktop = &desktop;
    env.messages = &messages;
    env.openUrl = [](const QString &url) { QDesktopServices::openUrl(QUrl(url)); };
    env.launchUpdater = [] { sabeli::StartUpdater(QApplication::applicationDirPath() + QLatin1Char('/')); };
    sabeli::RobotSession session(env);
    const QString home = sabeli::CSabeliApp::resolveHome(args, QApplication::applicationDirPath());
    QStringList created;
    QString error;
    if (!sabeli::prepareUserHome(home, QApplication::applicationDirPath(), created, error)) {
        messages.message(QStringLiteral("无法准备数据文件夹 %1：%2").arg(home, error));
        return 1;
    }
    session.loadSettings(home, args);

    sabeli::ui::CSabeliDlg dlg(session, messages);
    boxes.setParent(&dlg);
    dlg.setInteractive(screenshot.isEmpty());
    if (!dlg.initialise())
        return 0;
    if (!screenshot.isEmpty())
        return saveScreenshot(dlg, screenshot);

    QObject::connect(&dlg, &QDialog::finished, &qapp, [] { QApplication::exit(0); });
    dlg.show();
    return QApplication::exec();
}

