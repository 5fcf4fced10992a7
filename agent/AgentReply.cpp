/*
 * Turns the agent's reply bodies into AgentReply values and gives each fault its event text.
 * decodeAgentBody takes the character set from the Content-Type header and decodes the body with
 * it. cleanAgentReply then deals with control characters, trims the text and asks agentReplyFault
 * what is wrong with it. Every fault except Error clears the text.
 */
#include "agent/AgentReply.h"

#include "agent/AgentClient.h"
#include "base/CodePage.h"

#include <QList>

namespace sabeli {

QString agentReplyFaultText(AgentReplyFault fault, long status) {
    switch (fault) {
    case AgentReplyFault::None: return QString();
    case AgentReplyFault::NoReply: return QStringLiteral("代理服务器没有回答");
    case AgentReplyFault::Error: return QStringLiteral("代理服务器回答[ERR]，请重新授权");
    case AgentReplyFault::TooLong: return QStringLiteral("代理服务器的回答太长");
    case AgentReplyFault::Unreadable: return QStringLiteral("代理服务器的回答无法读出");
    case AgentReplyFault::Status:
        return QStringLiteral("代理服务器回答错误（状态 %1）").arg(status);
    case AgentReplyFault::Unsendable:
        return QStringLiteral("买家名含有代理服务器无法表示的字符，没有查询");
    }
    // Reached only for a value outside the listed enumerators.
    return QString();
}

QByteArray charsetOf(const QByteArray &contentType) {
    // The first part whose key is "charset", in any case, wins. Example: "text/html;
    // Charset=\"GBK\"" gives "GBK". The media type part has no "=" and is skipped.
    for (const QByteArray &part : contentType.split(';')) {
        const QByteArray p = part.trimmed();
        const qsizetype eq = p.indexOf('=');
        if (eq < 0 || p.left(eq).trimmed().toLower() != "charset")
            continue;
        QByteArray value = p.mid(eq + 1).trimmed();
        // The size test keeps a lone quote from being stripped with a negative count.
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return QByteArray();
}

AgentReply decodeAgentBody(const QByteArray &body, const QByteArray &contentType) {
    const QByteArray charset = charsetOf(contentType);
    QString text;
    const bool clean = charset.isEmpty() ? fromAnsiStrict(body, text) : decodeCharset(body, charset, text);
    if (!clean)
        return AgentReply::failed(AgentReplyFault::Unreadable);
    return AgentReply(text);
}

namespace {

// Nothing of a reply that is no answer is passed on; "[ERR]" keeps its text,
// which the note and postage boxes show as the server's own words.
AgentReply keepTextOfAnswers(AgentReply reply) {
    if (reply.fault != AgentReplyFault::None && reply.fault != AgentReplyFault::Error)
        reply.text.clear();
    return reply;
}

} // namespace

AgentReply cleanAgentReply(AgentReply reply, ControlChars controls) {
    // A fault the fetch already found is kept without looking at the text.
    if (reply.fault != AgentReplyFault::None) {
        reply.text.clear();
        return reply;
    }
    if (controls == ControlChars::Refuse) {
        // Control characters are left in, so agentReplyFault finds any of them and calls the reply
        // Unreadable.
        reply.text = reply.text.trimmed();
        reply.fault = agentReplyFault(reply.text);
        return keepTextOfAnswers(reply);
    }
    QString kept;
    kept.reserve(reply.text.size());
    for (const QChar c : reply.text) {
        const char16_t u = c.unicode();
        // Controls are dropped before trimming. Example: "ok\x01\r\n" becomes "ok\r\n" and then
        // "ok".
        const bool control = (u < 0x20 && u != '\r' && u != '\n' && u != '\t') || (u >= 0x7f && u <= 0x9f);
        if (!control)
            kept.append(c);
    }
    reply.text = kept.trimmed();
    reply.fault = agentReplyFault(reply.text);
    return keepTextOfAnswers(reply);
}

} // namespace sabeli
