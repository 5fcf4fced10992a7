// The desktop program's window: start-up with message boxes, the main
// window, or its screenshot; or one other window of the program alone.
// `--open=NAME` (training, simulation, settings; may be repeated) opens
// that window as soon as the main window is up.
#include "SabeliProgram.h"
#include "ShownWindows.h"

#include "answer/AnswerCore.h"
#include "answer/IndexBuilder.h"
#include "app/FirstStart.h"
#include "app/RobotSession.h"
#include "app/SingleInstance.h"
#include "app/StartupChecks.h"
#include "app/ui/BannerStrip.h"
#include "app/ui/SabeliDialog.h"
#include "base/CommandLine.h"
#include "panel/ui/AnswerDialog.h"
#include "panel/ui/PanelStart.h"
#include "platform/ChatsimDesktop.h"
#include "training/ui/TrainingWorkspace.h"
#include "widgets/MessageBoxes.h"
#include "widgets/Translations.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QPainter>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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

// A later start on this home: the window it names (--open=NAME), else the
// main window, comes forward.
class MainWindowForLaterStart : public sabeli::LaterStartWindows {
public:
    explicit MainWindowForLaterStart(sabeli::ui::SabeliDialog &dlg) : m_dlg(dlg) {}
    void showMainWindow() override { m_dlg.bringToFront(); }
    void openWindow(const QString &name) override {
        if (!m_dlg.openWindow(name))
            showMainWindow();
    }

private:
    sabeli::ui::SabeliDialog &m_dlg;
};

// Renders the main window to a PNG once the banner has arrived (or could
// not be fetched).
int saveScreenshot(sabeli::ui::SabeliDialog &dlg, const QString &file) {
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

// A dialog's picture with its caption above it: without a window manager
// (offscreen) nothing else draws the caption.
QPixmap withCaption(QWidget &window) {
    const QPixmap body = window.grab();
    if (window.windowTitle().isEmpty())
        return body;
    const int captionHeight = window.fontMetrics().height() + 10;
    QPixmap picture(body.width(), body.height() + captionHeight);
    picture.fill(window.palette().color(QPalette::Window));
    QPainter painter(&picture);
    const QColor caption = window.palette().color(QPalette::Highlight);
    painter.fillRect(0, 0, picture.width(), captionHeight, caption);
    painter.setPen(window.palette().color(QPalette::HighlightedText));
    painter.setFont(window.font());
    painter.drawText(QRect(8, 0, picture.width() - 16, captionHeight), Qt::AlignVCenter | Qt::AlignLeft,
                     window.windowTitle());
    painter.drawPixmap(0, captionHeight, body);
    return picture;
}

// One window of the table with the home's knowledge base: saved to `screenshot`,
// or shown until it is closed.
int showWindow(const ShownWindow &entry, const QString &screenshot, const QStringList &args,
               sabeli::MessageSink &messages) {
    sabeli::SabeliApp app;
    app.start(sabeli::SabeliApp::resolveHome(args, QApplication::applicationDirPath()), args);
    sabeli::NullEvents events;
    sabeli::AnswerCore core;
    core.start(app.home, app.deploy.server, sabeli::StartupSteps::Connection, messages, events);
    sabeli::IndexBuilder index(core.knowledgeBase(), core.indexFolder(), messages, core.lexicon());
    ShowContext ctx{core, index, messages};
    std::unique_ptr<QWidget> window = entry.make(ctx);
    window->show();
    if (screenshot.isEmpty())
        return QApplication::exec();
    QApplication::processEvents();
    if (withCaption(*window).save(screenshot, "PNG"))
        return 0;
    std::fprintf(stderr, "sabeli: cannot write %s\n", qPrintable(screenshot));
    return 1;
}

// Pictures need no display: without one they are drawn offscreen.
void renderOffscreenWithoutDisplay(int argc, char **argv) {
    bool picture = false;
    for (int i = 1; i < argc; ++i)
        picture = picture || std::strncmp(argv[i], "--screenshot=", 13) == 0;
    if (picture && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

} // namespace

int runWindow(int argc, char **argv) {
    renderOffscreenWithoutDisplay(argc, argv);
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sabeli"));
    // The window hides into the tray; only its own commands end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    // Standard buttons and dialogs in Chinese, like the program's own texts.
    const std::unique_ptr<QTranslator> chinese = sabeli::ui::installChineseTranslation();

    QStringList args = QApplication::arguments().mid(1);
    const sabeli::ui::OpenedWindows openedWindows = sabeli::ui::takeOpenedWindows(args);
    const QStringList &opened = openedWindows.names;
    if (!openedWindows.ok()) {
        std::fprintf(stderr, "sabeli: --open: unknown window \"%s\"; known: %s\n", qPrintable(*openedWindows.unknown),
                     qPrintable(sabeli::ui::kOpenableWindows.join(QStringLiteral(", "))));
        return 2;
    }
    const QString screenshot = sabeli::takeOption(args, QStringLiteral("--screenshot")).value_or(QString());
    const QString shown = sabeli::takeOption(args, QStringLiteral("--show")).value_or(QString());
    const ShownWindow *entry = nullptr;
    for (const ShownWindow &w : shownWindows())
        entry = w.name == shown ? &w : entry;
    if (!shown.isEmpty() && shown != kMainWindowName && !entry) {
        std::fprintf(stderr, "sabeli: unknown window \"%s\"; known: %s\n", qPrintable(shown),
                     qPrintable(shownWindowNames().join(QStringLiteral(", "))));
        return 2;
    }

    sabeli::ui::BoxMessages boxes;
    PrintedMessages printed;
    sabeli::MessageSink &messages = screenshot.isEmpty() ? static_cast<sabeli::MessageSink &>(boxes)
                                                         : printed;
    if (entry) {
        QApplication::setQuitOnLastWindowClosed(true);
        return showWindow(*entry, screenshot, args, messages);
    }

    sabeli::ChatsimDesktop desktop;
    sabeli::RobotSession::Environment env;
    env.desktop = &desktop;
    env.messages = &messages;
    env.openUrl = [](const QString &url) { QDesktopServices::openUrl(QUrl(url)); };
    env.launchUpdater = [] { sabeli::startUpdater(QApplication::applicationDirPath() + QLatin1Char('/')); };
    sabeli::RobotSession session(env);
    const QString home = sabeli::SabeliApp::resolveHome(args, QApplication::applicationDirPath());
    QStringList created;
    QString error;
    if (!sabeli::prepareUserHome(home, QApplication::applicationDirPath(), created, error)) {
        messages.message(QStringLiteral("无法准备数据文件夹 %1：%2").arg(home, error));
        return 1;
    }
    // One robot per home: a later start hands its command line to the
    // running one and ends. A picture of the window is no robot.
    sabeli::SingleInstance instance(home);
    if (screenshot.isEmpty()) {
        // The windows to open travel with the command line handed over.
        QStringList handed = args;
        for (const QString &name : opened)
            handed << QStringLiteral("--open=") + name;
        switch (instance.claim(handed)) {
        case sabeli::SingleInstance::Claim::Primary:
            if (!instance.error().isEmpty())
                std::fprintf(stderr, "sabeli: %s; later starts cannot reach this robot\n", qPrintable(instance.error()));
            break;
        case sabeli::SingleInstance::Claim::HandedOver:
            return 0;
        case sabeli::SingleInstance::Claim::Busy:
        case sabeli::SingleInstance::Claim::Failed:
            messages.message(QStringLiteral("另一个萨贝利正在使用数据文件夹 %1，但没有回应，请稍后再试。").arg(home));
            std::fprintf(stderr, "sabeli: %s\n", qPrintable(instance.error()));
            return 1;
        }
    }
    session.loadSettings(home, args);

    sabeli::ui::SabeliDialog::Services services;
    sabeli::ui::SabeliDialog *mainWindow = nullptr;
    // The training windows exist from the first time the seller asks for
    // them; they end before the session whose engine they use.
    std::unique_ptr<sabeli::ui::TrainingWorkspace> training;
    const auto trainingWindows = [&session, &messages, &training] {
        if (!training)
            training = std::make_unique<sabeli::ui::TrainingWorkspace>(
                session.core(), session.engine(), [&session] { return session.answerSettings(); }, messages);
        return training.get();
    };
    services.runTraining = [trainingWindows] { trainingWindows()->openWorkspace(); };
    services.openSimulation = [trainingWindows] { trainingWindows()->openSimulation(); };
    services.runLearnDialog = [&session, &messages, &mainWindow](const QString &buyer, const QString &question) {
        sabeli::ui::runLearnDialog(session.core(), messages, mainWindow, buyer, question);
    };
    // The panel's message boxes belong to the panel: while one is up the
    // seller is still working in the panel, which keeps its candidates.
    sabeli::ui::BoxMessages panelBoxes;
    sabeli::MessageSink &panelMessages = screenshot.isEmpty() ? static_cast<sabeli::MessageSink &>(panelBoxes) : printed;
    services.createAnswerPanel = [&session, &desktop, &panelMessages, &panelBoxes, &mainWindow](QWidget *parent) {
        sabeli::ui::AnswerDialog *panel = sabeli::ui::createAnswerPanel(session, desktop, panelMessages, parent);
        panelBoxes.setParent(panel);
        if (panel && mainWindow)
            panel->setMainWindowCommands({[&mainWindow] { mainWindow->stepAside(); },
                                          [&mainWindow] { mainWindow->bringToFront(); },
                                          [&mainWindow] { mainWindow->onTraining(); }});
    };
    sabeli::ui::SabeliDialog dlg(session, messages, std::move(services));
    mainWindow = &dlg;
    MainWindowForLaterStart forward(dlg);
    QObject::connect(&instance, &sabeli::SingleInstance::laterStart, &dlg,
                     [&session, &forward](const sabeli::LaterStart &start) {
                         session.takeLaterStart(start);
                         sabeli::showForLaterStart(start, forward);
                     });
    boxes.setParent(&dlg);
    dlg.setInteractive(screenshot.isEmpty());
    if (!dlg.initialise())
        return 0;
    if (!screenshot.isEmpty())
        return saveScreenshot(dlg, screenshot);

    QObject::connect(&dlg, &QDialog::finished, &qapp, [] { QApplication::exit(0); });
    dlg.show();
    for (const QString &name : opened)
        dlg.openWindow(name);
    return QApplication::exec();
}

