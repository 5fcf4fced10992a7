/*
 * Builds the agent site from the settings, decides the agent base URL by probing, compares dotted
 * versions, asks the seller about updates and starts the updater, and reads the banner page's
 * links. The probe's verdict is reached by a temporary AgentClient whose fetch returns a reply
 * already in hand, so the fetching can run elsewhere.
 */
#include "app/StartupChecks.h"

#include "settings/SabeliApp.h"

#include <QFileInfo>
#include <QProcess>

#include <limits>

namespace sabeli {

AgentSite agentSiteFor(const SabeliApp &app) {
    return AgentSite{app.agentUrl,       app.shop,          app.deploy.authUrl,
                     app.deploy.appKey,  app.deploy.tradeUrl, app.deploy.sellerId};
}

// A reply with any fault is judged as empty text, so it gets the same verdict as an empty page.
bool probeAgent(SabeliApp &app, const FetchTextFn &fetch) {
    // An error page is no word from the server, whatever it holds.
    const AgentReply reply = fetch ? fetch(probeAddress(app)) : AgentReply();
    return applyProbeReply(app, reply.fault == AgentReplyFault::None ? reply.text : QString());
}

// The client gets no fetch function; it only composes the probe's address from the site.
QString probeAddress(const SabeliApp &app) { return AgentClient(agentSiteFor(app), nullptr, nullptr).probeUrl(); }

bool applyProbeReply(SabeliApp &app, const QString &reply) {
    // The fetch ignores the address and returns the given reply, so probe() judges that text;
    // agentUrl then takes whichever base URL the client ended with.
    AgentClient client(agentSiteFor(app), [&reply](const QString &) { return reply; }, nullptr);
    const bool kept = client.probe(app.agentUrl2);
    app.agentUrl = client.site().baseUrl;
    return kept;
}

qint64 versionNumber(const QString &version) {
    QString digits = version;
    digits.remove(QLatin1Char('.'));
    qsizetype i = 0;
    while (i < digits.size() && (digits[i] == QLatin1Char(' ') || digits[i] == QLatin1Char('\t')))
        ++i;
    bool negative = false;
    if (i < digits.size() && (digits[i] == QLatin1Char('+') || digits[i] == QLatin1Char('-')))
        negative = digits[i++] == QLatin1Char('-');
    qint64 n = 0;
    // Stopping once n exceeds cap keeps n * 10 + 9 below the qint64 maximum.
    constexpr qint64 cap = std::numeric_limits<qint64>::max() / 10 - 10;
    for (; i < digits.size() && digits[i] >= QLatin1Char('0') && digits[i] <= QLatin1Char('9'); ++i) {
        if (n > cap)
            break;
        n = n * 10 + (digits[i].unicode() - '0');
    }
    return negative ? -n : n;
}

bool updateAvailable(const QString &latest, const QString &current) {
    if (latest.isEmpty() || latest == current)
        return false;
    return versionNumber(current) < versionNumber(latest);
}

UpdateCheck runUpdateCheck(const QString &latest, MessageSink &messages,
                           const std::function<void()> &launchUpdater) {
    if (!updateAvailable(latest, QString::fromLatin1(kVersion)))
        return {};
    // offered stays true even when the seller declines, so the update button can still be shown.
    UpdateCheck check{.offered = true};
    if (messages.confirm(kUpdatePrompt)) {
        if (launchUpdater)
            launchUpdater();
        check.quit = true;
    }
    return check;
}

bool runUpdateButton(MessageSink &messages, const std::function<void()> &launchUpdater) {
    if (!messages.confirm(kUpdateButtonPrompt))
        return false;
    if (launchUpdater)
        launchUpdater();
    return true;
}

void startUpdater(const QString &home) {
    const QString local = home + QStringLiteral("update");
    const QString program = QFileInfo(local).isExecutable() ? local : QStringLiteral("update");
    QProcess::startDetached(program, QStringList(), home);
}

QString bannerField(const QString &source, const QString &element) {
    const QString open = QLatin1Char('<') + element + QLatin1Char('>');
    const QString close = QLatin1String("</") + element + QLatin1Char('>');
    const qsizetype start = source.indexOf(open);
    const qsizetype end = source.indexOf(close);
    // Example: "<name0>Help</name0>" gives start 0, end 11 and open size 7, so mid(7, 4) is
    // "Help"; a close tag found before the open tag gives empty.
    if (start < 0 || end < 0 || end < start + open.size())
        return QString();
    return source.mid(start + open.size(), end - start - open.size());
}

BannerLinks readBannerFields(const QString &source) {
    BannerLinks links;
    for (int n = 0; n < 4; ++n) {
        links[n].caption = bannerField(source, QStringLiteral("name%1").arg(n));
        links[n].address = bannerField(source, QStringLiteral("link%1").arg(n));
    }
    return links;
}

} // namespace sabeli
