#pragma once
// The chat client's window layout and history format, shared by the
// stand-in chat client and by tests that build windows in the model.
//
// Conversation window (top-level "StandardFrame", title "BUYER - ACCOUNT"):
//   SplitterBar > StandardWindow (history pane) > SimpleBrowser >
//     Shell Embedding > Shell DocObject View > Internet Explorer_Server
//   SplitterBar > StandardWindow (input pane) > RichEditComponent
//   Button "发送", Button "关闭"
// Workbench (top-level "StandardWindow", title "ACCOUNT -客服工作台" or
// "SHOP(ACCOUNT)-客服工作台"): three StandardWindow panes; the third (chat
// pane) holds the splitter as above, the buttons "发送", "结束对话", "关闭"
// and the buyer-information browser under its third StandardWindow child.
// System prompt: top-level "#32770" titled "系统提示" > StandardWindow >
//   Button "确定".
#include "platform/WindowTree.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace sabeli::chatlayout {

inline const QString kFrameClass = QStringLiteral("StandardFrame");
inline const QString kWindowClass = QStringLiteral("StandardWindow");
inline const QString kSplitterClass = QStringLiteral("SplitterBar");
inline const QString kBrowserClass = QStringLiteral("SimpleBrowser");
inline const QString kEmbeddingClass = QStringLiteral("Shell Embedding");
inline const QString kDocViewClass = QStringLiteral("Shell DocObject View");
inline const QString kServerClass = QStringLiteral("Internet Explorer_Server");
inline const QString kRichEditClass = QStringLiteral("RichEditComponent");
inline const QString kHtmlEditorClass = QStringLiteral("HtmlEditor");
inline const QString kButtonClass = QStringLiteral("Button");
inline const QString kPromptClass = QStringLiteral("#32770");

inline const QString kSendText = QStringLiteral("发送");
inline const QString kEndText = QStringLiteral("结束对话");
inline const QString kCloseText = QStringLiteral("关闭");
inline const QString kOkText = QStringLiteral("确定");
inline const QString kPromptTitle = QStringLiteral("系统提示");
inline const QString kWorkbenchMark = QStringLiteral("客服工作台");
inline const QString kShakeNotice = QStringLiteral("对方向您发送了一个振屏");
inline const QString kSystemSender = QStringLiteral("系统消息");

struct ConversationWindows {
    WindowId frame = kNoWindow;
    WindowId splitter = kNoWindow;
    WindowId historyPane = kNoWindow;
    WindowId inputPane = kNoWindow;
    WindowId browser = kNoWindow;  // the "Internet Explorer_Server"
    WindowId input = kNoWindow;    // the "RichEditComponent"
    WindowId send = kNoWindow;
    WindowId closeButton = kNoWindow;
};

struct WorkbenchWindows {
    WindowId top = kNoWindow;
    WindowId chatPane = kNoWindow;
    WindowId browser = kNoWindow;
    WindowId input = kNoWindow;
    WindowId send = kNoWindow;
    WindowId end = kNoWindow;
    WindowId closeButton = kNoWindow;
    WindowId infoBrowser = kNoWindow;  // the buyer-information page's server window
};

struct PromptWindows {
    WindowId top = kNoWindow;
    WindowId pane = kNoWindow;
    WindowId ok = kNoWindow;
};

QString conversationTitle(const QString &buyer, const QString &account);
QString workbenchTitle(const QString &account, const QString &shop);

// Builds the splitter with history and input panes under `parent`; fills
// splitter, historyPane, inputPane, browser and input.
void addSplitter(WindowTree &tree, WindowId parent, ConversationWindows &out);
ConversationWindows addConversation(WindowTree &tree, const QString &buyer, const QString &account);
WorkbenchWindows addWorkbench(WindowTree &tree, const QString &account, const QString &shop);
PromptWindows addPrompt(WindowTree &tree);

// One line of a conversation's history.
struct HistoryEntry {
    enum Kind { Text, Picture, Shake } kind = Text;
    QString sender;  // buyer, seller account or "系统消息"; empty for a shake notice
    QDateTime time;
    QString text;
};

// The body text of a history page: a header line "NAME (yyyy-MM-dd
// hh:mm:ss):" per message followed by its text lines, a picture as a header
// with nothing after it, the shake notice as a line of its own; lines
// separated by CR LF.
QString historyText(const QList<HistoryEntry> &entries);
// The body markup of the same page; senders marked by a SenderName span.
QString historyHtml(const QList<HistoryEntry> &entries);
// The buyer-information page of the workbench for a buyer.
QString buyerInfoHtml(const QString &buyer);

QString htmlEscape(const QString &text);

} // namespace sabeli::chatlayout
