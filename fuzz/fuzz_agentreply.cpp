// Replies of the agent server as the robot reads them: the verdict on a
// reply, buyer information, logistics with a tracking address, the panel's
// replies, and the escapes of texts placed in the server's addresses.
#include "FuzzSupport.h"

#include "agent/AgentClient.h"
#include "base/CodePage.h"

using namespace sabeli;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Replies arrive in code page 936 and are read trimmed.
    const QString reply = fromAnsi(fuzzsupport::bytes(data, size)).trimmed();

    const AgentReplyFault fault = agentReplyFault(reply);
    FUZZ_CHECK((fault == AgentReplyFault::None) == agentReplyFaultText(fault).isEmpty());
    if (fault == AgentReplyFault::None)
        FUZZ_CHECK(!reply.isEmpty() && reply.size() <= kMaxAgentAnswerChars && !isErrorReply(reply));

    const BuyerInfo info = parseBuyerInfo(reply);
    FUZZ_CHECK(info.filled == reply.contains(kBuyerInfoSeparator));

    const LogisticsReply logistics = parseLogistics(reply);
    if (logistics.error)
        FUZZ_CHECK(isErrorReply(reply) && !logistics.hasTracking);
    else
        FUZZ_CHECK(logistics.hasTracking == reply.contains(kTrackingSeparator));

    bool opened = false;
    AgentClient client({QStringLiteral("http://agent.example"), QStringLiteral("shop"),
                        QStringLiteral("http://auth.example"), QStringLiteral("key"),
                        QStringLiteral("http://trade.example"), QStringLiteral("1")},
                       [](const QString &) { return QString(); }, [&](const QString &) { opened = true; });
    QString text;
    const bool write = client.readPanelReply(reply, text);
    FUZZ_CHECK(write != opened);

    // Nothing a buyer's name holds can add a key to a query or end it.
    const QString value = agentQueryValue(reply);
    FUZZ_CHECK(!value.contains(QLatin1Char('&')) && !value.contains(QLatin1Char('#')));
    const QString url = percentEncodeAnsi(reply);
    for (const QChar c : url)
        FUZZ_CHECK(c.unicode() >= 0x01 && c.unicode() <= 0x7E);
    const QString buyer = agentBuyerValue(reply);
    FUZZ_CHECK(client.userInfoUrl(reply).endsWith(QStringLiteral("&buyer=") + buyer));
    // The server, reading escapes, gets the very name back.
    FUZZ_CHECK(QString::fromUtf8(QByteArray::fromPercentEncoding(buyer.toUtf8())) == reply);
    FUZZ_CHECK(!buyer.contains(QLatin1Char('+')));

    // The raw body as the fetch decodes it, with and without a declared
    // set: whatever the reader gets is trimmed text without control codes,
    // and nothing but a clean reply carries text.
    for (const char *type : {"text/plain", "text/plain; charset=utf-8", "text/html; charset=\"GBK\""}) {
        const AgentReply read = cleanAgentReply(decodeAgentBody(fuzzsupport::bytes(data, size), type));
        if (read.fault != AgentReplyFault::None && read.fault != AgentReplyFault::Error)
            FUZZ_CHECK(read.text.isEmpty());
        FUZZ_CHECK(read.text == read.text.trimmed());
        for (const QChar c : read.text)
            FUZZ_CHECK(c.unicode() >= 0x20 || c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('\t'));
    }
    return 0;
}
