#pragma once
// How a reply writer treats the window it writes to. Filled with designated
// initialisers, so that a call says what it does:
//   writeConversationReply(buyer, text, {.send = true, .close = app.close});
namespace sabeli {

// What became of a reply addressed to one conversation.
enum class ReplyDelivery {
    Delivered,  // the text reached the input box (and was sent, when asked)
    Refused,    // the window is there but its input box did not take the text
    Gone,       // the conversation is no longer there: closed, or another buyer now
};

struct ReplyMode {
    // Sends the text ("发送", or Return where the window has no such button);
    // without it the text is only put into the input box, and only when a
    // window handle is given.
    bool send = false;
    // Closes the conversation window, or ends the workbench's conversation,
    // afterwards (also when nothing was written).
    bool close = false;
    // Writes only into an empty input box, sending or not.
    bool onlyIfEmpty = false;
};

} // namespace sabeli
