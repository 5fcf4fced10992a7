#pragma once
// The main window's initialisation, in its fixed order. The robot's own
// start-up (probe, served accounts, update check, knowledge base, word
// sources, start-up events, log) is the session's; the window adds the
// account dialog before it and its own parts after it. The order, the
// banner address and the title are decided here, without a display.
#include <QString>

namespace sabeli {

class SabeliApp;

class MainWindowHost {
public:
    virtual ~MainWindowHost() = default;
    // Only when no shop account is known.
    virtual void runAccountDialog() = 0;
    // The session's start-up. False when the seller accepted an update: the
    // program ends and nothing more is started.
    virtual bool initialiseSession() = 0;
    virtual void createAnswerPanel() = 0;
    // The two-second monitoring timer.
    virtual void startMonitoring() = 0;
    virtual void loadBanner(const QString &address) = 0;
    virtual void showTitle(const QString &title) = 0;
    virtual void addTrayIcon(const QString &tip) = 0;
    virtual void buildSettingsGrid() = 0;
};

// Runs the initialisation. False when it stopped early because an update
// was accepted.
bool runMainWindowStartup(SabeliApp &app, MainWindowHost &host);

} // namespace sabeli
