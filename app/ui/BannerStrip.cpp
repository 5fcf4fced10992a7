#include "app/ui/BannerStrip.h"

#include "agent/AgentReply.h"
#include "agent/HttpFetch.h"
#include "app/AppLogging.h"
#include "base/CodePage.h"

#include <QRegularExpression>

#include <memory>

namespace sabeli::ui {

BannerStrip::BannerStrip(QWidget *parent) : QTextBrowser(parent) {
    setOpenLinks(false);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The empty grey page shown until the banner arrives.
    QPalette pal = palette();
    pal.setColor(QPalette::Base, QColor(0xd4, 0xd0, 0xc8));
    setPalette(pal);
    connect(this, &QTextBrowser::anchorClicked, this,
            [this](const QUrl &url) { emit linkOpenRequested(url.toString()); });
    // An empty bar says nothing: the strip shows only a page with some text.
    hide();
}

void BannerStrip::load(const QString &address) {
    const quint64 load = ++m_loads;
    if (!isWebAddress(address)) {
        qCWarning(lcApp, "banner: %s is not an http or https address; no banner is fetched", qUtf8Printable(address));
        emit loadEnded(false);
        return;
    }
    // The banner is one more short request to the agent server: its limits.
    auto result = std::make_shared<FetchResult>();
    m_aside.run([url = browserRequestUrl(address), result] { *result = fetchUrl(url, agentFetchOptions()); },
                [this, load, result] {
                    if (load == m_loads)
                        onFetched(*result);
                });
}

void BannerStrip::onFetched(const FetchResult &result) {
    // A failed load, or an error page, shows nothing new and leaves the
    // links as they are.
    if (!result.ok || result.status < 200 || result.status > 299) {
        emit loadEnded(false);
        return;
    }
    // The page in the character set it declares, code page 936 when none.
    const QByteArray charset = charsetOf(result.contentType);
    QString source;
    if (charset.isEmpty() || !decodeCharset(result.body, charset, source))
        source = fromAnsi(result.body);
    showPage(result.finalUrl, source);
    emit loadEnded(true);
}

QString bannerPageShown(const QString &source) {
    // The link elements carry the link buttons' addresses: data for the
    // buttons, not text for the seller. Their captions stay, one apart.
    static const QRegularExpression links(QStringLiteral("<link([0-3])>.*</link\\1>"),
                                          QRegularExpression::InvertedGreedinessOption
                                              | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression captionEnd(QStringLiteral("</name[0-3]>"));
    return QString(source).remove(links).replace(captionEnd, QStringLiteral("&nbsp; "));
}

void BannerStrip::showPage(const QString &address, const QString &source) {
    m_address = address;
    m_source = source;
    setHtml(bannerPageShown(source));
    setVisible(!toPlainText().trimmed().isEmpty());
    emit pageLoaded(address, source);
}

QVariant BannerStrip::loadResource(int, const QUrl &) {
    // Nothing the page names is fetched or read from this machine.
    return QVariant();
}

} // namespace sabeli::ui
