/*
 * Implements the Desktop interface over an in-memory WindowTree. Queries read window state from
 * the tree. Input and window-management calls append an Action to a log, most of them through
 * record, which also passes it to the test's reaction callback. They change the tree only where a
 * real control would visibly change. Clipboard calls depend on an open flag: openClipboard sets
 * it, closeClipboard clears it, and emptyClipboard and setClipboardData have no effect without it.
 */
#include "testing/ModelDesktop.h"

namespace sabeli {

// When html is empty, the markup is rebuilt from the entries parsed out of text. Either way the
// status is Ok, and any earlier document for that window is replaced.
void ModelDesktop::setHistory(WindowId server, const QString &text, const QString &html) {
    const QString markup = html.isEmpty() ? chatlayout::historyHtml(chatlayout::entriesFromText(text)) : html;
    m_documents[server] = HistoryDocument{DocumentStatus::Ok, text, markup};
}

void ModelDesktop::setHistory(WindowId server, const QList<chatlayout::HistoryEntry> &entries) {
    m_documents[server] =
        HistoryDocument{DocumentStatus::Ok, chatlayout::historyText(entries), chatlayout::historyHtml(entries)};
}

QList<ModelDesktop::Action> ModelDesktop::actionsOf(Action::Kind kind) const {
    QList<Action> out;
    for (const Action &a : m_actions)
        if (a.kind == kind)
            out.append(a);
    return out;
}

QList<WindowId> ModelDesktop::topLevelWindows(const QString &className) {
    return m_tree.topLevelWindows(className);
}

WindowId ModelDesktop::nextTopLevel(const QString &className, WindowId after) {
    return m_tree.nextTopLevel(className, after);
}

WindowId ModelDesktop::findTopLevelByText(const QString &text) {
    return m_tree.findTopLevelByText(text);
}

WindowId ModelDesktop::firstChild(WindowId parent, const QString &className) {
    return m_tree.firstChild(parent, className);
}

WindowId ModelDesktop::nextSibling(WindowId window, const QString &className) {
    return m_tree.nextSibling(window, className);
}

WindowId ModelDesktop::childByText(WindowId parent, const QString &text) {
    return m_tree.childByText(parent, text);
}

// A pending hideTextOnce is consumed by this one read, even for a window that no longer exists.
// Otherwise the text is cut to bufferChars - 1 characters: 5 on "hello world" gives "hell", and 0
// or less gives empty.
QString ModelDesktop::windowText(WindowId window, int bufferChars) {
    if (window == m_hiddenOnce) {
        m_hiddenOnce = kNoWindow;
        return QString();
    }
    const WindowInfo *w = m_tree.find(window);
    if (!w || bufferChars <= 0)
        return QString();
    return w->text.left(bufferChars - 1);
}

QString ModelDesktop::className(WindowId window) {
    const WindowInfo *w = m_tree.find(window);
    return w ? w->className : QString();
}

bool ModelDesktop::exists(WindowId window) { return m_tree.contains(window); }

bool ModelDesktop::isVisible(WindowId window) {
    const WindowInfo *w = m_tree.find(window);
    return w && w->visible;
}

bool ModelDesktop::isMinimized(WindowId window) {
    const WindowInfo *w = m_tree.find(window);
    return w && w->minimized;
}

bool ModelDesktop::isEnabled(WindowId window) {
    const WindowInfo *w = m_tree.find(window);
    return w && w->enabled;
}

WindowId ModelDesktop::parent(WindowId window) {
    const WindowInfo *w = m_tree.find(window);
    return w ? w->parent : kNoWindow;
}

QRect ModelDesktop::rect(WindowId window) {
    const WindowInfo *w = m_tree.find(window);
    return w ? w->rect : QRect();
}

WindowId ModelDesktop::foreground() {
    // As on a real display: a window that is gone or minimised is not active.
    const WindowInfo *w = m_tree.find(m_foreground);
    // m_foreground keeps a minimised window's id, so showNormal on it makes it report as active
    // again.
    return w && !w->minimized ? m_foreground : kNoWindow;
}

// Move and PlaceBehind bypass record, so the reaction callback never sees them. A move is logged
// for any window, but only a top-level window's rectangle changes.
void ModelDesktop::moveWindow(WindowId window, const QRect &rect) {
    Action a{Action::Move, window};
    a.rect = rect;
    m_actions.append(a);
    if (m_tree.topLevels().contains(window))
        m_tree.setRect(window, rect);
}

void ModelDesktop::placeBehind(WindowId window, WindowId front) {
    Action a{Action::PlaceBehind, window};
    a.other = front;
    m_actions.append(a);
    m_tree.placeBehind(window, front);
}

// Child windows and unknown ids give 0.
quint64 ModelDesktop::nativeHandle(WindowId window) {
    const WindowInfo *w = m_tree.find(window);
    return w && w->parent == kNoWindow ? w->native : 0;
}

void ModelDesktop::click(WindowId window, Delivery how) {
    record(Action::Click, window, how);
}

// The key is logged first, so a reaction sees the text before backspace removes a character.
void ModelDesktop::key(WindowId window, int virtualKey, Delivery how) {
    record(Action::Key, window, how, virtualKey);
    // An input box loses its last character, as an edit control does.
    if (virtualKey == kKeyBackspace)
        if (WindowInfo *w = m_tree.find(window); w && w->className == chatclient::kRichEditClass)
            w->text.chop(1);
}

void ModelDesktop::close(WindowId window, Delivery how) {
    record(Action::Close, window, how);
}

// The log keeps the clipboard bytes as they are at this paste, even for a missing window. The
// window's text is left unchanged.
bool ModelDesktop::paste(WindowId window) {
    record(Action::Paste, window, Delivery::Sent, 0, QString(), m_clipBytes);
    return m_tree.contains(window);
}

// Oversized text is rejected before logging: with a limit of 10, an 11-character text returns
// false and leaves no action. Accepted text is appended to the window's text, after the reaction
// has run.
bool ModelDesktop::replaceSelection(WindowId window, const QString &text) {
    if (text.size() > m_maxMessageChars)
        return false;
    record(Action::ReplaceSelection, window, Delivery::Sent, 0, text);
    WindowInfo *w = m_tree.find(window);
    if (w)
        w->text += text;
    return w != nullptr;
}

void ModelDesktop::enable(WindowId window, bool enabled) {
    record(Action::Enable, window, Delivery::Sent, enabled ? 1 : 0);
    m_tree.setEnabled(window, enabled);
}

// Logged even for an unknown id, but only an existing window becomes the foreground and is raised.
void ModelDesktop::setForeground(WindowId window) {
    record(Action::SetForeground, window);
    if (m_tree.contains(window)) {
        m_foreground = window;
        m_tree.raise(window);
    }
}

void ModelDesktop::showNormal(WindowId window) {
    record(Action::ShowNormal, window);
    m_tree.setMinimized(window, false);
}

// The owner is ignored. An open fails while another is still open, so each open needs a
// closeClipboard before the next.
bool ModelDesktop::openClipboard(WindowId) {
    if (m_clipboardBusy || m_clipboardOpen)
        return false;
    m_clipboardOpen = true;
    return true;
}

void ModelDesktop::emptyClipboard() {
    if (!m_clipboardOpen)
        return;
    m_clipFormat.clear();
    m_clipBytes.clear();
}

// The byte count is checked against the character limit. On failure, the earlier format and bytes
// stay.
bool ModelDesktop::setClipboardData(const QString &format, const QByteArray &bytes) {
    if (!m_clipboardOpen || bytes.size() > m_maxMessageChars)
        return false;
    m_clipFormat = format;
    m_clipBytes = bytes;
    return true;
}

void ModelDesktop::closeClipboard() { m_clipboardOpen = false; }

// Every call is counted, failures included. A window without a stored document, or one gone from
// the tree, gets FailureCode.
HistoryDocument ModelDesktop::document(WindowId browserServer, DocumentRoute route) {
    ++m_documentRequests;
    auto it = m_documents.constFind(browserServer);
    if (it == m_documents.constEnd() || !m_tree.contains(browserServer))
        return HistoryDocument{DocumentStatus::FailureCode, {}, {}};
    HistoryDocument doc = *it;
    // The accessibility route is only tried when the caller asks for it.
    if (route == DocumentRoute::Direct && doc.status == DocumentStatus::NoAccessibilityLibrary)
        doc.status = DocumentStatus::NoDocument;
    return doc;
}

// Success needs scripts enabled and a stored document, not a window still in the tree.
bool ModelDesktop::runScript(WindowId browserServer, const QString &script, const QString &language) {
    record(Action::RunScript, browserServer, Delivery::Sent, 0, script + QLatin1Char('|') + language);
    return m_scriptsRun && m_documents.contains(browserServer);
}

// Only logged; nothing waits.
void ModelDesktop::pause(int milliseconds) {
    record(Action::Pause, kNoWindow, Delivery::Sent, milliseconds);
}

} // namespace sabeli
