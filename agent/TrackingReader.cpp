/*
 * Follows a carrier's tracking address through intermediate pages and reads the event lines from
 * the final one. read fetches through m_fetch under one time budget shared by all pages, and
 * follows each page's meta refresh until the address reached after redirects contains
 * kTrackingMarker. scanTrackingLines then turns each MadeLine call in that page's source into a
 * line of the form "time description".
 */
#include "agent/TrackingReader.h"

#include "base/CodePage.h"

#include <QElapsedTimer>
#include <algorithm>
#include <QRegularExpression>
#include <QUrl>

namespace sabeli {

namespace {
// Mid with a negative count gives nothing, as the scan's arithmetic expects
// (a call written "(MadeLine(," has no first field).
QString midClamped(const QString &s, qsizetype from, qsizetype count) {
    if (count <= 0 || from >= s.size())
        return QString();
    return s.mid(from, count);
}
} // namespace

// Fields are found by commas and quotes. Example: in (MadeLine("T","P","D",...), a falls on the
// comma after "T", b on the comma after "P", and c on the "\",\"" after "D", which gives the line
// "T D" followed by CRLF.
QString scanTrackingLines(const QString &source) {
    // (MadeLine("TIME","PLACE","DESCRIPTION",...
    static const QString call = QStringLiteral("(MadeLine");
    static const QString firstFieldStart = QStringLiteral("(\"");
    static const QString fieldStart = QStringLiteral(",\"");
    static const QString fieldEnd = QStringLiteral("\",\"");
    static const QString quote = QStringLiteral("\"");
    QString lines;
    qsizetype p = source.indexOf(call);
    while (p >= 0) {
        const qsizetype a = source.indexOf(QLatin1Char(','), p);
        if (a < 0)
            break;
        const qsizetype b = source.indexOf(QLatin1Char(','), a + fieldStart.size());
        if (b < 0)
            break;
        const qsizetype descriptionStart = b + fieldStart.size();
        const qsizetype c = source.indexOf(fieldEnd, descriptionStart);
        if (c < 0)
            break;
        const qsizetype timeStart = p + call.size() + firstFieldStart.size();
        lines += midClamped(source, timeStart, a - timeStart - quote.size());
        lines += QLatin1Char(' ');
        lines += midClamped(source, descriptionStart, c - descriptionStart);
        lines += QLatin1String("\r\n");
        // The search resumes at c, so the same call is not matched twice.
        p = source.indexOf(call, c);
    }
    return lines;
}

QString metaRefreshTarget(const QString &source, const QString &base) {
    static const QRegularExpression meta(
        QStringLiteral("<meta[^>]*http-equiv\\s*=\\s*[\"']?refresh[\"']?[^>]*>"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression content(
        QStringLiteral("content\\s*=\\s*[\"']?\\s*\\d*\\s*;?\\s*url\\s*=\\s*([^\"'>]+)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = meta.match(source);
    if (!m.hasMatch())
        return QString();
    const QRegularExpressionMatch c = content.match(m.captured(0));
    if (!c.hasMatch())
        return QString();
    const QString target = c.captured(1).trimmed();
    return QUrl(base).resolved(QUrl(target)).toString();
}

TrackingResult TrackingReader::read(const QString &trackingUrl) const {
    TrackingResult result;
    QElapsedTimer clock;
    clock.start();
    QString url = trackingUrl;
    // The loop ends when the hops run out or when a page names no refresh target, which leaves url
    // empty.
    for (int hop = 0; hop <= kMaxPageHops && !url.isEmpty(); ++hop) {
        // Example: with a 20000 ms budget and a first page that took 7000 ms, the next fetch gets
        // 13000 ms in total, and its connect timeout falls to 13000 ms as well.
        const long left = m_giveUpMs - long(clock.elapsed());
        if (left <= 0)
            break;
        FetchOptions options;
        options.totalTimeoutMs = left;
        options.connectTimeoutMs = std::min(options.connectTimeoutMs, left);
        const FetchResult page = m_fetch(url, options);
        if (!page.ok)
            break;
        const QString source = fromAnsi(page.body);
        // The marker is looked for in the address after redirects, not in the one requested.
        if (page.finalUrl.contains(kTrackingMarker)) {
            result.ok = true;
            result.lines = scanTrackingLines(source);
            return result;
        }
        // An intermediate page: a browser would move on if it says so.
        url = metaRefreshTarget(source, page.finalUrl.isEmpty() ? url : page.finalUrl);
    }
    return result;
}

} // namespace sabeli
