#pragma once
// The main window's initialisation, in its fixed order. The window supplies
// the steps that need it (dialogs, timer, banner, tray, grid); the rest is
// done here on the application state, so the order, the events and the
// title can be checked without a display.
#include <QString>

namespace sabeli {

class CSabeliApp;

class MainWindowHost {
public:
    virtual ~MainWindowHost() = default;
    // Step 2, only when no shop account is known.
    virtual void runAccountDialog() = 0;
    // Step 3: choose between the main and the fallback agent address.
    virtual void probeAgent() = 0;
    // Step 5. False when the seller accepted an update: the program ends and
    // nothing more is started.
    virtual bool runUpdateCheck() = 0;
    // Steps 6 to 10: answer panel, knowledge base, word lists, dictionary,
    // schema steps. Each reports through the window's own events and
    // message boxes.
    virtual void createAnswerPanel() = 0;
    virtual void openKnowledgeBase() = 0;
    virtual void addEvent(const QString &text, bool withTime) = 0;
    // Step 12: the two-second monitoring timer.
    virtual void startMonitorTimer() = 0;
    // Step 13.
    virtual void loadBanner(const QString &address) = 0;
    // Step 15: the conversation log for today, first line "机器人启动".
    virtual void openConversationLog() = 0;
    // Steps 16 to 18.
    virtual void showTitle(const QString &title) = 0;
    virtual void addTrayIcon(const QString &tip) = 0;
    virtual void buildSettingsGrid() = 0;
};

// Runs the initialisation. False when it stopped early because an update
// was accepted.
bool runMainWindowStartup(CSabeliApp &app, MainWindowHost &host);

} // namespace sabeli
