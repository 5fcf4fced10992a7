// The carrier's pages as the tracking reader follows them: meta refreshes
// from page to page, then the "(MadeLine" calls of the result document.
#include "FuzzSupport.h"

#include "agent/TrackingReader.h"
#include "base/CodePage.h"

using namespace sabeli;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray input = fuzzsupport::bytes(data, size);
    const QString source = fromAnsi(input);
    scanTrackingLines(source);
    metaRefreshTarget(source, QStringLiteral("http://carrier.example/track?id=1"));

    // The input as the pages of a walk, NUL between them; the page whose
    // address holds the marker is the result document.
    const QList<QByteArray> pages = input.split('\0');
    int fetches = 0;
    TrackingReader reader([&](const QString &url, const FetchOptions &) {
        FetchResult page;
        if (fetches >= pages.size())
            return page;
        page.ok = true;
        page.body = pages[fetches++];
        page.finalUrl = fetches == pages.size() ? url + QStringLiteral("/") + kTrackingMarker : url;
        return page;
    });
    const TrackingResult result = reader.read(QStringLiteral("http://carrier.example/start"));
    FUZZ_CHECK(fetches <= TrackingReader::kMaxPageHops + 1);
    if (!result.ok)
        FUZZ_CHECK(result.lines.isEmpty());
    return 0;
}
