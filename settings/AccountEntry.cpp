#include "settings/AccountEntry.h"

#include "settings/SabeliApp.h"

namespace sabeli {

AccountEntry checkAccountEntry(const QString &typed) {
    AccountEntry entry;
    // Blanks around the name are never part of an account (and sys.ini
    // would drop them on the next read anyway).
    const QString text = typed.trimmed();
    if (text.size() < 2)
        return entry;
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    entry.account = colon >= 0 ? text.left(colon).trimmed() : text;
    // ":kf1" or "a:kf1" would leave no usable main account behind the cut.
    entry.valid = entry.account.size() >= 2;
    return entry;
}

bool acceptShopAccount(SabeliApp &app, const QString &typed) {
    const AccountEntry entry = checkAccountEntry(typed);
    if (!entry.valid)
        return false;
    app.settings().write(QStringLiteral("setup"), QStringLiteral("tbid"), entry.account);
    app.shop = entry.account;
    return true;
}

} // namespace sabeli
