#include "chat/ReplyWriter.h"

#include "base/CodePage.h"
#include "chat/ChatClientNames.h"

namespace sabeli {

using namespace chatclient;

ReplyWriter::ReplyWriter(Desktop &desktop, ChatWindowFinder &finder) : m_desktop(desktop), m_finder(finder) {}

bool ReplyWriter::boxHolds(WindowId input, const QString &text) {
    const int limit = Desktop::kInputBuffer - 1;
    return m_desktop.windowText(input, Desktop::kInputBuffer).trimmed() == text.left(limit).trimmed();
}

void ReplyWriter::eraseInput(WindowId input, qsizetype characters) {
    for (qsizetype i = 0; i < characters; ++i)
        m_desktop.key(input, kKeyBackspace, Delivery::Posted);
    m_desktop.pause(100);
}

bool ReplyWriter::writeInput(WindowId input, const QString &current, const QString &text, bool plainByReplace,
                             bool emptyFirst) {
    eraseInput(input, emptyFirst ? current.size() : 0);
    const bool rich = text.contains(kRtfMark);
    if (plainByReplace && !rich) {
        if (!m_desktop.replaceSelection(input, text))
            return false;
        if (!emptyFirst || boxHolds(input, text))
            return true;
        // The box was emptied by what the robot last saw of it; a chat client
        // that was behind still held more, and sending now would send that
        // too. Once more, by what the box holds now: the answer to the write
        // means the mirror shows everything up to it.
        eraseInput(input, m_desktop.windowText(input, Desktop::kInputBuffer).size());
        return m_desktop.replaceSelection(input, text) && boxHolds(input, text);
    }
    // Rich text travels as the chat client reads it from the clipboard:
    // "Rich Text Format" in code page 936, with the stored "/!" turned back
    // into the backslash-apostrophe of its \'hh bytes.
    QString clip = text;
    if (rich)
        clip.replace(kStoredRtfEscape, kRtfByteEscape);
    if (!m_desktop.openClipboard(input))
        return false;
    m_desktop.emptyClipboard();
    QByteArray bytes = toAnsi(clip);
    bytes.append('\0');
    const bool put = m_desktop.setClipboardData(kRtfFormat, bytes);
    m_desktop.closeClipboard();
    return put && m_desktop.paste(input);
}

bool ReplyWriter::writeWindow(WindowId w, bool workbench, const QString &text, ReplyMode mode, bool emptyFirst) {
    // A conversation window holds its panes and buttons itself; the
    // workbench holds them in its chat pane.
    const WindowId chat = workbench ? m_finder.workbenchChatPane(w) : w;
    const ChatWindowFinder::ChatPanes p = chat ? m_finder.findPanes(chat) : ChatWindowFinder::ChatPanes{};
    const WindowId input = p.historyPane ? m_finder.inputBox(p.inputPane) : kNoWindow;
    if (!input)
        return false;
    bool delivered = false;
    const QString current = m_desktop.windowText(input, Desktop::kInputBuffer).trimmed();
    const WindowId sendButton = m_desktop.childByText(chat, kSendText);
    const bool write = mode.onlyIfEmpty ? current.isEmpty() : (mode.send || emptyFirst);
    // A text that did not get into the box is not sent: sending would
    // deliver whatever the box held instead. Plain text goes into a
    // conversation window's box as a replaced selection; the workbench's box
    // takes everything from the clipboard.
    if (write && writeInput(input, current, text, !workbench, emptyFirst)) {
        delivered = true;
        if (mode.send) {
            // The workbench sends on Return, as a conversation window
            // without a send button does.
            if (sendButton && !workbench)
                m_desktop.click(sendButton, Delivery::Sent);
            else
                m_desktop.key(input, kKeyReturn, Delivery::Posted);
        } else if (sendButton) {
            m_desktop.enable(sendButton, true);
        }
    }
    if (mode.close)
        endConversation(w, chat, workbench, sendButton);
    return delivered;
}

void ReplyWriter::endConversation(WindowId w, WindowId chat, bool workbench, WindowId sendButton) {
    if (!workbench) {
        m_desktop.close(w, sendButton ? Delivery::Sent : Delivery::Posted);
        return;
    }
    // The workbench stays: its conversation is ended with its own button,
    // which takes a shown, foreground window.
    m_desktop.setForeground(w);
    m_desktop.showNormal(w);
    m_desktop.pause(500);
    if (const WindowId button = m_finder.endButton(chat))
        m_desktop.click(button, Delivery::Posted);
}

bool ReplyWriter::names(WindowId w, bool workbench, const QString &name) {
    const QString title = m_desktop.windowText(w, Desktop::kTitleBuffer);
    if (workbench)
        return title.contains(kWorkbenchTitleMark) && m_desktop.firstChild(w, kWindowClass) &&
               ChatWindowFinder::workbenchAccount(title) == name;
    const auto split = ChatWindowFinder::splitConversationTitle(title);
    return split && split->buyer == name;
}

bool ReplyWriter::writeNamed(bool workbench, const QString &name, const QString &text, ReplyMode mode,
                             WindowId window) {
    const QString &windowClass = workbench ? kWindowClass : kFrameClass;
    bool delivered = false;
    WindowId w = window ? window : m_desktop.topLevelWindows(windowClass).value(0, kNoWindow);
    while (w) {
        // Taken first: closing this window must not end the walk. From a
        // given conversation window the walk goes on to the later ones.
        const WindowId next = workbench && window ? kNoWindow : m_desktop.nextTopLevel(windowClass, w);
        if (names(w, workbench, name) && writeWindow(w, workbench, text, mode, window != kNoWindow))
            delivered = true;
        w = next;
    }
    return delivered;
}

ReplyDelivery ReplyWriter::writeTo(const BuyerMessage &to, const QString &text, ReplyMode mode, bool emptyFirst) {
    if (!m_finder.stillTitled(to))
        return ReplyDelivery::Gone;
    // The workbench shows one buyer of its queue at a time: the reply waits
    // for no one else. A shake from a page without a sender names no buyer,
    // and goes to the one shown.
    if (to.workbench && to.buyer != marker::kNeutralBuyer &&
        m_finder.currentWorkbenchBuyer(to.window, to.account) != to.buyer)
        return ReplyDelivery::Gone;
    return writeWindow(to.window, to.workbench, text, mode, emptyFirst) ? ReplyDelivery::Delivered
                                                                        : ReplyDelivery::Refused;
}

} // namespace sabeli
