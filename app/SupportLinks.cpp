#include "app/SupportLinks.h"

#include <QUrl>

namespace sabeli {

bool isOpenableAddress(const QString &address) {
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return false;
    const QString scheme = url.scheme().toLower();
    // A one-letter scheme is a drive letter ("C:\..."), not a protocol.
    return scheme.size() > 1 && scheme != QLatin1String("file") && !url.isLocalFile();
}

} // namespace sabeli
