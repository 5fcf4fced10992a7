#pragma once
// Dialog 102: the main window. It starts everything in a fixed order, shows
// the event list, the banner strip with its support links, the settings
// grid, sits in the tray, and drives the monitoring loop with its timer.
#include "app/MainWindowStartup.h"
#include "base/Interfaces.h"
#include "settings/SettingsModel.h"

#include <QDialog>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

class QListWidget;
class QMenu;
class QPushButton;
class QSystemTrayIcon;
class QAction;

namespace sabeli {
class RobotSession;
}

namespace sabeli::ui {

class BannerStrip;
class SettingsGrid;

// The windows `sabeli --open=NAME` opens: the training workspace, the
// simulated conversation, and the settings grid (in the main window).
inline const QString kOpenTraining = QStringLiteral("training");
inline const QString kOpenSimulation = QStringLiteral("simulation");
inline const QString kOpenSettings = QStringLiteral("settings");
inline const QStringList kOpenableWindows{kOpenTraining, kOpenSimulation, kOpenSettings};

// The windows named by every `--open=NAME` of `args`, taken out of them in
// order; `unknown` holds the first name that is not a window it knows.
struct OpenedWindows {
    QStringList names;
    std::optional<QString> unknown;
    bool ok() const { return !unknown; }
};
OpenedWindows takeOpenedWindows(QStringList &args);

class SabeliDialog : public QDialog, public MainWindowHost {
    Q_OBJECT
public:
    static constexpr int kDialogId = 102;
    static constexpr int kEventListId = 1001;
    static constexpr int kExitId = 1006;
    static constexpr int kTrainingId = 1008;
    static constexpr int kPlaceholderId = 1087;
    static constexpr int kUpdateId = 1009;
    static constexpr std::array<int, 4> kLinkIds{1000, 1002, 1003, 1004};

    // What later parts of the program plug in. Anything left empty is
    // skipped.
    struct Services {
        std::function<void(QWidget *parent)> createAnswerPanel;  // hidden at start
        std::function<void()> runTraining;                      // the training workspace
        std::function<void()> openSimulation;                   // the simulated conversation
        std::function<void(const QString &buyer, const QString &question)> runLearnDialog;
        std::function<void(const QString &address)> openUrl;   // default: the desktop's browser
    };

    // `messages` must be the sink the session was given, so that every box
    // of the run looks the same.
    SabeliDialog(RobotSession &session, MessageSink &messages, Services services = {},
               QWidget *parent = nullptr);
    ~SabeliDialog() override;

    // Without interaction (screenshots) the account dialog is not shown.
    void setInteractive(bool interactive) { m_interactive = interactive; }

    // The initialisation; false when the program is to end at once (an
    // accepted update).
    bool initialise();

    // A line of the event list (and of the log).
    void addEvent(const QString &text, bool withTime = true);

    RobotSession &session() { return m_session; }
    bool monitoring() const;
    QListWidget *eventListWidget() const { return m_events; }
    SettingsGrid *settingsGrid() const { return m_grid; }
    BannerStrip *banner() const { return m_banner; }
    QPushButton *updateButton() const { return m_update; }
    QPushButton *linkButton(int n) const { return m_links[n]; }
    QSystemTrayIcon *trayIcon() const { return m_tray; }
    QMenu *trayMenu() const { return m_trayMenu; }
    QAction *aboutAction() const { return m_aboutAction; }

    // Commands.
    void onExitButton();
    void onTraining();
    void onUpdateButton();
    void onEventListDoubleClick();
    // The event list's menu: the learn dialog, empty.
    void onLearnWithoutLine();
    void onTrayShow();
    // Shown, restored, raised and active: the tray's "显示窗口", the
    // panel's menu, a second start of the program.
    void bringToFront();
    // While the answer panel is docked over the chat client the window gets
    // out of the way, but never out of reach: into the tray when there is
    // one, else minimised.
    void stepAside();
    // Opens a window of the program by its name (kOpenableWindows); false
    // for a name it does not know.
    bool openWindow(const QString &name);
    void onTrayExit();
    void showAbout();
    // The banner page's links on the four link buttons.
    void applyBannerPage(const QString &address, const QString &source);

signals:
    void bannerApplied();

protected:
    void reject() override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // MainWindowHost
    void runAccountDialog() override;
    bool initialiseSession() override;
    void createAnswerPanel() override;
    void startMonitoring() override;
    void loadBanner(const QString &address) override;
    void showTitle(const QString &title) override;
    void addTrayIcon(const QString &tip) override;
    void buildSettingsGrid() override;

    void createControls();
    void openAddress(const QString &address);
    bool trayShown() const;
    void end(int result);

    RobotSession &m_session;
    MessageSink &m_messages;
    Services m_services;
    bool m_interactive = true;
    bool m_started = false;  // the session's start-up has run
    SettingsSaver m_saver;

    QListWidget *m_events = nullptr;
    QPushButton *m_exit = nullptr;
    QPushButton *m_training = nullptr;
    QWidget *m_placeholder = nullptr;
    QPushButton *m_update = nullptr;
    std::array<QPushButton *, 4> m_links{};
    BannerStrip *m_banner = nullptr;
    SettingsGrid *m_grid = nullptr;
    QSystemTrayIcon *m_tray = nullptr;
    QMenu *m_trayMenu = nullptr;
    QAction *m_aboutAction = nullptr;
};

} // namespace sabeli::ui
