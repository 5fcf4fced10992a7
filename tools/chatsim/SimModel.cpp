/*
 * Holds the state of simulated chat windows: a window tree, the conversation windows and
 * workbenches that own parts of it, message histories keyed by buyer and account, and one
 * clipboard shared by all peers. Two kinds of caller change it: runCommand, for text commands from
 * a script, and handle, for JSON operations from the robot, which clicks, types, pastes, moves
 * windows and reads their documents. Every change to the tree goes through treeChanged. With a
 * display attached, activation, geometry, minimizing and stacking are also emitted as requests,
 * and setActive, setGeometry, setMinimized and setNative take in state reported back, emitting
 * nothing when it equals what the tree holds.
 */
#include "SimModel.h"

#include "base/CodePage.h"
#include "platform/Desktop.h"
#include "rtf/RtfCodec.h"

#include <QDateTime>

namespace chatsim {

namespace L = sabeli::chatlayout;
using sabeli::kNoWindow;

namespace {

// Buyer and account joined by a newline, which keeps "a"+"bc" apart from "ab"+"c" as long as
// neither name contains a newline; m_meanwhile is keyed the same way.
QString key(const QString &buyer, const QString &account) { return buyer + QLatin1Char('\n') + account; }

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

// Stamps the entry with the current local time and cuts its text to kMaxMessageChars.
HistoryEntry makeEntry(HistoryEntry::Kind kind, const QString &sender, const QString &text = QString()) {
    return HistoryEntry{kind, sender, QDateTime::currentDateTime(), text.left(kMaxMessageChars)};
}

// Returned by reference for a pair without history, so that history() never has to create an
// entry.
const QList<HistoryEntry> kNoHistory;

} // namespace

// ------------------------------------------------------------------ lookup

WindowId SimModel::foreground() const {
    // The active window counts as foreground only while it is still in the tree, top-level and not
    // minimized; otherwise there is none.
    const sabeli::WindowInfo *w = m_tree.find(m_active);
    return w && w->parent == kNoWindow && !w->minimized ? m_active : kNoWindow;
}

ChatWindow *SimModel::chatWindow(const QString &buyer, const QString &account) {
    for (ChatWindow &w : m_windows)
        if (w.buyer == buyer && w.account == account)
            return &w;
    return nullptr;
}

// Climbs from any child to its top-level window and finds the conversation whose frame is that
// window, so a click on a button or an input box reaches its conversation.
ChatWindow *SimModel::chatWindowOf(WindowId anyChild) {
    const WindowId top = m_tree.topLevelOf(anyChild);
    for (ChatWindow &w : m_windows)
        if (w.ids.frame == top)
            return &w;
    return nullptr;
}

Workbench *SimModel::workbench(const QString &account) {
    for (Workbench &w : m_workbenches)
        if (w.account == account)
            return &w;
    return nullptr;
}

Workbench *SimModel::workbenchOf(WindowId anyChild) {
    const WindowId top = m_tree.topLevelOf(anyChild);
    for (Workbench &w : m_workbenches)
        if (w.ids.top == top)
            return &w;
    return nullptr;
}

// Reads without creating: an unknown pair gives the shared empty list, while conversationFor is
// the path that creates a history.
const QList<HistoryEntry> &SimModel::history(const QString &buyer, const QString &account) const {
    auto it = m_histories.constFind(key(buyer, account));
    return it == m_histories.constEnd() ? kNoHistory : *it;
}

// Every tree change passes through here, so m_treeVersion rises once per change; history changes
// emit changed without raising it.
void SimModel::treeChanged() {
    ++m_treeVersion;
    emit changed();
}

// ------------------------------------------------ activation and placement

void SimModel::activate(WindowId top) {
    // Only top-level windows in the tree can be activated. The window is raised at once either
    // way, but only without a display does it become active here; with one, the model asks the
    // display and waits for setActive.
    if (!m_tree.topLevels().contains(top))
        return;
    m_tree.raise(top);
    if (!m_display)
        m_active = top;  // a display says itself which window became active
    treeChanged();
    if (m_display)
        emit activateRequested(top);
}

void SimModel::requestGeometry(WindowId top, const QRect &rect) {
    // Unknown or non-top-level windows and invalid rectangles, such as one of zero width, are
    // ignored; the tree takes a valid rectangle at once and a display is asked to follow.
    if (!m_tree.topLevels().contains(top) || !rect.isValid())
        return;
    m_tree.setRect(top, rect);
    treeChanged();
    if (m_display)
        emit geometryRequested(top, rect);
}

void SimModel::requestMinimized(WindowId top, bool minimized) {
    if (!m_tree.topLevels().contains(top))
        return;
    m_tree.setMinimized(top, minimized);
    treeChanged();
    if (m_display)
        emit minimizeRequested(top, minimized);
}

void SimModel::setActive(WindowId top) {
    // An id that is no top-level window counts as none, and a report equal to the current active
    // window emits nothing.
    if (top != kNoWindow && !m_tree.topLevels().contains(top))
        top = kNoWindow;
    if (top == m_active)
        return;
    m_active = top;
    if (top != kNoWindow)
        m_tree.raise(top);
    treeChanged();
}

void SimModel::setGeometry(WindowId top, const QRect &rect) {
    const sabeli::WindowInfo *w = m_tree.find(top);
    // These setters only record what is reported: they emit no request, and an unchanged value
    // costs no change signal.
    if (!w || w->rect == rect)
        return;
    m_tree.setRect(top, rect);
    treeChanged();
}

void SimModel::setMinimized(WindowId top, bool minimized) {
    const sabeli::WindowInfo *w = m_tree.find(top);
    if (!w || w->minimized == minimized)
        return;
    m_tree.setMinimized(top, minimized);
    treeChanged();
}

void SimModel::setNative(WindowId top, quint64 native) {
    const sabeli::WindowInfo *w = m_tree.find(top);
    if (!w || w->native == native)
        return;
    m_tree.setNative(top, native);
    treeChanged();
}

// Reads the window reference at position at: "--workbench ACCOUNT" names a workbench, otherwise
// BUYER ACCOUNT names a conversation window; no match gives kNoWindow. The const_cast only lets
// the non-const lookups be reused, and they change nothing.
WindowId SimModel::commandTarget(const QStringList &args, int at) const {
    auto *self = const_cast<SimModel *>(this);
    if (args.value(at) == QLatin1String("--workbench")) {
        const Workbench *w = self->workbench(args.value(at + 1));
        return w ? w->ids.top : kNoWindow;
    }
    const ChatWindow *c = self->chatWindow(args.value(at), args.value(at + 1));
    return c ? c->ids.frame : kNoWindow;
}

// ------------------------------------------------------------ windows

ChatWindow &SimModel::openWindow(const QString &buyer, const QString &account) {
    // A conversation that already has a window only gets it activated.
    if (ChatWindow *w = chatWindow(buyer, account)) {
        activate(w->ids.frame);
        return *w;
    }
    ChatWindow w;
    w.buyer = buyer;
    w.account = account;
    w.ids = L::addConversation(m_tree, buyer, account);
    // New windows cascade by 24 pixels and wrap after 20: n=0 places the window at (80,60), n=19
    // at (536,516), and the 21st window lands where the first did.
    const int n = m_geometryCounter++ % 20;
    m_tree.setRect(w.ids.frame, QRect(80 + 24 * n, 60 + 24 * n, 560, 480));
    m_windows.append(w);
    treeChanged();
    // A new window comes up active, as window managers show new windows.
    activate(w.ids.frame);
    // The reference points to the entry in m_windows, not to the local w that was appended.
    return m_windows.last();
}

// Returns the history list to append to, creating it when needed. A window opens only when open is
// true and the buyer is not waiting in the account's workbench queue, so a queued buyer's messages
// stay in the workbench; callers passing false, such as queue and a workbench send, never open
// one.
QList<HistoryEntry> &SimModel::conversationFor(const QString &buyer, const QString &account, bool open) {
    if (!chatWindow(buyer, account)) {
        Workbench *w = workbench(account);
        const bool inQueue = w && w->queue.contains(buyer);
        if (!inQueue && open)
            openWindow(buyer, account);
    }
    return m_histories[key(buyer, account)];
}

void SimModel::append(const QString &buyer, const QString &account, HistoryEntry e, bool open) {
    QList<HistoryEntry> &h = conversationFor(buyer, account, open);
    h.append(std::move(e));
    // Once the list passes kMaxHistoryEntries, the oldest entries drop first.
    while (h.size() > kMaxHistoryEntries)
        h.removeFirst();
    emit changed();
}

void SimModel::buyerSays(const QString &buyer, const QString &account, const QString &text) {
    append(buyer, account, makeEntry(HistoryEntry::Text, buyer, text));
}

// ------------------------------------------------------------ input boxes

void SimModel::setInput(WindowId input, const QString &text) {
    // Unknown ids are ignored, and the text is cut to the tree's limit whatever the caller passed.
    if (!m_tree.contains(input))
        return;
    m_tree.setText(input, text.left(sabeli::WindowTree::kMaxTextChars));
    treeChanged();
}

// Only a rich-edit box holding some non-blank text sends. In a conversation window the box is
// cleared, the text becomes the account's message, and any lines queued by "meanwhile" for that
// pair follow as the buyer's replies and are used up. In a workbench the message goes to the first
// queued buyer without opening a window; with an empty queue nothing happens and the box keeps its
// text.
void SimModel::sendFrom(WindowId input) {
    const sabeli::WindowInfo *box = m_tree.find(input);
    if (!box || box->className != L::kRichEditClass)
        return;
    // Taken by value because setInput empties this same box before the text is appended.
    const QString text = box->text;
    if (text.trimmed().isEmpty())
        return;
    if (ChatWindow *w = chatWindowOf(input)) {
        const QString buyer = w->buyer, account = w->account;
        setInput(input, QString());
        append(buyer, account, makeEntry(HistoryEntry::Text, account, text));
        for (const QString &said : m_meanwhile.take(buyer + QLatin1Char('\n') + account))
            append(buyer, account, makeEntry(HistoryEntry::Text, buyer, said));
    } else if (Workbench *w = workbenchOf(input)) {
        if (w->queue.isEmpty())
            return;
        const QString buyer = w->queue.first(), account = w->account;
        setInput(input, QString());
        append(buyer, account, makeEntry(HistoryEntry::Text, account, text), false);
    }
}

QString SimModel::pastedText(WindowId) const {
    // Only a clipboard entry named Rich Text Format pastes; data under any other format name gives
    // nothing.
    if (m_clipFormat != QLatin1String("Rich Text Format"))
        return QString();
    // Rich Text Format is bytes in the system's code page, up to the first
    // zero byte, in a conversation window as in the workbench.
    QByteArray bytes = m_clipBytes;
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    const QString text = sabeli::fromAnsi(bytes);
    // Bytes that start with "{\rtf" are converted to plain text; anything else pastes as it is.
    return text.startsWith(QLatin1String("{\\rtf")) ? rtfToPlain(text) : text;
}

void SimModel::closeTopLevel(WindowId top) {
    // Drops every record whose top-level window is the one closed and clears the prompt and active
    // ids that pointed to it before the tree destroys the window. Histories stay, so reopening the
    // conversation shows the earlier messages. removeAt(i--) checks the same index again after a
    // removal.
    for (qsizetype i = 0; i < m_windows.size(); ++i)
        if (m_windows[i].ids.frame == top)
            m_windows.removeAt(i--);
    for (qsizetype i = 0; i < m_workbenches.size(); ++i)
        if (m_workbenches[i].ids.top == top)
            m_workbenches.removeAt(i--);
    if (top == m_prompt)
        m_prompt = kNoWindow;
    if (top == m_active)
        m_active = kNoWindow;
    m_tree.destroy(top);
    treeChanged();
}

void SimModel::endWorkbenchConversation(Workbench &w) {
    // The history stays: the buyer may come back to the queue later.
    if (!w.queue.isEmpty())
        w.queue.removeFirst();
    emit changed();
}

// ------------------------------------------------------------- documents

std::optional<QJsonObject> SimModel::documentOf(WindowId server) {
    // A browser's document is st "ok" with the history as text and html, nothing at all while the
    // owning window is hung, and st "failure" for an id that no window owns.
    QJsonObject doc{{QStringLiteral("st"), QStringLiteral("ok")}};
    const qint64 now = nowMs();
    for (ChatWindow &w : m_windows) {
        if (w.ids.browser != server)
            continue;
        // The read counts before the hang check, so reads keep rising while a window is hung.
        ++w.reads;
        if (w.hungUntil > now)
            return std::nullopt;
        const QList<HistoryEntry> &h = history(w.buyer, w.account);
        doc.insert(QStringLiteral("text"), L::historyText(h));
        doc.insert(QStringLiteral("html"), L::historyHtml(h));
        return doc;
    }
    for (Workbench &w : m_workbenches) {
        if (w.ids.browser != server && w.ids.infoBrowser != server)
            continue;
        // In a workbench, only reads of the main browser count; the info browser's do not.
        if (server == w.ids.browser)
            ++w.reads;
        if (w.hungUntil > now)
            return std::nullopt;
        const QString buyer = w.queue.value(0);
        // The info browser shows the first queued buyer, or an empty card when the queue is empty;
        // the main browser shows that buyer's history, or an empty one.
        if (server == w.ids.infoBrowser) {
            const QString html = buyer.isEmpty() ? QStringLiteral("<DIV class=card></DIV>") : L::buyerInfoHtml(buyer);
            doc.insert(QStringLiteral("text"), buyer);
            doc.insert(QStringLiteral("html"), html);
            return doc;
        }
        const QList<HistoryEntry> &h = buyer.isEmpty() ? kNoHistory : history(buyer, w.account);
        doc.insert(QStringLiteral("text"), L::historyText(h));
        doc.insert(QStringLiteral("html"), L::historyHtml(h));
        return doc;
    }
    return QJsonObject{{QStringLiteral("st"), QStringLiteral("failure")}};
}

// ------------------------------------------------------- robot's messages

std::optional<QJsonObject> SimModel::handle(const QJsonObject &op, int peer) {
    // Runs one robot operation named by "op" on window "w", which arrives as a JSON number. Window
    // operations need an existing window and otherwise do nothing. Most operations answer with an
    // empty object, "doc" with the document or nothing, and clip.open and script with an "ok"
    // flag; peer identifies the connection that owns the clipboard.
    const QString name = op.value(QStringLiteral("op")).toString();
    const WindowId w = WindowId(op.value(QStringLiteral("w")).toDouble());
    const sabeli::WindowInfo *info = m_tree.find(w);
    QJsonObject answer;

    if (name == QLatin1String("doc")) {
        return documentOf(w);
    }
    // A click acts by the button's caption: send sends the box of the window the button is in, end
    // (or close inside a workbench) ends the workbench's current conversation, and close or OK
    // anywhere else closes the whole top-level window.
    if (name == QLatin1String("click") && info) {
        const WindowId top = m_tree.topLevelOf(w);
        if (info->text == L::kSendText) {
            if (ChatWindow *c = chatWindowOf(w))
                sendFrom(c->ids.input);
            else if (Workbench *b = workbenchOf(w))
                sendFrom(b->ids.input);
        } else if (info->text == L::kEndText || (info->text == L::kCloseText && workbenchOf(w))) {
            if (Workbench *b = workbenchOf(w))
                endWorkbenchConversation(*b);
        } else if (info->text == L::kCloseText || info->text == L::kOkText) {
            closeTopLevel(top);
        }
    } else if (name == QLatin1String("key") && info && info->className == L::kRichEditClass) {
        const int vk = op.value(QStringLiteral("vk")).toInt();
        // Return sends and Backspace drops the last character; other keys change nothing.
        if (vk == sabeli::kKeyReturn)
            sendFrom(w);
        else if (vk == sabeli::kKeyBackspace)
            setInput(w, info->text.left(info->text.size() - 1));
    } else if (name == QLatin1String("close") && info) {
        closeTopLevel(m_tree.topLevelOf(w));
    } else if (name == QLatin1String("paste") && info && info->className == L::kRichEditClass) {
        // The pasted text goes after the box's current text.
        setInput(w, info->text + pastedText(w));
    } else if (name == QLatin1String("replace") && info && info->className == L::kRichEditClass) {
        setInput(w, info->text + op.value(QStringLiteral("text")).toString());
    } else if (name == QLatin1String("enable") && info) {
        m_tree.setEnabled(w, op.value(QStringLiteral("on")).toBool());
        treeChanged();
    } else if (name == QLatin1String("foreground") && info) {
        activate(m_tree.topLevelOf(w));
    } else if (name == QLatin1String("shownormal") && info) {
        requestMinimized(m_tree.topLevelOf(w), false);
    } else if (name == QLatin1String("move") && info) {
        // The move names the window itself, and requestGeometry acts only when that is a top-level
        // window.
        requestGeometry(w, QRect(op.value(QStringLiteral("x")).toInt(), op.value(QStringLiteral("y")).toInt(),
                                 op.value(QStringLiteral("cx")).toInt(), op.value(QStringLiteral("cy")).toInt()));
    } else if (name == QLatin1String("behind") && info) {
        const WindowId front = WindowId(op.value(QStringLiteral("front")).toDouble());
        // placeBehind tells whether the order changed; only then is a change signalled and the
        // display asked.
        if (m_tree.placeBehind(w, front)) {
            treeChanged();
            if (m_display)
                emit placeBehindRequested(w, front);
        }
    } else if (name == QLatin1String("clip.open")) {
        // At most one peer holds the clipboard: open succeeds when it is free or already this
        // peer's, and empty, set and close from any other peer are ignored. peerGone frees it when
        // its holder goes away.
        const bool ok = m_clipboardOwner == 0 || m_clipboardOwner == peer;
        if (ok)
            m_clipboardOwner = peer;
        answer.insert(QStringLiteral("ok"), ok);
    } else if (name == QLatin1String("clip.empty") && m_clipboardOwner == peer) {
        m_clipFormat.clear();
        m_clipBytes.clear();
    } else if (name == QLatin1String("clip.set") && m_clipboardOwner == peer) {
        m_clipFormat = op.value(QStringLiteral("format")).toString();
        // The data arrives as Base64 and is kept as raw bytes; pastedText later cuts them at the
        // first zero byte.
        m_clipBytes = QByteArray::fromBase64(op.value(QStringLiteral("data")).toString().toLatin1());
    } else if (name == QLatin1String("clip.close") && m_clipboardOwner == peer) {
        m_clipboardOwner = 0;
    } else if (name == QLatin1String("script")) {
        // The script goes to the workbench whose info browser is w, only the last 50 are kept, and
        // ok tells whether such a workbench was found.
        Workbench *b = nullptr;
        for (Workbench &x : m_workbenches)
            if (x.ids.infoBrowser == w)
                b = &x;
        if (b) {
            b->scripts.append(op.value(QStringLiteral("text")).toString());
            while (b->scripts.size() > 50)
                b->scripts.removeFirst();
        }
        answer.insert(QStringLiteral("ok"), b != nullptr);
    }
    return answer;
}

void SimModel::peerGone(int peer) {
    if (m_clipboardOwner == peer)
        m_clipboardOwner = 0;
}

// --------------------------------------------------------------- commands

SimModel::CommandResult SimModel::runCommand(const QStringList &args) {
    // args[0] is the verb, and need(n) checks for n arguments after it. Each verb returns {} when
    // it has nothing to print, a result carrying text when it reports something, and a failure
    // with a usage or "no window" message otherwise.
    const QString verb = args.value(0);
    auto need = [&](int n) { return args.size() >= n + 1; };
    auto usage = [](const QString &u) { return CommandResult{false, QStringLiteral("usage: chatsim ") + u}; };
    const QString buyer = args.value(1), account = args.value(2);

    if (verb == QLatin1String("open")) {
        if (!need(2))
            return usage(QStringLiteral("open BUYER ACCOUNT"));
        openWindow(buyer, account);
        return {};
    }
    if (verb == QLatin1String("say") || verb == QLatin1String("seller") || verb == QLatin1String("system")) {
        if (!need(3))
            return usage(verb + QStringLiteral(" BUYER ACCOUNT TEXT"));
        // say writes as the buyer, seller as the account and system as the fixed system sender;
        // the words from the fourth argument on are joined with single spaces.
        const QString sender = verb == QLatin1String("say")      ? buyer
                               : verb == QLatin1String("seller") ? account
                                                                 : L::kSystemSender;
        append(buyer, account, makeEntry(HistoryEntry::Text, sender, args.mid(3).join(QLatin1Char(' '))));
        return {};
    }
    if (verb == QLatin1String("picture") || verb == QLatin1String("shake")) {
        if (!need(2))
            return usage(verb + QStringLiteral(" BUYER ACCOUNT"));
        // A picture is recorded as coming from the buyer, a shake with no sender.
        append(buyer, account,
               verb == QLatin1String("picture") ? makeEntry(HistoryEntry::Picture, buyer)
                                                : makeEntry(HistoryEntry::Shake, QString()));
        return {};
    }
    if (verb == QLatin1String("workbench")) {
        if (!need(1))
            return usage(QStringLiteral("workbench ACCOUNT [SHOP]"));
        // For an account that already has a workbench, the existing one is only activated.
        if (Workbench *w = workbench(args[1])) {
            activate(w->ids.top);
            return {};
        }
        Workbench w;
        w.account = args[1];
        w.shop = args.value(2);
        w.ids = L::addWorkbench(m_tree, w.account, w.shop);
        m_tree.setRect(w.ids.top, QRect(40, 40, 900, 640));
        m_workbenches.append(w);
        treeChanged();
        activate(w.ids.top);
        return {};
    }
    if (verb == QLatin1String("queue")) {
        if (!need(3))
            return usage(QStringLiteral("queue ACCOUNT BUYER TEXT"));
        Workbench *w = workbench(args[1]);
        if (!w)
            return {false, QStringLiteral("no workbench for ") + args[1]};
        // A buyer is queued once; later messages from a queued buyer only add to the history, and
        // no window opens for them.
        if (!w->queue.contains(args[2]))
            w->queue.append(args[2]);
        append(args[2], args[1], makeEntry(HistoryEntry::Text, args[2], args.mid(3).join(QLatin1Char(' '))), false);
        return {};
    }
    if (verb == QLatin1String("prompt")) {
        if (!m_prompt) {
            m_prompt = L::addPrompt(m_tree).top;
            treeChanged();
        }
        activate(m_prompt);
        return {};
    }
    if (verb == QLatin1String("hang")) {
        if (!need(2))
            return usage(QStringLiteral("hang BUYER ACCOUNT [SECONDS]"));
        bool ok = true;
        // Without SECONDS the hang lasts kDefaultHangSeconds. 0 ends an earlier hang at once,
        // since documentOf only hangs while hungUntil lies after the current time.
        const int seconds = args.size() > 3 ? args[3].toInt(&ok) : kDefaultHangSeconds;
        if (!ok || seconds < 0)
            return {false, QStringLiteral("SECONDS must be a whole number")};
        const qint64 until = nowMs() + qint64(seconds) * 1000;
        // A conversation window comes first; otherwise the workbench hangs only when this buyer is
        // first in its queue.
        if (ChatWindow *c = chatWindow(buyer, account))
            c->hungUntil = until;
        else if (Workbench *w = workbench(account); w && w->queue.value(0) == buyer)
            w->hungUntil = until;
        else
            return {false, QStringLiteral("no window for ") + L::conversationTitle(buyer, account)};
        return {};
    }
    if (verb == QLatin1String("close")) {
        if (!need(2))
            return usage(QStringLiteral("close BUYER ACCOUNT"));
        ChatWindow *c = chatWindow(buyer, account);
        if (!c)
            return {false, QStringLiteral("no window for ") + L::conversationTitle(buyer, account)};
        closeTopLevel(c->ids.frame);
        return {};
    }
    if (verb == QLatin1String("windows")) {
        QString out;
        // One line per top-level window, in the order topLevels gives, with tab-separated fields;
        // a workbench line adds its current buyer and its queue length.
        for (WindowId top : m_tree.topLevels()) {
            const sabeli::WindowInfo *t = m_tree.find(top);
            if (chatWindowOf(top)) {
                out += QStringLiteral("conversation\t") + t->text + QLatin1Char('\n');
            } else if (Workbench *w = workbenchOf(top)) {
                out += QStringLiteral("workbench\t") + t->text + QStringLiteral("\t") + w->queue.value(0) +
                       QStringLiteral("\tqueue=") + QString::number(w->queue.size()) + QLatin1Char('\n');
            } else {
                out += QStringLiteral("other\t") + t->text + QLatin1Char('\n');
            }
        }
        return {true, out};
    }
    if (verb == QLatin1String("meanwhile")) {
        // The buyer writes as soon as the seller's next message arrives, as
        // a buyer typing while the robot answers does.
        if (!need(3))
            return usage(QStringLiteral("meanwhile BUYER ACCOUNT TEXT"));
        // The lines wait for the next send from this pair's conversation window; a send from a
        // workbench does not release them.
        m_meanwhile[buyer + QLatin1Char('\n') + account].append(args.mid(3).join(QLatin1Char(' ')));
        return {};
    }
    if (verb == QLatin1String("type")) {
        // The seller types into a conversation's input box without sending.
        if (!need(3))
            return usage(QStringLiteral("type BUYER ACCOUNT TEXT"));
        WindowId input = kNoWindow;
        if (ChatWindow *c = chatWindow(buyer, account))
            input = c->ids.input;
        else if (Workbench *w = workbench(account); w && w->queue.value(0) == buyer)
            input = w->ids.input;
        if (!input)
            return {false, QStringLiteral("no window for ") + L::conversationTitle(buyer, account)};
        setInput(input, args.mid(3).join(QLatin1Char(' ')));
        return {};
    }
    if (verb == QLatin1String("history") || verb == QLatin1String("input")) {
        if (!need(2))
            return usage(verb + QStringLiteral(" BUYER ACCOUNT"));
        if (verb == QLatin1String("history")) {
            // The history's CRLF line ends become LF, and a final newline is added only when the
            // text is not empty.
            QString text = L::historyText(history(buyer, account));
            text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
            return {true, text.isEmpty() ? text : text + QLatin1Char('\n')};
        }
        WindowId input = kNoWindow;
        if (ChatWindow *c = chatWindow(buyer, account))
            input = c->ids.input;
        else if (Workbench *w = workbench(account); w && w->queue.value(0) == buyer)
            input = w->ids.input;
        if (!input)
            return {false, QStringLiteral("no window for ") + L::conversationTitle(buyer, account)};
        return {true, m_tree.find(input)->text + QLatin1Char('\n')};
    }
    if (verb == QLatin1String("reads")) {
        // Each monitoring tick reads a quiet window once, so a script can
        // wait for the robot's next look instead of guessing its pace.
        if (!need(2))
            return usage(QStringLiteral("reads BUYER ACCOUNT"));
        if (ChatWindow *c = chatWindow(buyer, account))
            return {true, QString::number(c->reads) + QLatin1Char('\n')};
        if (Workbench *w = workbench(account); w && w->queue.value(0) == buyer)
            return {true, QString::number(w->reads) + QLatin1Char('\n')};
        return {false, QStringLiteral("no window for ") + L::conversationTitle(buyer, account)};
    }
    if (verb == QLatin1String("scripts")) {
        Workbench *w = workbench(args.value(1));
        if (!w)
            return {false, QStringLiteral("no workbench for ") + args.value(1)};
        return {true, w->scripts.isEmpty() ? QString() : w->scripts.join(QLatin1Char('\n')) + QLatin1Char('\n')};
    }
    if (verb == QLatin1String("activate") || verb == QLatin1String("minimize") ||
        verb == QLatin1String("restore") || verb == QLatin1String("move") || verb == QLatin1String("geometry")) {
        // Each of these verbs names its window as BUYER ACCOUNT or as --workbench ACCOUNT, so the
        // four numbers of move start at args[3] in both forms.
        const QString which = QStringLiteral(" BUYER ACCOUNT | --workbench ACCOUNT");
        const bool isMove = verb == QLatin1String("move");
        if (!need(isMove ? 6 : 2))
            return usage(verb + which + (isMove ? QStringLiteral(" X Y WIDTH HEIGHT") : QString()));
        const WindowId top = commandTarget(args, 1);
        if (!top)
            return {false, QStringLiteral("no window for ") + args.mid(1, 2).join(QLatin1Char(' '))};
        if (verb == QLatin1String("activate")) {
            activate(top);
        } else if (verb == QLatin1String("minimize") || verb == QLatin1String("restore")) {
            requestMinimized(top, verb == QLatin1String("minimize"));
        } else if (isMove) {
            int v[4];
            for (int i = 0; i < 4; ++i) {
                bool ok = false;
                v[i] = args[3 + i].toInt(&ok);
                // X and Y may be negative, while width and height must be above 0: "move b a 10 -5
                // 300 200" is accepted.
                if (!ok || (i >= 2 && v[i] <= 0))
                    return {false, QStringLiteral("X Y WIDTH HEIGHT must be whole numbers, the size above 0")};
            }
            requestGeometry(top, QRect(v[0], v[1], v[2], v[3]));
        } else {
            // geometry prints x, y, width, height, "minimized" or "normal", and the native handle,
            // all from the tree's current state.
            const sabeli::WindowInfo *t = m_tree.find(top);
            return {true, QStringLiteral("%1 %2 %3 %4 %5 %6\n")
                              .arg(t->rect.x())
                              .arg(t->rect.y())
                              .arg(t->rect.width())
                              .arg(t->rect.height())
                              .arg(t->minimized ? QStringLiteral("minimized") : QStringLiteral("normal"))
                              .arg(t->native)};
        }
        return {};
    }
    if (verb == QLatin1String("deactivate")) {
        // Another program's window becomes the active one.
        if (m_display)
            return {false, QStringLiteral("with a display, activate another program's window there")};
        // Without a display the model simply has no active window afterwards, and foreground then
        // prints nothing.
        m_active = kNoWindow;
        treeChanged();
        return {};
    }
    if (verb == QLatin1String("foreground")) {
        // Prints the title of the foreground window, or nothing when there is none or it is
        // minimized.
        const sabeli::WindowInfo *t = m_tree.find(foreground());
        return {true, t ? t->text + QLatin1Char('\n') : QString()};
    }
    return {false, QStringLiteral("unknown command: ") + verb};
}

// --------------------------------------------------------------------- rtf

QString rtfToPlain(const QString &rtf) {
    // Paragraph breaks become newlines and trailing ones are dropped, so a pasted single-line RTF
    // document adds no line break to the box.
    QString out = sabeli::rtfPlainText(rtf, u"\n");
    while (out.endsWith(QLatin1Char('\n')))
        out.chop(1);
    return out;
}

} // namespace chatsim
