// Reading a carrier's tracking page: the "(MadeLine" scan and the page hops.
#include "agent/TrackingReader.h"
#include "base/CodePage.h"

#include <QList>
#include <QMap>
#include <QStringList>

#include <gtest/gtest.h>

using namespace sabeli;

namespace {

// One page source and the lines scanTrackingLines must give for it, each ending in "\r\n".
struct ScanCase {
    const char *name;
    QString source;
    QString lines;
};

// Each "(MadeLine(" call gives its first and third quoted arguments joined by a blank, in page
// order.
TEST(TrackingScan, TakesTimeAndDescriptionOfEachCall) {
    const QString one = QStringLiteral("<script>(MadeLine(\"2008-07-01 08:00\",\"上海\",\"已揽收\",\"x\");</script>");
    const QString two = QStringLiteral("(MadeLine(\"t2\",\"p2\",\"送达\",\"y\");");
    // In "short call reads on" the third field is everything from the third quote pair's opening
    // to the next ",", so it takes in `d");x("u`.
    const QList<ScanCase> cases = {
        {"one call", one, QStringLiteral("2008-07-01 08:00 已揽收\r\n")},
        {"two calls in page order", one + two, QStringLiteral("2008-07-01 08:00 已揽收\r\nt2 送达\r\n")},
        {"no call", QStringLiteral("<html>没有记录</html>"), QString()},
        {"empty page", QString(), QString()},
        // Three arguments: the second field runs to the next "," wherever it is.
        {"short call reads on", QStringLiteral("(MadeLine(\"t\",\"p\",\"d\");x(\"u\",\"v\")"),
         QStringLiteral("t d\");x(\"u\r\n")},
        // Incomplete separators end the scan and keep what was collected.
        {"incomplete last call", one + QStringLiteral("(MadeLine(\"t3\",\"p3\")"),
         QStringLiteral("2008-07-01 08:00 已揽收\r\n")},
        // A call with nothing in it gives empty fields rather than the rest of the page.
        {"degenerate call", QStringLiteral("(MadeLine(,,\"\",\"\",\"tail"), QStringLiteral(" \r\n")},
    };
    for (const ScanCase &c : cases)
        EXPECT_EQ(scanTrackingLines(c.source), c.lines) << c.name;
}

// An address starting with "/" replaces the page's path, while a relative one replaces its last
// segment (b becomes next.htm). Tag case and quote style do not matter, and a page without a
// refresh gives an empty text.
TEST(TrackingScan, MetaRefreshTargetIsResolvedAgainstThePage) {
    EXPECT_EQ(metaRefreshTarget(QStringLiteral("<META HTTP-EQUIV=\"Refresh\" CONTENT=\"0; URL=/GInfo.dll?EmmisTrackGn&n=1\">"),
                                QStringLiteral("http://c.test/a/b")),
              QStringLiteral("http://c.test/GInfo.dll?EmmisTrackGn&n=1"));
    EXPECT_EQ(metaRefreshTarget(QStringLiteral("<meta http-equiv='refresh' content='2;url=next.htm'>"),
                                QStringLiteral("http://c.test/a/b")),
              QStringLiteral("http://c.test/a/next.htm"));
    EXPECT_TRUE(metaRefreshTarget(QStringLiteral("<meta charset=gbk>"), QStringLiteral("http://c.test/")).isEmpty());
}

// A fake web: address -> (final address, body).
struct FakeWeb {
    // Address asked for, mapped to the final address after redirects and the body served.
    QMap<QString, std::pair<QString, QString>> pages;
    // Every address fetched, in order, so the number of hops can be counted.
    QStringList asked;
    // The total timeout of each fetch, checked against kGiveUpMs.
    QList<long> budgets;
    FetchResult operator()(const QString &url, const FetchOptions &options) {
        asked << url;
        budgets << options.totalTimeoutMs;
        FetchResult r;
        // An address not in the map gives a default FetchResult, which the "unreachable" case
        // reads as a failure.
        if (!pages.contains(url))
            return r;
        r.ok = true;
        r.finalUrl = pages[url].first;
        // Bodies are stored as text and served as ANSI code-page bytes, as a real page would
        // arrive.
        r.body = toAnsi(pages[url].second);
        return r;
    }
};

// Calls are read only from a document whose final address is the result address. In "other
// document" the body has calls, but error.htm gives no lines and ok is false.
TEST(TrackingReader, ScansOnlyTheDocumentWhoseAddressHoldsTheMarker) {
    const QString result = QStringLiteral("http://c.test/GInfo.dll?EmmisTrackGn&no=1");
    const QString lines = QStringLiteral("(MadeLine(\"t\",\"p\",\"到达\",\"x\")");
    struct Case {
        const char *name;
        QMap<QString, std::pair<QString, QString>> pages;
        bool ok;
        QString lines;
    };
    const QList<Case> cases = {
        {"redirected to the result", {{"http://c.test/start", {result, lines}}}, true, QStringLiteral("t 到达\r\n")},
        {"result without calls", {{"http://c.test/start", {result, QStringLiteral("<p>无</p>")}}}, true, QString()},
        {"other document", {{"http://c.test/start", {QStringLiteral("http://c.test/error.htm"), lines}}}, false, QString()},
        {"refresh page then result",
         {{"http://c.test/start", {QStringLiteral("http://c.test/wait"),
                                   QStringLiteral("<meta http-equiv=refresh content=\"0;url=/GInfo.dll?EmmisTrackGn&no=1\">")}},
          {result, {result, lines}}},
         true, QStringLiteral("t 到达\r\n")},
        {"unreachable", {}, false, QString()},
    };
    for (const Case &c : cases) {
        FakeWeb web;
        web.pages = c.pages;
        // std::ref makes the reader call this FakeWeb, so the addresses and budgets it records can
        // be checked afterwards.
        TrackingReader reader(std::ref(web));
        const TrackingResult r = reader.read(QStringLiteral("http://c.test/start"));
        EXPECT_EQ(r.ok, c.ok) << c.name;
        EXPECT_EQ(r.lines, c.lines) << c.name;
        for (long budget : web.budgets)
            EXPECT_LE(budget, TrackingReader::kGiveUpMs) << c.name;
    }
}

// The page refreshes to itself. One fetch for the page plus one per allowed hop makes kMaxPageHops
// + 1 fetches before the reader gives up.
TEST(TrackingReader, StopsFollowingRefreshPagesThatNeverArrive) {
    FakeWeb web;
    web.pages.insert(QStringLiteral("http://c.test/loop"),
                     {QStringLiteral("http://c.test/loop"), QStringLiteral("<meta http-equiv=refresh content=\"0;url=loop\">")});
    TrackingReader reader(std::ref(web));
    EXPECT_FALSE(reader.read(QStringLiteral("http://c.test/loop")).ok);
    EXPECT_EQ(web.asked.size(), TrackingReader::kMaxPageHops + 1);
}

} // namespace
