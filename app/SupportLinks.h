#pragma once
// Addresses that the agent server's banner page hands to the desktop.
#include <QString>

namespace sabeli {

// Whether an address from the agent server may be handed to the desktop's
// "open": it must be an absolute URL, and not a local file, which would make
// the desktop run or open whatever the page names on this machine.
bool isOpenableAddress(const QString &address);

} // namespace sabeli
