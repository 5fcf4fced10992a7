#pragma once
// The messages of a conversation's history page, read from the page's
// element structure rather than from its text lines.
//
// The chat client's history page holds every message in an element of its
// own: a message element (class "msg") with a head (the sender's name in a
// "SenderName" span, the time in a "time" span) and a content element
// (class "content": the message's lines separated by <BR>, or a picture),
// and the client's own notices (the screen-shake notice) in elements of
// class "notice". A buyer's words are text inside the content element, so
// nothing a buyer writes can make a head, a sender or another message.
#include <QList>
#include <QString>

namespace sabeli {

struct HistoryMessage {
    enum class Kind {
        Text,     // a message with lines of text
        Picture,  // a message with a picture and no text
        Notice,   // a line of the chat client's own, no sender
    };
    Kind kind = Kind::Text;
    QString author;  // the sender as the head names it; empty for a notice
    QString time;    // the head's time as shown, "(yyyy-MM-dd hh:mm:ss):"
    QString text;    // the lines, separated by CR LF; a notice's text
};

// The messages of a page's body markup, in page order. Markup that is not a
// message or a notice is passed over; a page without any gives none.
QList<HistoryMessage> readHistoryPage(const QString &bodyHtml);

// The text an HTML text node stands for: character references (&lt; &amp;
// &#NNN; &#xHH; and the usual names) decoded, anything unknown kept as it is.
QString decodeHtmlText(const QString &text);

} // namespace sabeli
