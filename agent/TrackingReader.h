#pragma once
// Reads a carrier's tracking page for the "查件" reply: loads the tracking
// address, waits for the carrier's result document and takes the time and
// description of every "(MadeLine" script call out of its source.
#include "agent/HttpFetch.h"

#include <QString>

#include <functional>

namespace sabeli {

// The address of the carrier's result document contains this.
inline const QString kTrackingMarker = QStringLiteral("GInfo.dll?EmmisTrackGn");

// "time description\r\n" for each "(MadeLine" call, in page order. The
// separators are looked for through the rest of the source, not only inside
// the call; a call whose separators are missing ends the scan.
QString scanTrackingLines(const QString &source);

struct TrackingResult {
    bool ok = false;  // the result document arrived; `lines` may still be empty
    QString lines;
};

// The first "<meta http-equiv=refresh content='n; url=...'>" target of a
// page, resolved against `base`; empty when there is none.
QString metaRefreshTarget(const QString &source, const QString &base);

class TrackingReader {
public:
    using FetchFn = std::function<FetchResult(const QString &url, const FetchOptions &options)>;
    // Budget for the whole reading, as the wait message promises no more.
    static constexpr long kGiveUpMs = 150000;
    // Pages that send the browser on with a refresh are followed this often.
    static constexpr int kMaxPageHops = 5;

    explicit TrackingReader(FetchFn fetch = fetchUrl, long giveUpMs = kGiveUpMs)
        : m_fetch(std::move(fetch)), m_giveUpMs(giveUpMs) {}

    // OK with the scanned lines when a document whose final address holds
    // the marker arrives in time; otherwise not OK.
    TrackingResult read(const QString &trackingUrl) const;

private:
    FetchFn m_fetch;
    long m_giveUpMs;
};

} // namespace sabeli
