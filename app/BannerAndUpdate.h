#pragma once
// The banner page's support links and the update offer, as the main window
// applies them.
#include <QString>

#include <array>

namespace sabeli {

struct SupportLink {
    QString caption;
    QString address;
};
using SupportLinks = std::array<SupportLink, 4>;

// name0..name3 and link0..link3 of the banner page source: the text between
// "<nameN>" and "</nameN>", searched from the start; empty unless both tags
// are there with the start tag first.
SupportLinks supportLinksFromBanner(const QString &source);

// The banner page of the shop under the agent base URL.
QString bannerAddress(const QString &agentUrl, const QString &shop);

// True when `latest` is a newer version than `current`: not empty, not the
// same text, and a larger number once the dots are removed.
bool updateOffered(const QString &latest, const QString &current);

inline const QString kUpdateStartPrompt = QStringLiteral("发现新版本，现在就要升级吗?");
inline const QString kUpdateButtonPrompt2 =
    QStringLiteral("发现新版本，现在就要升级吗? \r\n升级前请关闭所有机器人");

// The updater "update" in `folder`, started detached without arguments;
// false when it could not be started.
bool startUpdaterIn(const QString &folder);

} // namespace sabeli

namespace sabeli {
// Whether an address from the agent server may be handed to the desktop's
// "open": it must be an absolute URL, and not a local file, which would make
// the desktop run or open whatever the page names on this machine.
bool isOpenableAddress(const QString &address);
} // namespace sabeli
