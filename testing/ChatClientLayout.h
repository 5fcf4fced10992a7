#pragma once
// Builders of the chat client's windows and history pages, for the stand-in
// chat client and for tests that build windows in the model. The layout and
// names are those of chat/ChatClientNames.h.
#include "chat/ChatClientNames.h"
#include "platform/WindowTree.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace sabeli::chatlayout {

// The names are reachable as chatlayout::kSendText and so on.
using namespace chatclient;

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
// The body markup of the same page: one element per message (class "msg":
// a head with the SenderName and time spans, and the content with its lines
// separated by <BR> or a picture), a notice element for a shake notice; the
// message texts escaped, so that none of them is markup.
QString historyHtml(const QList<HistoryEntry> &entries);
// The whole page as an HTML document around that body.
inline const QString kHistoryTitle = QStringLiteral("聊天记录");
QString historyDocument(const QList<HistoryEntry> &entries);
// The entries behind a history text as historyText writes it, for tests
// that write histories as text: every header line starts an entry (a
// picture until a line follows), the shake notice is an entry of its own,
// lines before the first header are dropped. The text is taken at its word:
// a message line that looks like a header starts a new entry here.
QList<HistoryEntry> entriesFromText(const QString &text);
// The buyer-information page of the workbench for a buyer.
QString buyerInfoHtml(const QString &buyer);

QString htmlEscape(const QString &text);

} // namespace sabeli::chatlayout
