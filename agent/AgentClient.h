#pragma once
// The vendor's agent server: how each request is written and how its
// replies are read. Requests go out through a fetch function (fetchUrlText
// in the program, a recorder in tests); web pages are opened through an
// "open this address" function (the desktop's browser in the program).
#include "agent/AgentReply.h"

#include <QString>

#include <functional>

namespace sabeli {

// A fetch gives the reply's text, or why there is none; a plain text
// converts to a reply that arrived whole.
using FetchTextFn = std::function<AgentReply(const QString &url)>;
using OpenUrlFn = std::function<void(const QString &url)>;

// Escapes for a text placed in a URL of the trade site: the text in code page
// 936 (at most its first 2,047 bytes), bytes 01..7E unchanged, every other
// byte as %XX, and the byte after a lead byte as %XX whatever its value.
QString percentEncodeAnsi(const QString &text);

// A query value as the agent requests carry it: unchanged but for "&" and
// "#", which would add a key or end the query.
QString agentQueryValue(const QString &value);

// The buyer's name as a query value. The server reads escapes and, as a
// form, "+" as a blank; a name holding "%" or "+" is written with those
// escaped as well, so that the server reads the very name and not another.
QString agentBuyerValue(const QString &buyer);

// Whether the agent's code page holds the name exactly. A name it cannot
// hold is never sent: without the characters it cannot hold, or with others
// in their place, it would name another buyer.
bool agentCanName(const QString &buyer);

inline const QString kErrorMarker = QStringLiteral("[ERR]");
inline const QString kTrackingSeparator = QStringLiteral("[|]");
inline const QString kBuyerInfoSeparator = QStringLiteral("|");

inline bool isErrorReply(const QString &trimmedReply) { return trimmedReply.contains(kErrorMarker); }

// The probe's verdict on the untrimmed /run.txt reply.
inline bool probeSaysRunning(const QString &reply) { return reply.contains(QLatin1String("running")); }

// The fault of a reply's text itself (already cleaned and trimmed): empty,
// "[ERR]", too long, or a web page or bytes the code page could not read.
AgentReplyFault agentReplyFault(const QString &trimmedReply);

struct BuyerInfo {
    bool filled = false;  // the reply held a "|"
    QString rating;
    QString note;
};
// Rating before the first "|", note after it.
BuyerInfo parseBuyerInfo(const QString &trimmedReply);

struct LogisticsReply {
    bool error = false;        // "[ERR]": the authorisation page is to be opened
    QString answer;            // the text for the buyer
    bool hasTracking = false;  // a "[|]" was present
    QString trackingUrl;       // everything after the first "[|]" (may be empty)
};
// The monitoring loop's reading of a /wuliu.jsp reply (already trimmed).
LogisticsReply parseLogistics(const QString &trimmedReply);

// Where the authorisation page and the trade site live, and the shop's keys.
struct AgentSite {
    QString baseUrl;       // agent base URL, no trailing "/"
    QString shop;          // the shop account (tbid)
    QString authBase;      // open platform, e.g. "http://container.example.com"
    QString appKey;
    QString tradeBase;     // trade site, e.g. "http://trade.example.com"
    QString sellerId;
};

class AgentClient {
public:
    AgentClient(AgentSite site, FetchTextFn fetch, OpenUrlFn open)
        : m_site(std::move(site)), m_fetch(std::move(fetch)), m_open(std::move(open)) {}

    const AgentSite &site() const { return m_site; }
    // The function requests go through, for work that runs aside.
    const FetchTextFn &fetcher() const { return m_fetch; }
    void setBaseUrl(const QString &url) { m_site.baseUrl = url; }
    void setShop(const QString &shop) { m_site.shop = shop; }

    // The addresses, keys in the order the server expects.
    QString probeUrl() const;
    QString bannerUrl() const;
    QString userInfoUrl(const QString &buyer) const;
    QString decodeUrl(const QString &nick) const;
    QString wuliuUrl(const QString &buyer) const;
    QString addressUrl(const QString &buyer) const;
    QString shipInfoUrl(const QString &buyer) const;
    QString memoUrl(const QString &buyer, int flag, const QString &memo) const;
    QString postageUrl(const QString &buyer, const QString &fee) const;
    QString authorisationUrl() const;
    QString soldItemsUrl(const QString &buyer) const;

    // Start-up probe: keeps the base URL when /run.txt says "running",
    // otherwise switches to `fallback` for the rest of the run. Returns
    // true when the first base URL was kept.
    bool probe(const QString &fallback);

    // Replies, cleaned (see cleanAgentReply). A request about a buyer whose
    // name cannot be sent exactly is not made: its reply is Unsendable.
    AgentReply fetchUserInfo(const QString &buyer) const { return fetchAbout(buyer, userInfoUrl(buyer)); }
    AgentReply decodeNick(const QString &nick) const { return fetchReply(decodeUrl(nick)); }
    AgentReply fetchWuliu(const QString &buyer) const { return fetchAbout(buyer, wuliuUrl(buyer)); }
    // The parcel answer that goes to the buyer: control characters refused.
    AgentReply fetchWuliuForBuyer(const QString &buyer) const {
        return fetchAbout(buyer, wuliuUrl(buyer), ControlChars::Refuse);
    }
    AgentReply fetchAddress(const QString &buyer) const { return fetchAbout(buyer, addressUrl(buyer)); }
    AgentReply fetchShipInfo(const QString &buyer) const { return fetchAbout(buyer, shipInfoUrl(buyer)); }
    AgentReply saveMemo(const QString &buyer, int flag, const QString &memo) const {
        return fetchAbout(buyer, memoUrl(buyer, flag, memo));
    }
    AgentReply changePostage(const QString &buyer, const QString &fee) const {
        return fetchAbout(buyer, postageUrl(buyer, fee));
    }

    // The panel's reading of "查件", "地址" and "发货": on "[ERR]" the
    // authorisation page is opened and false returned (write nothing);
    // otherwise `text` is what goes into the input box.
    bool readPanelReply(const QString &trimmedReply, QString &text) const;

    void openAuthorisationPage() const;
    void openSoldItems(const QString &buyer) const;

private:
    AgentReply fetchReply(const QString &url, ControlChars controls = ControlChars::Drop) const;
    AgentReply fetchAbout(const QString &buyer, const QString &url,
                          ControlChars controls = ControlChars::Drop) const;
    QString buyerQuery(const QString &path, const QString &buyer) const;

    AgentSite m_site;
    FetchTextFn m_fetch;
    OpenUrlFn m_open;
};

} // namespace sabeli
