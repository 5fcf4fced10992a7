#pragma once
// Writes replies into the chat client's input boxes: one walker and one
// writer for conversation windows and the workbench alike, which differ
// only where the chat client's windows differ (where the panes are, how
// plain text gets into the box, how the text is sent and the conversation
// ended).
#include "chat/BuyerMessage.h"
#include "chat/ChatWindowFinder.h"
#include "chat/ReplyMode.h"
#include "platform/Desktop.h"

#include <QString>

namespace sabeli {

class ReplyWriter {
public:
    ReplyWriter(Desktop &desktop, ChatWindowFinder &finder);

    // Every window of the kind that `name` names (the buyer of a
    // conversation window, the seller account of a workbench), in the
    // system's order. A window handle starts there and empties the input
    // box before writing; a given workbench is written alone. True when the
    // text reached at least one input box.
    bool writeNamed(bool workbench, const QString &name, const QString &text, ReplyMode mode,
                    WindowId window);
    // Exactly the conversation `to` was read from (see ChatWindowDriver::writeReplyTo).
    ReplyDelivery writeTo(const BuyerMessage &to, const QString &text, ReplyMode mode, bool emptyFirst);
    // One window: true when the text reached its input box (and was sent,
    // when asked); a text that could not be put into the box is not sent.
    bool writeWindow(WindowId window, bool workbench, const QString &text, ReplyMode mode, bool emptyFirst);

private:
    bool names(WindowId window, bool workbench, const QString &name);
    void endConversation(WindowId window, WindowId chatPane, bool workbench, WindowId sendButton);
    // Posts a backspace for each of `characters`, then gives the chat client
    // a moment to take them.
    void eraseInput(WindowId input, qsizetype characters);
    // True when the input box holds exactly `text` (blanks at the ends aside).
    bool boxHolds(WindowId input, const QString &text);
    // False when the text did not get into the box. `plainByReplace`: plain
    // text replaces the selection (a conversation window) instead of going
    // through the clipboard (the workbench).
    bool writeInput(WindowId input, const QString &current, const QString &text, bool plainByReplace,
                    bool emptyFirst);

    Desktop &m_desktop;
    ChatWindowFinder &m_finder;
};

} // namespace sabeli
