#pragma once
// The stand-in chat client's state: its windows, the conversations behind
// them, the clipboard, and what it does with the robot's messages and the
// commands of whoever plays the buyers.
#include "platform/WindowTree.h"
#include "testing/ChatClientLayout.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QStringList>

#include <optional>

namespace chatsim {

using sabeli::WindowId;
using sabeli::chatlayout::HistoryEntry;

// Older lines fall out of a history, as in a client that pages them.
inline constexpr int kMaxHistoryEntries = 200;
inline constexpr int kMaxMessageChars = 4000;
inline constexpr int kDefaultHangSeconds = 30;

struct Conversation {
    QString buyer;
    QString account;
    QList<HistoryEntry> history;
};

struct ChatWindow {
    sabeli::chatlayout::ConversationWindows ids;
    QString buyer;
    QString account;
    qint64 hungUntil = 0;  // ms since epoch
    int reads = 0;         // the robot's requests for the history page, answered or not
};

struct Workbench {
    QString account;
    QString shop;
    sabeli::chatlayout::WorkbenchWindows ids;
    QStringList queue;  // buyers, the current one first
    qint64 hungUntil = 0;
    int reads = 0;  // of the history page, as for a conversation window
    QStringList scripts;  // run in the buyer-information page
};

class SimModel : public QObject {
    Q_OBJECT
public:
    sabeli::WindowTree &tree() { return m_tree; }
    quint64 treeVersion() const { return m_treeVersion; }
    // The active top-level window, unless it is minimised; none while
    // another program's window is active.
    WindowId foreground() const;

    // With a display the windows are real: activation, moves and minimising
    // are asked of the display (the signals below), and the view reports
    // back what the display did (the set* calls). Without one the model
    // decides by itself.
    void attachDisplay() { m_display = true; }
    bool hasDisplay() const { return m_display; }
    // What the display reports.
    void setActive(WindowId top);
    void setGeometry(WindowId top, const QRect &rect);
    void setMinimized(WindowId top, bool minimized);
    void setNative(WindowId top, quint64 native);

    // A command of the chatsim command line (its arguments after the
    // program name); the text to print, or an error.
    struct CommandResult {
        bool ok = true;
        QString out;
    };
    CommandResult runCommand(const QStringList &args);

    // A message from the robot. No value: nothing is answered (a hung
    // window). `peer` identifies the connection, for the clipboard.
    std::optional<QJsonObject> handle(const QJsonObject &op, int peer);
    void peerGone(int peer);

    // For the window view.
    const QList<ChatWindow> &chatWindows() const { return m_windows; }
    const QList<Workbench> &workbenches() const { return m_workbenches; }
    const QList<HistoryEntry> &history(const QString &buyer, const QString &account) const;
    // The seller types or sends by hand (the view).
    void setInput(WindowId input, const QString &text);
    void sendFrom(WindowId input);
    void buyerSays(const QString &buyer, const QString &account, const QString &text);
    void closeTopLevel(WindowId top);
    void endWorkbenchConversation(Workbench &w);

signals:
    void changed();
    // Asked of the display.
    void activateRequested(WindowId top);
    void geometryRequested(WindowId top, const QRect &rect);
    void minimizeRequested(WindowId top, bool minimized);
    void placeBehindRequested(WindowId top, WindowId front);

private:
    ChatWindow *chatWindow(const QString &buyer, const QString &account);
    ChatWindow *chatWindowOf(WindowId anyChild);
    Workbench *workbench(const QString &account);
    Workbench *workbenchOf(WindowId anyChild);
    ChatWindow &openWindow(const QString &buyer, const QString &account);
    // Where a line of (buyer, account) goes: its window's conversation, or
    // the workbench conversation, else a newly opened window.
    QList<HistoryEntry> &conversationFor(const QString &buyer, const QString &account, bool open);
    void append(const QString &buyer, const QString &account, HistoryEntry entry, bool open = true);
    QString pastedText(WindowId input) const;
    // Brings a top-level window to the front and makes it the active one.
    void activate(WindowId top);
    void requestGeometry(WindowId top, const QRect &rect);
    void requestMinimized(WindowId top, bool minimized);
    // The top-level window a command names: BUYER ACCOUNT, or --workbench
    // ACCOUNT, in args from `at` on.
    WindowId commandTarget(const QStringList &args, int at) const;
    // The document a browser window shows; nothing while the window hangs.
    std::optional<QJsonObject> documentOf(WindowId server);
    void treeChanged();

    sabeli::WindowTree m_tree;
    quint64 m_treeVersion = 1;
    QHash<QString, QList<HistoryEntry>> m_histories;  // key: buyer + "\n" + account
    // What a buyer writes as soon as the seller's next message arrives; same key.
    QHash<QString, QStringList> m_meanwhile;
    QList<ChatWindow> m_windows;
    QList<Workbench> m_workbenches;
    WindowId m_prompt = sabeli::kNoWindow;
    int m_clipboardOwner = 0;  // peer holding the clipboard open
    QString m_clipFormat;
    QByteArray m_clipBytes;
    int m_geometryCounter = 0;
    WindowId m_active = sabeli::kNoWindow;
    bool m_display = false;
};

// The text a pasted rich-text document shows: its paragraphs on lines of
// their own, without empty lines at the end.
QString rtfToPlain(const QString &rtf);

} // namespace chatsim
