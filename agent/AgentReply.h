#pragma once
// A reply of the agent server as the robot reads it: the text, or why there
// is none that may be shown. Only the body of a successful reply is text;
// an error page, a body too large to be an answer, or bytes that are no
// text in the declared character set never reach a buyer or the seller's
// input box as such.
#include <QByteArray>
#include <QString>

namespace sabeli {

// Why an agent's reply may not be used as it stands. A buyer then gets what
// a question without an answer gets, the seller is told, and the event list
// says why.
enum class AgentReplyFault {
    None,
    NoReply,     // nothing: the server is down, hanging, or sent an empty body
    Error,       // "[ERR]": the shop's authorisation has to be renewed
    TooLong,     // far more than an answer about a parcel
    Unreadable,  // bytes that are no text in their character set, or a web page
    Status,      // an HTTP status other than success: an error page, not an answer
    Unsendable,  // the buyer's name cannot be written in the agent's code page
};

struct AgentReply {
    AgentReply() = default;
    // The body of a reply that arrived whole with a successful status.
    AgentReply(QString body) : text(std::move(body)) {}  // NOLINT: implicit on purpose
    static AgentReply failed(AgentReplyFault fault, long status = 0) {
        AgentReply r;
        r.fault = fault;
        r.status = status;
        return r;
    }

    QString text;
    AgentReplyFault fault = AgentReplyFault::None;
    long status = 0;  // the HTTP status, for a Status fault
};

// An answer about a parcel is a few sentences.
inline constexpr qsizetype kMaxAgentAnswerChars = 2000;

// The event text for a fault ("代理服务器..."); empty for None.
QString agentReplyFaultText(AgentReplyFault fault, long status = 0);
inline QString agentReplyFaultText(const AgentReply &reply) {
    return agentReplyFaultText(reply.fault, reply.status);
}

// The character set a Content-Type header names ("text/plain; charset=UTF-8"
// gives "UTF-8"); empty when it names none.
QByteArray charsetOf(const QByteArray &contentType);

// The body decoded as its header says, code page 936 when it says nothing.
// A body that is not text in that set, or a set unknown here, is Unreadable.
AgentReply decodeAgentBody(const QByteArray &body, const QByteArray &contentType);

// How a reply's control characters are read: the seller's windows drop
// them (the seller sees the rest before anything is sent); for a buyer a
// reply holding them is garbled, not an answer.
enum class ControlChars { Drop, Refuse };

// What a reader of the reply gets: blanks trimmed from both ends, control
// characters other than line breaks and tabs dropped or refused, and any
// fault of the text itself (empty, "[ERR]", too long, a web page) named. A
// fault the fetch already found stands, with no text.
AgentReply cleanAgentReply(AgentReply reply, ControlChars controls = ControlChars::Drop);

} // namespace sabeli
