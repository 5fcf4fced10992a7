#include "app/MainWindowStartup.h"

#include "app/MainWindowText.h"
#include "app/SabeliApp.h"
#include "app/StartupChecks.h"

namespace sabeli {

bool runMainWindowStartup(CSabeliApp &app, MainWindowHost &host) {
    if (app.shop.isEmpty())
        host.runAccountDialog();
    host.probeAgent();
    // The deployment values were read with the settings; the served
    // accounts need the shop account, which the dialog may just have set.
    app.buildServedAccounts();
    if (!host.runUpdateCheck())
        return false;
    host.createAnswerPanel();
    host.openKnowledgeBase();
    for (const QString &line : startupEventTexts(app.deploy))
        host.addEvent(line, false);
    host.startMonitorTimer();
    host.loadBanner(AgentClient(agentSiteFor(app), nullptr, nullptr).bannerUrl());
    host.openConversationLog();
    const QString title = mainWindowTitle(QString::fromLatin1(kVersion), app.deploy.titleLabel);
    app.settings().write(QStringLiteral("setup"), QStringLiteral("title"), title);
    host.showTitle(title);
    host.addTrayIcon(trayTip(title, app.shop));
    host.buildSettingsGrid();
    return true;
}

} // namespace sabeli
