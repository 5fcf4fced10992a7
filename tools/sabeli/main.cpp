// sabeli: the desktop program. Reads the settings and the command line,
// then runs the main window until it ends.
#include "app/SabeliApp.h"
#include "app/StartupChecks.h"
#include "app/ui/BannerStrip.h"
#include "app/ui/SabeliDlg.h"
#include "kb/KnowledgeBase.h"
#include "panel/HttpFetch.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>

namespace {

// "--name=VALUE" taken out of the arguments.
bool takeOption(QStringList &args, const QString &name, QString &value) {
    const QString prefix = name + QLatin1Char('=');
    for (qsizetype i = 0; i < args.size(); ++i)
        if (args[i].startsWith(prefix)) {
            value = args[i].mid(prefix.size());
            args.removeAt(i);
            return true;
        }
    return false;
}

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

// Renders the main window after start-up to a PNG, once the banner has
// arrived (or could not be fetched).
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

int main(int argc, char **argv) {
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sabeli"));
    // The window hides into the tray; only its own commands end the program.
    QApplication::setQuitOnLastWindowClosed(false);

    QStringList args = QApplication::arguments().mid(1);
    QString screenshot;
    takeOption(args, QStringLiteral("--screenshot"), screenshot);

    sabeli::CSabeliApp app;
    app.start(sabeli::CSabeliApp::resolveHome(args, QApplication::applicationDirPath()), args);

    // The main window's knowledge base: opened by its initialisation, kept
    // for the whole run.
    sabeli::KnowledgeBase kb;
    sabeli::ui::CSabeliDlg::Services services;
    services.probeAgent = [&app] {
        sabeli::ProbeAgent(app, [](const QString &url) { return sabeli::FetchUrlText(url); });
    };
    services.openKnowledgeBase = [&app, &kb](sabeli::MessageSink &messages, sabeli::EventSink &events) {
        kb.OpenKnowledgeBase(app, messages, events);
    };

    sabeli::ui::CSabeliDlg dlg(app, services);
    PrintedMessages printed;
    if (!screenshot.isEmpty()) {
        dlg.setInteractive(false);
        dlg.setMessageSink(&printed);
    }
    if (!dlg.initialise())
        return 0;
    if (!screenshot.isEmpty())
        return saveScreenshot(dlg, screenshot);

    QObject::connect(&dlg, &QDialog::finished, &qapp, [] { QApplication::exit(0); });
    dlg.show();
    return QApplication::exec();
}
