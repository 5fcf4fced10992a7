#pragma once
// The start-up duties that talk to the agent server: which base URL to use,
// whether a newer program exists, and the support links of the banner page.
#include "agent/AgentClient.h"
#include "base/Interfaces.h"

#include <QString>

#include <array>
#include <functional>

namespace sabeli {

class SabeliApp;

// The agent server and the web sites as the application's settings name them.
AgentSite agentSiteFor(const SabeliApp &app);

// Fetches base + "/run.txt"; unless the reply holds "running" the app's
// agent URL becomes its fallback for the rest of the run. True when the
// first URL was kept.
bool probeAgent(SabeliApp &app, const FetchTextFn &fetch);
// The probe's two halves, for a probe that runs aside: the address asked,
// and the verdict on its reply (the same as probeAgent's).
QString probeAddress(const SabeliApp &app);
bool applyProbeReply(SabeliApp &app, const QString &reply);

// A dotted version read as one decimal number with the dots removed
// ("6.3.0.3" gives 6303, "6.10.0.0" gives 61000). Leading digits only, as
// atoi reads them; absurdly long digit runs stop at the largest number.
qint64 versionNumber(const QString &version);

// True when `latest` names a version newer than `current`: not empty, not
// the same text, and a larger number.
bool updateAvailable(const QString &latest, const QString &current);

inline const QString kUpdatePrompt = QStringLiteral("发现新版本，现在就要升级吗?");
inline const QString kUpdateButtonPrompt =
    QStringLiteral("发现新版本，现在就要升级吗? \r\n升级前请关闭所有机器人");

// What the start-up update check decided: whether the update button is to
// be shown, and whether the seller accepted and the updater was started (the
// program then ends).
struct UpdateCheck {
    bool offered = false;
    bool quit = false;
};
UpdateCheck runUpdateCheck(const QString &latest, MessageSink &messages,
                           const std::function<void()> &launchUpdater);

// The update button: asks, and on OK starts the updater. True to end the program.
bool runUpdateButton(MessageSink &messages, const std::function<void()> &launchUpdater);

// Starts the updater program ("update" in the home folder, else on the PATH)
// detached and without arguments; failure is silent.
void startUpdater(const QString &home);

struct BannerLink {
    QString caption;
    QString address;
};
using BannerLinks = std::array<BannerLink, 4>;

// True when a loaded page is the banner: the address holds "banner.jsp".
inline bool isBannerAddress(const QString &url) { return url.contains(QLatin1String("banner.jsp")); }

// The text between "<name>" and "</name>", searched from the start of the
// source; empty unless both are found with the start tag first.
QString bannerField(const QString &source, const QString &element);

// name0..name3 and link0..link3 of the banner page source.
BannerLinks readBannerFields(const QString &source);

} // namespace sabeli
