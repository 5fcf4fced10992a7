#pragma once
// Which of the chat client's windows hold a conversation the robot serves:
// single conversation windows ("BUYER - ACCOUNT") and the customer-service
// workbench, with the panes inside them that the readers and the writers
// use, and whether a window still shows the conversation a message was read
// from.
#include "chat/BuyerMessage.h"
#include "platform/Desktop.h"
#include "settings/SabeliApp.h"

#include <QList>
#include <QString>

#include <optional>

namespace sabeli {

class ChatWindowFinder {
public:
    ChatWindowFinder(Desktop &desktop, const ServedAccountList &accounts);

    // --- titles --------------------------------------------------------
    // Buyer before the first " - ", account after it; nothing without " - ".
    struct ConversationTitle {
        QString buyer;
        QString account;
    };
    static std::optional<ConversationTitle> splitConversationTitle(const QString &title);
    // The text between the first "(" and the first ")" when the title holds
    // ")"; otherwise what stands before " -" in "ACCOUNT -客服工作台" (the
    // two characters before "客服工作台" are dropped, whatever they are).
    static QString workbenchAccount(const QString &title);

    // --- panes ---------------------------------------------------------
    // The windows of a conversation or workbench that the readers and
    // writers use; fields are none where the chain breaks.
    struct ChatPanes {
        WindowId splitter = kNoWindow;
        WindowId historyPane = kNoWindow;
        WindowId inputPane = kNoWindow;
        WindowId browser = kNoWindow;  // the "Internet Explorer_Server"
    };
    ChatPanes findPanes(WindowId container);
    // The third pane of a workbench (none when the chain breaks).
    WindowId workbenchChatPane(WindowId workbench);
    // The workbench's buyer-information browser server window.
    WindowId workbenchInfoBrowser(WindowId workbench);
    // The input box of an input pane: none when the pane holds an HtmlEditor.
    WindowId inputBox(WindowId inputPane);
    // The button of a workbench's chat pane that ends its conversation:
    // "结束对话", else "关闭"; none when neither is there.
    WindowId endButton(WindowId chatPane);

    // --- windows -------------------------------------------------------
    // A conversation window or a workbench as the readers look at it.
    struct ChatWindow {
        WindowId window = kNoWindow;
        QString title;
        bool titled = false;  // the title has its kind's form
        QString account;      // from the title
        QString buyer;        // a conversation window's, from its title
        // A served account's window with its history, input and browser
        // panes (and, in a conversation window, a buyer who is not one of
        // the shop's own accounts): one to read.
        bool served = false;
        WindowId chatPane = kNoWindow;  // the workbench's pane that holds the panes
        ChatPanes panes;
    };
    // The top-level windows of each kind in the system's order; a window
    // handle stands for itself alone.
    QList<WindowId> conversationWindows(WindowId only = kNoWindow);
    QList<WindowId> workbenchWindows(WindowId only = kNoWindow);
    ChatWindow conversation(WindowId window);
    ChatWindow workbench(WindowId window);

    // True while the window `m` was read from still exists and its title
    // names that conversation: the same buyer and account (the workbench:
    // the same account, and its panes are there). Which buyer a workbench
    // shows is for its page to tell (currentWorkbenchBuyer).
    bool stillTitled(const BuyerMessage &m);
    // The buyer a workbench's history shows now; empty when it cannot be read.
    QString currentWorkbenchBuyer(WindowId workbench, const QString &account);

private:
    WindowId browserBelow(WindowId simpleBrowser);

    Desktop &m_desktop;
    const ServedAccountList &m_accounts;
};

} // namespace sabeli
