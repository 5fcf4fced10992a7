/*
 * Drives the main window's start-up through MainWindowHost in a fixed order. An accepted update
 * stops it right after the session step.
 */
#include "app/MainWindowStartup.h"

#include "app/MainWindowText.h"
#include "app/StartupChecks.h"
#include "settings/SabeliApp.h"

namespace sabeli {

bool runMainWindowStartup(SabeliApp &app, MainWindowHost &host) {
    if (app.shop.isEmpty())
        host.runAccountDialog();
    if (!host.initialiseSession())
        return false;
    host.createAnswerPanel();
    host.startMonitoring();
    // After the probe: the banner comes from the agent address in use.
    host.loadBanner(AgentClient(agentSiteFor(app), nullptr, nullptr).bannerUrl());
    const QString title = mainWindowTitle(QString::fromLatin1(kVersion), app.deploy.titleLabel);
    // The title is stored in the setup section before it is shown.
    app.settings().write(QStringLiteral("setup"), QStringLiteral("title"), title);
    host.showTitle(title);
    host.addTrayIcon(trayTip(title, app.shop));
    host.buildSettingsGrid();
    return true;
}

} // namespace sabeli
