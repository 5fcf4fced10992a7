// The fetch and the agent requests against the agent stand-in on loopback.
#include "AgentSimProcess.h"

#include "agent/AgentClient.h"
#include "agent/HttpFetch.h"
#include "agent/TrackingReader.h"
#include "app/StartupChecks.h"
#include "base/CodePage.h"
#include "settings/SabeliApp.h"

#include <QTcpServer>

#include <gtest/gtest.h>

using namespace sabeli;
using testsupport::AgentSimProcess;

namespace {

// 'a' first, so that every double-byte character starts at an odd offset
// and even piece sizes cut characters in two.
QString longReply() {
    QString text = QStringLiteral("a");
    const QString chars = QStringLiteral("您好亲包裹已经发出请注意查收谢谢");
    // Appends the 16-character block while the text is shorter than 2600, so it stops at 1 + 16 ×
    // 163 = 2609 characters, since 1 + 16 × 162 = 2593 is still short.
    while (text.size() < 2600)
        text += chars;
    return text;
}

// Each bracketed path opens a section whose following lines are that path's reply. The tests below
// read '@status' as the reply code and '@redirect' as a redirect. They read {base} as the server's
// base address, {q:name} as a decoded query value and {target} as the request target.
QString dataFile() {
    return QStringLiteral(
               "# agent replies for the tests\n"
               "[/run.txt]\nrunning\n"
               "[/long.jsp]\n") + longReply() + QStringLiteral("\n"
               "[/missing.jsp]\n@status 404\n页面不存在\n"
               "[/echo.jsp]\n{target}\n"
               "[/memo.jsp]\nmemo={q:memo};flag={q:flag};buyer={q:buyer}\n"
               "[/wuliu.jsp buyer=张三]\n已发出[|]{base}/track?no=1\n"
               "[/track]\n@redirect {base}/GInfo.dll?EmmisTrackGn&no={q:no}\n"
               "[/GInfo.dll]\n<script>(MadeLine(\"2008-07-01 08:00\",\"上海\",\"已揽收\",\"{q:no}\");</script>\n"
               "[/elsewhere]\n@redirect {base}/error.htm\n"
               "[/error.htm]\n(MadeLine(\"t\",\"p\",\"d\",\"x\")\n"
               "[/tofile]\n@redirect file:///etc/hostname\n");
}

class AgentHttp : public ::testing::Test {
protected:
    // One simulator process serves the whole suite, so anything a test changes in it persists into
    // the next test unless SetUp resets it.
    static void SetUpTestSuite() { sim = new AgentSimProcess(dataFile()); }
    static void TearDownTestSuite() {
        delete sim;
        sim = nullptr;
    }
    // Returns the shared process to normal mode, whole replies and no delay before each test; a
    // test that left it in 'hang' or 'down' would otherwise break every later one.
    void SetUp() override {
        ASSERT_TRUE(sim->running());
        ASSERT_EQ(sim->control(QStringLiteral("mode normal")), QStringLiteral("ok"));
        ASSERT_EQ(sim->control(QStringLiteral("pieces 0 0")), QStringLiteral("ok"));
        ASSERT_EQ(sim->control(QStringLiteral("delay 0")), QStringLiteral("ok"));
    }
    // Joins the simulator's base address and a path, as in base + "/run.txt".
    QString url(const QString &path) const { return sim->base() + path; }
    static AgentSimProcess *sim;
};
// Static member definition for the suite-wide process pointer; null outside the suite's lifetime.
AgentSimProcess *AgentHttp::sim = nullptr;

TEST_F(AgentHttp, LongRepliesArriveWholeHoweverTheyArePieced) {
    // Piece sizes: one write; even sizes that split characters; a tiny size.
    for (const QString &pieces : {QStringLiteral("0 0"), QStringLiteral("1000 20"),
                                  QStringLiteral("2048 10"), QStringLiteral("7 0")}) {
        // Each setting changes how the server writes /long.jsp, and the reply text must match
        // longReply() exactly every time.
        ASSERT_EQ(sim->control(QStringLiteral("pieces ") + pieces), QStringLiteral("ok"));
        const QString reply = fetchUrlText(url(QStringLiteral("/long.jsp")));
        // The encoded body must exceed 2048 bytes, the largest piece size tried, so every setting
        // really splits it.
        EXPECT_GT(toAnsi(reply).size(), 2048);
        EXPECT_EQ(reply, longReply()) << pieces.toStdString();
    }
}

TEST_F(AgentHttp, AnErrorStatusStillGivesItsBody) {
    const FetchResult r = fetchUrl(url(QStringLiteral("/missing.jsp")));
    // ok describes the exchange, not the HTTP code: a 404 still counts as a fetch that worked.
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(fetchUrlText(url(QStringLiteral("/missing.jsp"))), QStringLiteral("页面不存在"));
    // A path absent from dataFile() gets the simulator's own not-found body naming that path, not
    // an empty string.
    EXPECT_EQ(fetchUrlText(url(QStringLiteral("/nowhere.jsp"))), QStringLiteral("没有这个页面: /nowhere.jsp"));
}

TEST_F(AgentHttp, ValuesReachTheServerAsCodePageBytesWithOnlyTheirMarkersEscaped) {
    // The three empty fields and the null opener are unused here; only the base address and the
    // shop name matter.
    AgentClient client(AgentSite{sim->base(), QStringLiteral("小店"), {}, {}, {}, {}}, fetchUrlText, nullptr);
    // The server decodes the query: every value arrives as it was typed.
    EXPECT_EQ(client.saveMemo(QStringLiteral("张三"), 2, QStringLiteral("A&B #1")).text,
              QStringLiteral("memo=A&B #1;flag=2;buyer=张三"));
    // What went over the wire: GBK bytes as they are, %26 and %23, blanks as %20.
    EXPECT_EQ(fetchUrlText(client.site().baseUrl + QStringLiteral("/echo.jsp?m=") +
                           agentQueryValue(QStringLiteral("张 A&B#"))),
              QStringLiteral("/echo.jsp?m=张%20A%26B%23"));
}

TEST_F(AgentHttp, ErrorModeMarksEveryAgentReplyButTheProbe) {
    // Switches every agent page into its error form until the next SetUp restores 'normal'.
    ASSERT_EQ(sim->control(QStringLiteral("mode err")), QStringLiteral("ok"));
    QStringList opened;
    AgentClient client(AgentSite{sim->base(), QStringLiteral("s"), QStringLiteral("http://auth.test"),
                                 QStringLiteral("key"), {}, {}},
                       fetchUrlText, [&](const QString &u) { opened << u; });
    // The probe still succeeds in error mode, unlike the panel and logistics requests below.
    EXPECT_TRUE(client.probe(QStringLiteral("http://fallback.test")));
    QString text;
    EXPECT_FALSE(client.readPanelReply(client.fetchAddress(QStringLiteral("张三")).text, text));
    EXPECT_TRUE(parseLogistics(client.fetchWuliu(QStringLiteral("张三")).text).error);
    // Across the three calls, the opener receives exactly one address, built from the site's third
    // and fourth fields as auth base + "/container?appkey=" + key.
    EXPECT_EQ(opened, QStringList{QStringLiteral("http://auth.test/container?appkey=key")});
}

TEST_F(AgentHttp, ProbeFallsBackWhenTheServerIsDownOrAbsent) {
    SabeliApp app;
    app.agentUrl = sim->base();
    // Nothing is expected to answer on port 1, so this secondary address always fails.
    app.agentUrl2 = QStringLiteral("http://127.0.0.1:1/robot");
    EXPECT_TRUE(probeAgent(app, fetchUrlText));
    // While the primary answers, probeAgent leaves agentUrl as it was.
    EXPECT_EQ(app.agentUrl, sim->base());

    ASSERT_EQ(sim->control(QStringLiteral("mode down")), QStringLiteral("ok"));
    EXPECT_TRUE(fetchUrlText(url(QStringLiteral("/run.txt"))).isEmpty());
    EXPECT_FALSE(probeAgent(app, fetchUrlText));
    // A failed probe switches agentUrl to agentUrl2 even though the secondary is unreachable too.
    EXPECT_EQ(app.agentUrl, QStringLiteral("http://127.0.0.1:1/robot"));

    // Nobody listening at all.
    QTcpServer closed;
    // Binding to port 0 on loopback picks a free port; closing the server right after leaves that
    // port with no listener, so the fetch meets a refused connection.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString gone = QStringLiteral("http://127.0.0.1:%1/robot").arg(closed.serverPort());
    closed.close();
    EXPECT_TRUE(fetchUrlText(gone + QStringLiteral("/run.txt")).isEmpty());
}

TEST_F(AgentHttp, ASilentServerEndsInTheTimeOutWithNothing) {
    ASSERT_EQ(sim->control(QStringLiteral("mode hang")), QStringLiteral("ok"));
    FetchOptions quick;
    // A short total limit keeps the hung request from holding the test for the default timeout.
    quick.totalTimeoutMs = 300;
    const FetchResult r = fetchUrl(url(QStringLiteral("/run.txt")), quick);
    EXPECT_FALSE(r.ok);
    // The text form of the same fetch gives an empty string on timeout.
    EXPECT_TRUE(fetchUrlTextWithLimits(url(QStringLiteral("/run.txt")), quick).isEmpty());
}

TEST_F(AgentHttp, ASlowServerIsWaitedFor) {
    // 300 ms before replying is still within the default limits, so the whole body arrives.
    ASSERT_EQ(sim->control(QStringLiteral("delay 300")), QStringLiteral("ok"));
    EXPECT_EQ(fetchUrlText(url(QStringLiteral("/run.txt"))), QStringLiteral("running"));
}

TEST_F(AgentHttp, ABodyOverTheCapGivesNothing) {
    FetchOptions small;
    // Smaller than the more than 2048 bytes of /long.jsp, so the whole body is refused rather than
    // cut short.
    small.maxBodyBytes = 1000;
    EXPECT_TRUE(fetchUrlTextWithLimits(url(QStringLiteral("/long.jsp")), small).isEmpty());
    // Also when the server announces no length and drips the body.
    ASSERT_EQ(sim->control(QStringLiteral("pieces 300 5")), QStringLiteral("ok"));
    EXPECT_TRUE(fetchUrlTextWithLimits(url(QStringLiteral("/long.jsp")), small).isEmpty());
    small.maxBodyBytes = 100000;
    // With a large enough cap the same dripped reply comes through intact.
    EXPECT_EQ(fetchUrlTextWithLimits(url(QStringLiteral("/long.jsp")), small), longReply());
}

TEST_F(AgentHttp, OnlyWebAddressesAreFetched) {
    EXPECT_TRUE(fetchUrlText(QStringLiteral("file:///etc/hostname")).isEmpty());
    // A redirect from a web address to a file: address is not followed either.
    EXPECT_TRUE(fetchUrlText(url(QStringLiteral("/tofile"))).isEmpty());
}

TEST(WebAddress, OnlyHttpAndHttpsWithAHostAreWebAddresses) {
    const struct {
        const char *address;
        bool web;
    } cases[] = {
        {"http://h/robot/banner.jsp?tbid=小店", true},
        {"HTTPS://h:8443/a", true},
        {" http://127.0.0.1:8/help ", true},
        {"file:///etc/passwd", false},
        {"ftp://h/robot/banner.jsp", false},
        {"javascript:alert(1)", false},
        {"tencent://message/?uin=12345", false},
        {"http:///nohost", false},
        {"h/robot/banner.jsp", false},
        {"", false},
    };
    // isWebAddress trims surrounding blanks, accepts the scheme in any case and requires a host;
    // an empty string is not a web address.
    for (const auto &c : cases)
        EXPECT_EQ(isWebAddress(QString::fromUtf8(c.address)), c.web) << c.address;
}

TEST(RequestUrl, TheAgentGetsCodePageBytesABrowserTheirEscapes) {
    const struct {
        const char *url;
        QByteArray agent;    // the request line's bytes for an agent request
        QString browser;     // as the banner's page is asked for
    } cases[] = {
        {"http://h/b.jsp?tbid=小店", QByteArray("http://h/b.jsp?tbid=\xD0\xA1\xB5\xEA"),
         QStringLiteral("http://h/b.jsp?tbid=%D0%A1%B5%EA")},
        {"http://h/a b?x=\t", QByteArray("http://h/a%20b?x=%09"), QStringLiteral("http://h/a%20b?x=%09")},
        {"http://h/plain?q=1", QByteArray("http://h/plain?q=1"), QStringLiteral("http://h/plain?q=1")},
    };
    for (const auto &c : cases) {
        // Agent requests send code-page bytes unescaped and escape only blanks and control
        // characters, such as a tab as %09.
        EXPECT_EQ(requestUrlBytes(QString::fromUtf8(c.url)), c.agent) << c.url;
        // The browser form percent-escapes those same code-page bytes instead.
        EXPECT_EQ(browserRequestUrl(QString::fromUtf8(c.url)), c.browser) << c.url;
    }
}

TEST_F(AgentHttp, TrackingReaderFollowsTheAgentsTrackingAddress) {
    AgentClient client(AgentSite{sim->base(), QStringLiteral("s"), {}, {}, {}, {}}, fetchUrlText, nullptr);
    // The /wuliu.jsp section matches only the buyer given here; its body splits at "[|]" into the
    // answer and a tracking address.
    const LogisticsReply reply = parseLogistics(client.fetchWuliu(QStringLiteral("张三")).text);
    ASSERT_TRUE(reply.hasTracking);
    EXPECT_EQ(reply.answer, QStringLiteral("已发出"));
    TrackingReader reader;
    // The reader follows /track's redirect to GInfo.dll and turns each MadeLine call into "time
    // description" plus CRLF, dropping the place and the number.
    const TrackingResult found = reader.read(reply.trackingUrl);
    EXPECT_TRUE(found.ok);
    EXPECT_EQ(found.lines, QStringLiteral("2008-07-01 08:00 已揽收\r\n"));

    // /elsewhere redirects to error.htm, which holds MadeLine-shaped text, yet the read fails and
    // yields no lines.
    const TrackingResult other = reader.read(url(QStringLiteral("/elsewhere")));
    EXPECT_FALSE(other.ok);
    EXPECT_TRUE(other.lines.isEmpty());
}

} // namespace
