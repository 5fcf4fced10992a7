/*
 * Reads support links from the banner page source, builds the banner address, decides whether an
 * update is offered, starts the updater and screens addresses before they are opened. Tags are
 * found by plain substring search rather than by parsing the page. Versions are compared as
 * integers built from their digits once the dots are removed.
 */
#include "app/BannerAndUpdate.h"

#include <QProcess>

#include <limits>

namespace sabeli {

namespace {
// Uses the first start tag and the first end tag found anywhere in the source. For
// "<name0>Help</name0>" it gives "Help"; an end tag lying before the start tag's end gives an
// empty string.
QString between(const QString &source, const QString &element) {
    const QString open = QLatin1Char('<') + element + QLatin1Char('>');
    const QString close = QStringLiteral("</") + element + QLatin1Char('>');
    const qsizetype start = source.indexOf(open);
    const qsizetype end = source.indexOf(close);
    if (start < 0 || end < 0 || end < start + open.size())
        return QString();
    return source.mid(start + open.size(), end - start - open.size());
}

qint64 versionNumber(const QString &version) {
    QString digits = version;
    // For example "2.0.5" becomes "205" and is read as the number 205.
    digits.remove(QLatin1Char('.'));
    // Leading digits only, as atoi reads them; a huge run saturates.
    qint64 n = 0;
    qsizetype i = 0;
    while (i < digits.size() && digits.at(i).isSpace())
        ++i;
    for (; i < digits.size() && digits.at(i) >= QLatin1Char('0') && digits.at(i) <= QLatin1Char('9'); ++i) {
        // Stops before n * 10 + 9 could pass the qint64 maximum, returning that maximum instead.
        if (n > (std::numeric_limits<qint64>::max() - 9) / 10)
            return std::numeric_limits<qint64>::max();
        n = n * 10 + (digits.at(i).unicode() - '0');
    }
    return n;
}
} // namespace

SupportLinks supportLinksFromBanner(const QString &source) {
    SupportLinks links;
    for (int n = 0; n < 4; ++n) {
        links[n].caption = between(source, QStringLiteral("name%1").arg(n));
        links[n].address = between(source, QStringLiteral("link%1").arg(n));
    }
    return links;
}

QString bannerAddress(const QString &agentUrl, const QString &shop) {
    // "&" or "#" in an account would add a key or cut the query.
    QString value = shop;
    value.replace(QLatin1Char('&'), QLatin1String("%26"));
    value.replace(QLatin1Char('#'), QLatin1String("%23"));
    return agentUrl + QStringLiteral("/banner.jsp?tbid=") + value;
}

bool updateOffered(const QString &latest, const QString &current) {
    if (latest.isEmpty() || latest == current)
        return false;
    return versionNumber(current) < versionNumber(latest);
}

bool startUpdaterIn(const QString &folder) {
    QString dir = folder;
    // Both "dir" and "dir/" then give "dir/update".
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return QProcess::startDetached(dir + QStringLiteral("update"), {});
}

} // namespace sabeli

#include <QUrl>

namespace sabeli {
bool isOpenableAddress(const QString &address) {
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    // Rejects strings that do not parse in strict mode, and relative references such as a bare
    // file name.
    if (!url.isValid() || url.isRelative())
        return false;
    const QString scheme = url.scheme().toLower();
    // A one-letter scheme is a drive letter ("C:\..."), not a protocol.
    return scheme.size() > 1 && scheme != QLatin1String("file") && !url.isLocalFile();
}
} // namespace sabeli
