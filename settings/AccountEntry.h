#pragma once
// The shop account the seller types when none is known at start-up.
#include <QString>

namespace sabeli {

class SabeliApp;

inline const QString kInvalidAccountMessage = QStringLiteral("请输入有效的旺旺账号！");

struct AccountEntry {
    bool valid = false;
    QString account;  // the main account: a sub-account is cut at its first ":"
};

// Shorter than two characters is refused; "shop:kf1" gives "shop".
AccountEntry checkAccountEntry(const QString &typed);

// Checks the typed text and, when valid, makes it the shop account and
// writes it to `tbid`. False (nothing changed) when it is refused.
bool acceptShopAccount(SabeliApp &app, const QString &typed);

} // namespace sabeli
