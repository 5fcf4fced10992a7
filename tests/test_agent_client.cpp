// Agent requests, reply rules and the code-page escapes.
#include "agent/AgentClient.h"
#include "agent/HttpFetch.h"
#include "base/CodePage.h"

#include <QList>
#include <QMap>
#include <QStringList>

#include <gtest/gtest.h>

using namespace sabeli;

namespace {

// Fields as the tests below use them: agent base address, tbid, authorisation address, appkey
// "k&1", trade address, and seller id 42.
AgentSite site() {
    return AgentSite{QStringLiteral("http://agent.test/robot"), QStringLiteral("小店"),
                     QStringLiteral("http://auth.test"), QStringLiteral("k&1"),
                     QStringLiteral("http://trade.test"), QStringLiteral("42")};
}

struct EncodeCase {
    QString in;
    QString out;
};

// Only characters that become two code-page bytes are escaped, each byte as uppercase %XX. ASCII,
// including space, '&' and '%', passes unchanged.
TEST(percentEncodeAnsi, EscapesEveryByteOfDoubleByteCharactersOnly) {
    // 2046 letters plus one two-byte character make 2048 bytes, one more than are counted. That
    // leaves only the lead byte %D5.
    const QString a2046(2046, QLatin1Char('a'));
    const QList<EncodeCase> cases = {
        {QStringLiteral("张三ab"), QStringLiteral("%D5%C5%C8%FDab")},
        {QStringLiteral("a&b"), QStringLiteral("a&b")},
        {QString(), QString()},
        {QStringLiteral("a b/?#%"), QStringLiteral("a b/?#%")},
        {QStringLiteral("x\x7fy"), QStringLiteral("x%7F%79")},  // 7F takes the next byte with it
        {QStringLiteral("\x7f"), QStringLiteral("%7F")},
        // A trail byte in the ASCII range is still escaped.
        {QStringLiteral("丂"), QStringLiteral("%81%40")},
        // Only 2,047 bytes count: the lead byte of the last character stays alone.
        {a2046 + QStringLiteral("张"), a2046 + QStringLiteral("%D5")},
        {QString(3000, QLatin1Char('z')), QString(2047, QLatin1Char('z'))},
        // Characters the code page lacks are lost; nothing left gives nothing.
        {QStringLiteral("😀"), QString()},
    };
    for (const EncodeCase &c : cases)
        EXPECT_EQ(percentEncodeAnsi(c.in), c.out) << c.in.left(20).toStdString();
}

TEST(AgentRequests, KeysInOrderAndOnlyAmpersandAndHashEscaped) {
    int calls = 0;
    // The fetcher counts its calls and the opener is null. Building addresses must reach neither.
    AgentClient client(site(), [&](const QString &) { ++calls; return QString(); }, nullptr);
    const QString buyer = QStringLiteral("买 家&#");
    // In the buyer parameter, the space and the Chinese characters stay as typed, while '&'
    // becomes %26 and '#' becomes %23.
    const QString b = QStringLiteral("&buyer=买 家%26%23");
    const QString t = QStringLiteral("http://agent.test/robot");
    const QList<std::pair<QString, QString>> cases = {
        {client.probeUrl(), t + QStringLiteral("/run.txt")},
        {client.bannerUrl(), t + QStringLiteral("/banner.jsp?tbid=小店")},
        {client.userInfoUrl(buyer), t + QStringLiteral("/userinfo.jsp?tbid=小店") + b},
        {client.decodeUrl(QStringLiteral("a%E5&x")), t + QStringLiteral("/decode.jsp?nick=a%E5%26x")},
        {client.wuliuUrl(buyer), t + QStringLiteral("/wuliu.jsp?tbid=小店") + b},
        {client.addressUrl(buyer), t + QStringLiteral("/address.jsp?tbid=小店") + b},
        {client.shipInfoUrl(buyer), t + QStringLiteral("/shipinfo.jsp?tbid=小店") + b},
        {client.memoUrl(buyer, 3, QStringLiteral("A&B")),
         t + QStringLiteral("/memo.jsp?tbid=小店") + b + QStringLiteral("&flag=3&memo=A%26B")},
        {client.postageUrl(buyer, QStringLiteral(" 5#")),
         t + QStringLiteral("/postage.jsp?tbid=小店") + b + QStringLiteral("&fee= 5%23")},
        {client.authorisationUrl(), QStringLiteral("http://auth.test/container?appkey=k%261")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.first, c.second);
    EXPECT_EQ(calls, 0);  // building an address sends nothing
}

// Unlike the agent addresses, this page carries the buyer's name as code page 936 byte escapes,
// e.g. 张三 as %D5%C5%C8%FD.
TEST(AgentRequests, SoldItemsPageEncodesTheBuyerInCodePage936) {
    AgentClient client(site(), nullptr, nullptr);
    const QString url = client.soldItemsUrl(QStringLiteral("张三&x"));
    EXPECT_TRUE(url.startsWith(QStringLiteral(
        "http://trade.test/trade/itemlist/list_sold_items.htm?event_submit_do_query=1&isArchive=false")));
    EXPECT_TRUE(url.contains(QStringLiteral("&sellerNumID=42&auctionTitle=")));
    EXPECT_TRUE(url.contains(QStringLiteral("&buyerNick=%D5%C5%C8%FD&x&auctionStatus=ALL")));
    EXPECT_TRUE(url.endsWith(QStringLiteral("&shopName=All&action=itemlist%2FQueryAction")));
}

// The reply is split at the first '|' only: "a|b|c" gives rating "a" and note "b|c". A reply with
// no bar is not filled, and "|" alone is filled with two empty parts.
TEST(AgentReplies, BuyerInformationSplitsAtTheFirstBar) {
    struct Case { QString reply; bool filled; QString rating, note; };
    const QList<Case> cases = {
        {QStringLiteral("98.5%|gift"), true, QStringLiteral("98.5%"), QStringLiteral("gift")},
        {QStringLiteral("a|b|c"), true, QStringLiteral("a"), QStringLiteral("b|c")},
        {QStringLiteral("|"), true, QString(), QString()},
        {QStringLiteral("abc"), false, QString(), QString()},
        {QString(), false, QString(), QString()},
    };
    for (const Case &c : cases) {
        const BuyerInfo info = parseBuyerInfo(c.reply);
        EXPECT_EQ(info.filled, c.filled) << c.reply.toStdString();
        EXPECT_EQ(info.rating, c.rating) << c.reply.toStdString();
        EXPECT_EQ(info.note, c.note) << c.reply.toStdString();
    }
}

// "[ERR]" anywhere marks an error and keeps the whole reply as the answer, with no tracking split.
// Otherwise the first "[|]" splits off the tracking address, which may be empty. A lowercase
// "[err]" and a plain '|' are ordinary text.
TEST(AgentReplies, LogisticsMarkersAreCaseSensitiveSubstrings) {
    struct Case { QString reply; bool error; QString answer; bool tracking; QString url; };
    const QList<Case> cases = {
        {QStringLiteral("[ERR]"), true, QStringLiteral("[ERR]"), false, QString()},
        {QStringLiteral("已发货 [ERR]"), true, QStringLiteral("已发货 [ERR]"), false, QString()},
        {QStringLiteral("a[|]b[ERR]"), true, QStringLiteral("a[|]b[ERR]"), false, QString()},
        {QStringLiteral("已发货 [err]"), false, QStringLiteral("已发货 [err]"), false, QString()},
        {QStringLiteral("圆通 123[|]http://t/x?a=1"), false, QStringLiteral("圆通 123"), true,
         QStringLiteral("http://t/x?a=1")},
        {QStringLiteral("单号 9[|]"), false, QStringLiteral("单号 9"), true, QString()},
        {QStringLiteral("a[|]b[|]c"), false, QStringLiteral("a"), true, QStringLiteral("b[|]c")},
        {QStringLiteral("没有订单"), false, QStringLiteral("没有订单"), false, QString()},
        {QStringLiteral("a|b"), false, QStringLiteral("a|b"), false, QString()},
    };
    for (const Case &c : cases) {
        const LogisticsReply r = parseLogistics(c.reply);
        EXPECT_EQ(r.error, c.error) << c.reply.toStdString();
        EXPECT_EQ(r.answer, c.answer) << c.reply.toStdString();
        EXPECT_EQ(r.hasTracking, c.tracking) << c.reply.toStdString();
        EXPECT_EQ(r.trackingUrl, c.url) << c.reply.toStdString();
    }
}

// Only an exact "[ERR]" makes readPanelReply return false. In that case it leaves the text
// unchanged and hands the authorisation address to the opener. Other replies return true and
// replace the text, and an empty reply empties it.
TEST(AgentReplies, PanelReplyOpensTheAuthorisationPageOnlyOnTheErrorMarker) {
    QStringList opened;
    AgentClient client(site(), nullptr, [&](const QString &u) { opened << u; });
    QString text = QStringLiteral("before");
    EXPECT_FALSE(client.readPanelReply(QStringLiteral("请先授权[ERR]"), text));
    EXPECT_EQ(text, QStringLiteral("before"));
    EXPECT_EQ(opened, QStringList{QStringLiteral("http://auth.test/container?appkey=k%261")});
    EXPECT_TRUE(client.readPanelReply(QStringLiteral("[err] 地址"), text));
    EXPECT_EQ(text, QStringLiteral("[err] 地址"));
    EXPECT_TRUE(client.readPanelReply(QString(), text));
    EXPECT_TRUE(text.isEmpty());  // an empty reply empties the input box
    EXPECT_EQ(opened.size(), 1);
}

// Whitespace, including CR and LF, is trimmed from both ends of the reply. Each call makes exactly
// one request.
TEST(AgentReplies, RepliesAreTrimmedForTheirReaders) {
    QStringList asked;
    AgentClient client(site(), [&](const QString &u) { asked << u; return QStringLiteral(" \r\n 98%|note \r\n"); },
                       nullptr);
    EXPECT_EQ(client.fetchUserInfo(QStringLiteral("b")).text, QStringLiteral("98%|note"));
    EXPECT_EQ(client.saveMemo(QStringLiteral("b"), 0, QStringLiteral("x")).text, QStringLiteral("98%|note"));
    EXPECT_EQ(asked.size(), 2);
}

// A buyer's name reaches the server as that very name, or no request is made.
TEST(AgentNames, ARequestNamesTheBuyerExactlyOrIsNotMade) {
    struct Case {
        QString buyer;
        bool sent;
        QString value;  // the buyer's value in the address when sent
    };
    const QList<Case> cases = {
        {QStringLiteral("张三"), true, QStringLiteral("张三")},
        {QString(), true, QString()},
        {QStringLiteral("a&b#c"), true, QStringLiteral("a%26b%23c")},
        // Escapes and "+" a server would read as another name.
        {QStringLiteral("%D5%C5%C8%FD"), true, QStringLiteral("%25D5%25C5%25C8%25FD")},
        {QStringLiteral("张+三"), true, QStringLiteral("张%2B三")},
        // Characters the code page cannot hold: dropped they would name 张三.
        {QStringLiteral("😀张三"), false, QString()},
        {QStringLiteral("张三🍵"), false, QString()},
        {QStringLiteral("\u200F张三"), false, QString()},
        {QStringLiteral("张三\u00A0"), false, QString()},
    };
    for (const Case &c : cases) {
        QStringList asked;
        AgentClient client(site(), [&](const QString &u) { asked << u; return QStringLiteral("好"); }, nullptr);
        EXPECT_EQ(agentCanName(c.buyer), c.sent) << c.buyer.toStdString();
        // Seven requests, made in this order. The fetcher records their addresses in the same
        // order, so asked[1] is fetchWuliu's.
        const QList<AgentReply> replies = {
            client.fetchUserInfo(c.buyer), client.fetchWuliu(c.buyer), client.fetchWuliuForBuyer(c.buyer),
            client.fetchAddress(c.buyer), client.fetchShipInfo(c.buyer), client.saveMemo(c.buyer, 1, QStringLiteral("m")),
            client.changePostage(c.buyer, QStringLiteral("6"))};
        for (const AgentReply &r : replies) {
            EXPECT_EQ(r.fault, c.sent ? AgentReplyFault::None : AgentReplyFault::Unsendable) << c.buyer.toStdString();
            EXPECT_EQ(r.text, c.sent ? QStringLiteral("好") : QString()) << c.buyer.toStdString();
        }
        if (!c.sent) {
            EXPECT_TRUE(asked.isEmpty()) << c.buyer.toStdString();
            continue;
        }
        ASSERT_EQ(asked.size(), replies.size()) << c.buyer.toStdString();
        EXPECT_EQ(asked[1], QStringLiteral("http://agent.test/robot/wuliu.jsp?tbid=小店&buyer=") + c.value);
        // The server, reading the escapes, gets the name back.
        EXPECT_EQ(fromAnsi(QByteArray::fromPercentEncoding(requestUrlBytes(c.value))), c.buyer)
            << c.buyer.toStdString();
    }
}

struct ReplyCase {
    const char *name;
    FetchResult fetched;
    AgentReplyFault fault;
    QString text;
};

// A completed fetch with the given status, content type and body; ok is set so that only those
// three values decide the reply.
FetchResult fetched(long status, const QByteArray &type, const QByteArray &body) {
    FetchResult r;
    r.ok = true;
    r.status = status;
    r.contentType = type;
    r.body = body;
    return r;
}

// Only the body of a successful reply is text, read in the set it declares.
TEST(AgentReplies, OnlyASuccessfulReplyIsTextInItsDeclaredCharacterSet) {
    const QByteArray utf8 = QStringLiteral("您的包裹已发出").toUtf8();
    const QByteArray gbk = toAnsi(QStringLiteral("您的包裹已发出"));
    FetchResult broken;
    FetchResult oversized;
    oversized.tooLarge = true;
    // Without a declared set, the body is read in the code page. A declared charset is matched
    // regardless of case and may be quoted. Bytes invalid in the declared set, an unknown set, and
    // HTML pages are all Unreadable. Non-2xx statuses give Status with no text.
    const QList<ReplyCase> cases = {
        {"gbk without a set", fetched(200, "text/plain", gbk), AgentReplyFault::None, QStringLiteral("您的包裹已发出")},
        {"gbk declared", fetched(200, "text/plain; charset=GBK", gbk), AgentReplyFault::None,
         QStringLiteral("您的包裹已发出")},
        {"gb2312 declared, quoted", fetched(200, "text/html; charset=\"gb2312\"", gbk), AgentReplyFault::None,
         QStringLiteral("您的包裹已发出")},
        {"utf-8 declared", fetched(200, "text/plain;charset=UTF-8", utf8), AgentReplyFault::None,
         QStringLiteral("您的包裹已发出")},
        {"gb18030 declared", fetched(200, "text/plain; charset=GB18030", gbk), AgentReplyFault::None,
         QStringLiteral("您的包裹已发出")},
        {"gbk bytes declared utf-8", fetched(200, "text/plain; charset=utf-8", gbk), AgentReplyFault::Unreadable,
         QString()},
        {"unknown set", fetched(200, "text/plain; charset=x-nothing", gbk), AgentReplyFault::Unreadable, QString()},
        {"404 page", fetched(404, "text/plain", toAnsi(QStringLiteral("页面不存在"))), AgentReplyFault::Status,
         QString()},
        {"500 page", fetched(500, "text/plain", toAnsi(QStringLiteral("内部错误，请联系管理员"))),
         AgentReplyFault::Status, QString()},
        {"204 without body", fetched(204, "", ""), AgentReplyFault::NoReply, QString()},
        {"no reply", broken, AgentReplyFault::NoReply, QString()},
        {"over the cap", oversized, AgentReplyFault::TooLong, QString()},
        {"long text", fetched(200, "", QByteArray(kMaxAgentAnswerChars + 1, 'a')), AgentReplyFault::TooLong,
         QString()},
        {"web page", fetched(200, "text/html", "<html><body>502 Bad Gateway</body></html>"),
         AgentReplyFault::Unreadable, QString()},
        {"error marker", fetched(200, "", "[ERR] renew"), AgentReplyFault::Error, QStringLiteral("[ERR] renew")},
    };
    for (const ReplyCase &c : cases) {
        const AgentReply read = cleanAgentReply(agentReplyOf(c.fetched));
        EXPECT_EQ(read.fault, c.fault) << c.name;
        EXPECT_EQ(read.text, c.text) << c.name;
        // Every fault has a description for the seller, and a clean reply has none.
        EXPECT_EQ(read.fault == AgentReplyFault::None, agentReplyFaultText(read).isEmpty()) << c.name;
    }
    // The description of a status fault includes the status number.
    EXPECT_EQ(agentReplyFaultText(agentReplyOf(fetched(404, "", ""))), QStringLiteral("代理服务器回答错误（状态 404）"));
}

// Drop removes C0 controls other than CR, LF and tab, and also DEL and U+0085. Removing ESC leaves
// "[31m" behind. Refuse turns the same text into Unreadable.
TEST(AgentReplies, ControlCharactersAreDroppedForTheSellerAndRefusedForABuyer) {
    const QString raw = QStringLiteral("\x01\x1b[31m已发出\x07\b\r\n第二行\t完\x7f\u0085");
    const AgentReply seller = cleanAgentReply(AgentReply(raw), ControlChars::Drop);
    EXPECT_EQ(seller.fault, AgentReplyFault::None);
    EXPECT_EQ(seller.text, QStringLiteral("[31m已发出\r\n第二行\t完"));
    EXPECT_EQ(cleanAgentReply(AgentReply(raw), ControlChars::Refuse).fault, AgentReplyFault::Unreadable);
    // A reply of control characters alone is none at all.
    EXPECT_EQ(cleanAgentReply(AgentReply(QStringLiteral("\x07\x08")), ControlChars::Drop).fault,
              AgentReplyFault::NoReply);
}

// probe always asks the site's own /run.txt. It returns true when the reply contains lowercase
// "running" anywhere, even "not running". Otherwise it replaces the site's base address with the
// fallback it was given.
TEST(AgentProbe, KeepsTheFirstAddressOnlyWhenTheReplySaysRunning) {
    const QList<std::pair<QString, bool>> cases = {
        {QStringLiteral("running"), true},
        {QStringLiteral("service is not running\r\n"), true},
        {QStringLiteral("Running"), false},
        {QStringLiteral("stopped"), false},
        {QString(), false},
    };
    for (const auto &c : cases) {
        QString asked;
        AgentClient client(site(), [&](const QString &u) { asked = u; return c.first; }, nullptr);
        EXPECT_EQ(client.probe(QStringLiteral("http://fallback.test/r")), c.second) << c.first.toStdString();
        EXPECT_EQ(asked, QStringLiteral("http://agent.test/robot/run.txt"));
        EXPECT_EQ(client.site().baseUrl, c.second ? QStringLiteral("http://agent.test/robot")
                                                  : QStringLiteral("http://fallback.test/r"));
    }
    // An error page that happens to say "running" is no word from the server.
    AgentClient client(site(),
                       [](const QString &) {
                           AgentReply page(QStringLiteral("service running"));
                           page.fault = AgentReplyFault::Status;
                           page.status = 500;
                           return page;
                       },
                       nullptr);
    // The fetcher returns an AgentReply marked with a Status fault, so its text is not read for
    // "running".
    EXPECT_FALSE(client.probe(QStringLiteral("http://fallback.test/r")));
}

TEST(BodyCollector, DecodesACharacterSplitBetweenPiecesWhole) {
    const QByteArray bytes = toAnsi(QStringLiteral("a张三李四"));
    // "a张三李四" is 9 code-page bytes: one ASCII byte and four two-byte characters. Every cut point
    // is tried, including those that split a character between the two appends.
    for (int cut = 1; cut < bytes.size(); ++cut) {
        BodyCollector body(1024);
        ASSERT_TRUE(body.append(bytes.constData(), cut));
        ASSERT_TRUE(body.append(bytes.constData() + cut, bytes.size() - cut));
        EXPECT_EQ(body.text(), QStringLiteral("a张三李四")) << "cut at " << cut;
    }
}

TEST(BodyCollector, RefusesABodyOverTheCapAndKeepsNothing) {
    BodyCollector body(10);
    // Exactly the cap is accepted. One byte more is refused, sets overflowed, empties the kept
    // bytes, and makes later appends fail too.
    EXPECT_TRUE(body.append("0123456789", 10));
    EXPECT_FALSE(body.append("x", 1));
    EXPECT_TRUE(body.overflowed());
    EXPECT_TRUE(body.bytes().isEmpty());
    EXPECT_FALSE(body.append("y", 1));
}

TEST(RequestUrl, SendsCodePageBytesAndEscapesOnlyWhatARequestLineCannotCarry) {
    // Non-ASCII characters go out as raw code-page bytes. Space, CR and LF are escaped, so a value
    // cannot break the request line or add a header. '%', '|' and the brackets pass unchanged.
    const QList<std::pair<QString, QByteArray>> cases = {
        {QStringLiteral("http://h/p?b=张三"), QByteArray("http://h/p?b=\xD5\xC5\xC8\xFD")},
        {QStringLiteral("http://h/p?m=a b"), QByteArray("http://h/p?m=a%20b")},
        {QStringLiteral("http://h/p?m=a\r\nX: y"), QByteArray("http://h/p?m=a%0D%0AX:%20y")},
        {QStringLiteral("http://h/p?m=%26|[]"), QByteArray("http://h/p?m=%26|[]")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(requestUrlBytes(c.first), c.second) << c.first.toStdString();
}

} // namespace
