/*
 * Builds the agent server's request addresses and reads the text of its replies. The free
 * functions escape values for query strings, name the fault in a reply's text, and split
 * buyer-info and parcel replies at their separators. AgentClient holds an AgentSite, a fetch
 * function and an open function. Each URL builder joins the current base URL, a page path and the
 * escaped keys, so a base URL replaced by probe changes every address built after it. Requests
 * about a buyer go through fetchAbout, which checks the name before fetching; every fetch is
 * cleaned by cleanAgentReply.
 */
#include "agent/AgentClient.h"

#include "base/CodePage.h"

namespace sabeli {

namespace {
// The most of a text's code page 936 bytes that a trade-site address carries.
constexpr qsizetype kUrlTextBytes = 2047;
} // namespace

// Truncation happens on the bytes, so a double-byte character can be cut after its lead byte; that
// lead byte is then escaped alone, because no byte follows it.
QString percentEncodeAnsi(const QString &text) {
    const QByteArray bytes = toAnsi(text).left(kUrlTextBytes);
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(bytes.size() * 3);
    // High nibble, then low nibble: byte 0xB0 gives "%B0".
    auto escape = [&](unsigned char b) {
        out.append(QLatin1Char('%'));
        out.append(QLatin1Char(hex[b >> 4]));
        out.append(QLatin1Char(hex[b & 15]));
    };
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        // Bytes 01..7E, including control bytes 01..1F, are copied as they are. Byte 00 and bytes
        // from 7F up are escaped.
        if (b >= 0x01 && b <= 0x7E) {
            out.append(QLatin1Char(char(b)));
        } else {
            escape(b);
            // The byte after a lead byte is escaped even when it lies in 01..7E. Example: B0 41
            // gives "%B0%41", not "%B0A".
            if (b >= 0x7F && i + 1 < bytes.size())
                escape(static_cast<unsigned char>(bytes[++i]));
        }
    }
    return out;
}

QString agentQueryValue(const QString &value) {
    QString out = value;
    // Only these two characters change; a "%" in the value stays, so the server still reads any
    // escape already in it.
    out.replace(QLatin1Char('&'), QLatin1String("%26"));
    out.replace(QLatin1Char('#'), QLatin1String("%23"));
    return out;
}

QString agentBuyerValue(const QString &buyer) {
    QString out = buyer;
    // "%" is escaped before "+", so the "%2B" made next is not escaped again. Example: "a+b%"
    // becomes "a+b%25", then "a%2Bb%25".
    out.replace(QLatin1Char('%'), QLatin1String("%25"));
    out.replace(QLatin1Char('+'), QLatin1String("%2B"));
    return agentQueryValue(out);
}

bool agentCanName(const QString &buyer) { return roundTripsAnsi(buyer); }

// The order of the checks decides the fault. An empty reply is NoReply. A reply holding "[ERR]" is
// Error even when it is over the length limit. The length is checked before the character scan, so
// the scan never reads more than kMaxAgentAnswerChars characters.
AgentReplyFault agentReplyFault(const QString &trimmedReply) {
    if (trimmedReply.isEmpty())
        return AgentReplyFault::NoReply;
    if (isErrorReply(trimmedReply))
        return AgentReplyFault::Error;
    if (trimmedReply.size() > kMaxAgentAnswerChars)
        return AgentReplyFault::TooLong;
    for (qsizetype i = 0; i < trimmedReply.size(); ++i) {
        const char16_t u = trimmedReply.at(i).unicode();
        // U+FFFD stands for bytes the code page could not read.
        const bool control = (u < 0x20 && u != '\r' && u != '\n' && u != '\t') || (u >= 0x7f && u <= 0x9f);
        if (control || u == 0xFFFD)
            return AgentReplyFault::Unreadable;
        // An error page of the web server, not an answer.
        if (u == '<' && i + 1 < trimmedReply.size() &&
            (trimmedReply.at(i + 1).isLetter() || trimmedReply.at(i + 1) == QLatin1Char('/') ||
             trimmedReply.at(i + 1) == QLatin1Char('!')))
            return AgentReplyFault::Unreadable;
    }
    return AgentReplyFault::None;
}

// The reply is split at the first "|" only. Example: "A|x|y" gives rating "A" and note "x|y".
// Without a bar, filled stays false and both fields are empty.
BuyerInfo parseBuyerInfo(const QString &trimmedReply) {
    BuyerInfo info;
    const qsizetype bar = trimmedReply.indexOf(kBuyerInfoSeparator);
    if (bar < 0)
        return info;
    info.filled = true;
    info.rating = trimmedReply.left(bar);
    info.note = trimmedReply.mid(bar + kBuyerInfoSeparator.size());
    return info;
}

LogisticsReply parseLogistics(const QString &trimmedReply) {
    LogisticsReply r;
    r.answer = trimmedReply;
    if (isErrorReply(trimmedReply)) {
        r.error = true;
        return r;
    }
    const qsizetype at = trimmedReply.indexOf(kTrackingSeparator);
    if (at >= 0) {
        r.hasTracking = true;
        r.answer = trimmedReply.left(at);
        r.trackingUrl = trimmedReply.mid(at + kTrackingSeparator.size());
    }
    return r;
}

QString AgentClient::probeUrl() const { return m_site.baseUrl + QLatin1String("/run.txt"); }

QString AgentClient::bannerUrl() const {
    return m_site.baseUrl + QLatin1String("/banner.jsp?tbid=") + agentQueryValue(m_site.shop);
}

QString AgentClient::buyerQuery(const QString &path, const QString &buyer) const {
    return m_site.baseUrl + path + QLatin1String("?tbid=") + agentQueryValue(m_site.shop) +
           QLatin1String("&buyer=") + agentBuyerValue(buyer);
}

QString AgentClient::userInfoUrl(const QString &buyer) const {
    return buyerQuery(QStringLiteral("/userinfo.jsp"), buyer);
}

QString AgentClient::decodeUrl(const QString &nick) const {
    return m_site.baseUrl + QLatin1String("/decode.jsp?nick=") + agentQueryValue(nick);
}

QString AgentClient::wuliuUrl(const QString &buyer) const {
    return buyerQuery(QStringLiteral("/wuliu.jsp"), buyer);
}

QString AgentClient::addressUrl(const QString &buyer) const {
    return buyerQuery(QStringLiteral("/address.jsp"), buyer);
}

QString AgentClient::shipInfoUrl(const QString &buyer) const {
    return buyerQuery(QStringLiteral("/shipinfo.jsp"), buyer);
}

QString AgentClient::memoUrl(const QString &buyer, int flag, const QString &memo) const {
    return buyerQuery(QStringLiteral("/memo.jsp"), buyer) + QLatin1String("&flag=") +
           QString::number(flag) + QLatin1String("&memo=") + agentQueryValue(memo);
}

QString AgentClient::postageUrl(const QString &buyer, const QString &fee) const {
    return buyerQuery(QStringLiteral("/postage.jsp"), buyer) + QLatin1String("&fee=") +
           agentQueryValue(fee);
}

QString AgentClient::authorisationUrl() const {
    return m_site.authBase + QLatin1String("/container?appkey=") + agentQueryValue(m_site.appKey);
}

// On the trade site the buyer's name is carried as escaped code page 936 bytes by
// percentEncodeAnsi. The seller ID only has "&" and "#" escaped.
QString AgentClient::soldItemsUrl(const QString &buyer) const {
    return m_site.tradeBase +
           QLatin1String("/trade/itemlist/list_sold_items.htm?event_submit_do_query=1&isArchive=false"
                         "&isArchiveDefault=0&user_type=1&pageNum=0&order=desc&order_type=orderList"
                         "&isQueryMore=false&select_shop_name=&isOwnOfficialShop=false&sellerNumID=") +
           agentQueryValue(m_site.sellerId) +
           QLatin1String("&auctionTitle=&bizOrderTimeBegin=&bizOrderHourBegin=00&bizOrderMinBegin=00"
                         "&bizOrderTimeEnd=&bizOrderHourEnd=00&bizOrderMinEnd=00&buyerNick=") +
           percentEncodeAnsi(buyer) +
           QLatin1String("&auctionStatus=ALL&commentStatus=ALL&bizOrderId=&logisticsService=ALL"
                         "&tradeDissension=ALL&shopName=All&action=itemlist%2FQueryAction");
}

// The raw reply is used here: it is not passed through cleanAgentReply. With no fetch function,
// the default reply has empty text, so the probe fails and the fallback is taken.
bool AgentClient::probe(const QString &fallback) {
    // Only a successful reply counts; the probe searches it untrimmed.
    const AgentReply reply = m_fetch ? m_fetch(probeUrl()) : AgentReply();
    if (reply.fault == AgentReplyFault::None && probeSaysRunning(reply.text))
        return true;
    // Every address built after this uses the fallback.
    m_site.baseUrl = fallback;
    return false;
}

// On an error reply, text is left as the caller passed it.
bool AgentClient::readPanelReply(const QString &trimmedReply, QString &text) const {
    if (isErrorReply(trimmedReply)) {
        openAuthorisationPage();
        return false;
    }
    text = trimmedReply;
    return true;
}

void AgentClient::openAuthorisationPage() const {
    // Without an open function, nothing is opened.
    if (m_open)
        m_open(authorisationUrl());
}

void AgentClient::openSoldItems(const QString &buyer) const {
    if (m_open)
        m_open(soldItemsUrl(buyer));
}

AgentReply AgentClient::fetchReply(const QString &url, ControlChars controls) const {
    // With no fetch function, the default reply has no fault and empty text. agentReplyFault then
    // names it NoReply.
    return cleanAgentReply(m_fetch ? m_fetch(url) : AgentReply(), controls);
}

AgentReply AgentClient::fetchAbout(const QString &buyer, const QString &url, ControlChars controls) const {
    // The caller has already built the URL, but no request is made for a name the code page cannot
    // hold.
    if (!agentCanName(buyer))
        return AgentReply::failed(AgentReplyFault::Unsendable);
    return fetchReply(url, controls);
}

} // namespace sabeli
