#pragma once
// The banner strip at the top of the main window: the agent server's banner
// page for the shop, fetched aside through the agent's HTTP client (its
// time-outs and size limit, http and https only) without blocking the
// window, and shown as a plain page (no scripts, nothing else fetched). The
// strip is hidden until a page with some text arrives, and again when a
// page without any does.
#include "app/AsideThreads.h"

#include <QTextBrowser>

namespace sabeli {
struct FetchResult;
}

namespace sabeli::ui {

// The page as the strip shows it: without the link buttons' addresses.
QString bannerPageShown(const QString &source);

class BannerStrip : public QTextBrowser {
    Q_OBJECT
public:
    explicit BannerStrip(QWidget *parent = nullptr);

    // A later load supersedes one still under way. An address that is not
    // http or https loads nothing.
    void load(const QString &address);
    // Shows a page as if it had been loaded from `address`.
    void showPage(const QString &address, const QString &source);

    QString address() const { return m_address; }
    QString pageSource() const { return m_source; }

signals:
    // Every finished document: its final address (after redirects) and its
    // source in the code page of the agent server.
    void pageLoaded(const QString &address, const QString &source);
    void linkOpenRequested(const QString &address);
    // Every load ends with this, whether a page arrived or not.
    void loadEnded(bool ok);

protected:
    QVariant loadResource(int type, const QUrl &name) override;

private:
    void onFetched(const FetchResult &result);

    AsideThreads m_aside;
    // Counts the loads; only the newest one's result is shown.
    quint64 m_loads = 0;
    QString m_address;
    QString m_source;
};

} // namespace sabeli::ui
