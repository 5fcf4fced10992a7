#include "app/ui/BannerStrip.h"

#include "agent/AgentReply.h"
#include "agent/HttpFetch.h"
#include "base/CodePage.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

namespace sabeli::ui {

namespace {
// A banner is a few kilobytes; a larger body is not a banner.
constexpr qint64 kMaxPageBytes = 2 * 1024 * 1024;
}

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
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    if (m_pending) {
        m_pending->disconnect(this);
        m_pending->abort();
        m_pending->deleteLater();
    }
    // The address goes out as every agent request does: the shop's name in
    // the agent's code page, not in UTF-8.
    // QUrl reads raw bytes as UTF-8: those of the code page go in escaped.
    QByteArray target;
    for (const char b : requestUrlBytes(address)) {
        if (uchar(b) >= 0x80)
            target += '%' + QByteArray::number(uchar(b), 16).toUpper();
        else
            target += b;
    }
    QNetworkRequest request{QUrl::fromEncoded(target, QUrl::TolerantMode)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(60000);
    m_pending = m_network->get(request);
    QNetworkReply *reply = m_pending;
    connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64) {
        if (received > kMaxPageBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onFinished(reply); });
}

void BannerStrip::onFinished(QNetworkReply *reply) {
    reply->deleteLater();
    if (reply == m_pending)
        m_pending = nullptr;
    // A failed load shows nothing new and leaves the links as they are.
    if (reply->error() != QNetworkReply::NoError) {
        emit loadEnded(false);
        return;
    }
    // The page in the character set it declares, code page 936 when none.
    const QByteArray body = reply->readAll();
    const QByteArray charset = charsetOf(reply->header(QNetworkRequest::ContentTypeHeader).toByteArray());
    QString source;
    if (charset.isEmpty() || !decodeCharset(body, charset, source))
        source = fromAnsi(body);
    showPage(reply->url().toString(), source);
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
