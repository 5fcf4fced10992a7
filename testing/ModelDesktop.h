#pragma once
// An in-process desktop for tests: a window tree built by hand, a document
// per browser window, a clipboard, and a record of every message the robot
// sends or posts. Edit controls take pasted and replaced text; nothing else
// reacts on its own.
#include "platform/Desktop.h"
#include "platform/WindowTree.h"
#include "testing/ChatClientLayout.h"

#include <QHash>
#include <QList>

#include <functional>
#include <limits>

namespace sabeli {

class ModelDesktop : public Desktop {
public:
    struct Action {
        enum Kind { Click, Key, Close, Paste, ReplaceSelection, Enable, SetForeground, ShowNormal,
                    RunScript, Pause, Move, PlaceBehind } kind;
        WindowId window = kNoWindow;
        Delivery how = Delivery::Sent;
        int value = 0;    // key code, enabled flag, pause length
        WindowId other = kNoWindow;  // the window placed in front (PlaceBehind)
        QRect rect;       // the new rectangle (Move)
        QString text;     // replaced text, script
        QByteArray bytes; // clipboard contents at a paste
    };

    WindowTree &tree() { return m_tree; }

    void setDocument(WindowId server, const HistoryDocument &doc) { m_documents[server] = doc; }
    // A page with this body text and markup. Without markup, the markup is
    // that of the page the text shows (chatlayout::entriesFromText).
    void setHistory(WindowId server, const QString &text, const QString &html = QString());
    // The page of these entries, text and markup, as chatsim shows it.
    void setHistory(WindowId server, const QList<chatlayout::HistoryEntry> &entries);
    void setClipboardBusy(bool busy) { m_clipboardBusy = busy; }
    // The window the test makes active; none for another program's window.
    void setForegroundWindow(WindowId window) { m_foreground = window; }
    // As if the window were shown on a display under that id.
    void setNativeHandle(WindowId window, quint64 handle) { m_tree.setNative(window, handle); }
    void setScriptsRun(bool run) { m_scriptsRun = run; }
    // Texts and clipboard data larger than this do not get through, as a
    // message too large for the window system's channel.
    void setMaxMessageSize(qsizetype size) { m_maxMessageChars = size; }
    // The next read of the window's text gives the empty string, as a read
    // of a chat client that is behind would.
    void hideTextOnce(WindowId window) { m_hiddenOnce = window; }

    // Called with each action as it is recorded, for a test that makes the
    // chat client answer it (a sent reply shown in the history, a buyer who
    // writes meanwhile).
    void setReaction(std::function<void(const Action &)> react) { m_react = std::move(react); }

    const QList<Action> &actions() const { return m_actions; }
    QList<Action> actionsOf(Action::Kind kind) const;
    void clearActions() { m_actions.clear(); }
    QString clipboardFormat() const { return m_clipFormat; }
    QByteArray clipboardBytes() const { return m_clipBytes; }
    int documentRequests() const { return m_documentRequests; }

    QList<WindowId> topLevelWindows(const QString &className) override;
    WindowId nextTopLevel(const QString &className, WindowId after) override;
    WindowId findTopLevelByText(const QString &text) override;
    WindowId firstChild(WindowId parent, const QString &className) override;
    WindowId nextSibling(WindowId window, const QString &className) override;
    WindowId childByText(WindowId parent, const QString &text) override;
    QString windowText(WindowId window, int bufferChars) override;
    QString className(WindowId window) override;
    bool exists(WindowId window) override;
    bool isVisible(WindowId window) override;
    bool isMinimized(WindowId window) override;
    bool isEnabled(WindowId window) override;
    WindowId parent(WindowId window) override;
    QRect rect(WindowId window) override;
    WindowId foreground() override;
    void moveWindow(WindowId window, const QRect &rect) override;
    void placeBehind(WindowId window, WindowId front) override;
    quint64 nativeHandle(WindowId window) override;

    void click(WindowId window, Delivery how) override;
    void key(WindowId window, int virtualKey, Delivery how) override;
    void close(WindowId window, Delivery how) override;
    bool paste(WindowId window) override;
    bool replaceSelection(WindowId window, const QString &text) override;
    void enable(WindowId window, bool enabled) override;
    void setForeground(WindowId window) override;
    void showNormal(WindowId window) override;

    bool openClipboard(WindowId owner) override;
    void emptyClipboard() override;
    bool setClipboardData(const QString &format, const QByteArray &bytes) override;
    void closeClipboard() override;

    HistoryDocument document(WindowId browserServer, DocumentRoute route) override;
    bool runScript(WindowId browserServer, const QString &script, const QString &language) override;
    void pause(int milliseconds) override;

private:
    void record(Action::Kind kind, WindowId window, Delivery how = Delivery::Sent, int value = 0,
                const QString &text = QString(), const QByteArray &bytes = QByteArray()) {
        m_actions.append(Action{kind, window, how, value, kNoWindow, QRect(), text, bytes});
        if (m_react)
            m_react(m_actions.last());
    }

    WindowTree m_tree;
    QHash<WindowId, HistoryDocument> m_documents;
    QList<Action> m_actions;
    WindowId m_foreground = kNoWindow;
    bool m_clipboardBusy = false;
    bool m_clipboardOpen = false;
    bool m_scriptsRun = true;
    QString m_clipFormat;
    QByteArray m_clipBytes;
    int m_documentRequests = 0;
    qsizetype m_maxMessageChars = std::numeric_limits<qsizetype>::max();
    WindowId m_hiddenOnce = kNoWindow;
    std::function<void(const Action &)> m_react;
};

} // namespace sabeli
