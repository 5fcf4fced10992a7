/*
 * Works out the chat client's windows by walking the Desktop's child and sibling chains, matching
 * the window class names and button texts from ChatClientNames. It splits window titles into buyer
 * and account and builds a ChatWindow record that marks a window as served only when its account
 * is served and its history pane, input pane and browser are all found. stillTitled and
 * currentWorkbenchBuyer later check whether a window still shows the conversation a message was
 * read from. The finder keeps no state of its own beyond its Desktop and ServedAccountList
 * references.
 */
#include "chat/ChatWindowFinder.h"

#include "chat/ChatClientNames.h"
#include "chat/HistoryReader.h"

namespace sabeli {

namespace {

using namespace chatclient;

// A part of a text; a count below one gives the empty text.
QString part(const QString &s, qsizetype start, qsizetype count) {
    // A negative or out-of-range start gives the empty text rather than what mid would return. A
    // count past the end is left to mid, which stops at the end: part("ab", 1, 5) gives "b".
    if (count <= 0 || start < 0 || start >= s.size())
        return QString();
    return s.mid(start, count);
}

// The splitter is not tested because a history pane can only have been found under one.
bool complete(const ChatWindowFinder::ChatPanes &p) { return p.historyPane && p.inputPane && p.browser; }

} // namespace

ChatWindowFinder::ChatWindowFinder(Desktop &desktop, const ServedAccountList &accounts)
    : m_desktop(desktop), m_accounts(accounts) {}

// ---------------------------------------------------------------- titles

std::optional<ChatWindowFinder::ConversationTitle> ChatWindowFinder::splitConversationTitle(const QString &title) {
    // Only the first separator splits the title, so "A - B - C" gives buyer "A" and account "B -
    // C".
    const qsizetype at = title.indexOf(kTitleSeparator);
    if (at < 0)
        return std::nullopt;
    return ConversationTitle{title.left(at), title.mid(at + kTitleSeparator.size())};
}

QString ChatWindowFinder::workbenchAccount(const QString &title) {
    // Each index is the first occurrence. Missing "(" gives open = -1, so "abc)" yields
    // part(title, 0, 3) = "abc". A ")" standing before "(" makes the count negative, and part then
    // returns empty.
    if (title.contains(QLatin1Char(')'))) {
        const qsizetype open = title.indexOf(QLatin1Char('('));
        const qsizetype close = title.indexOf(QLatin1Char(')'));
        return part(title, open + 1, close - open - 1);
    }
    // When the mark is missing, indexOf is -1 and n comes out negative. In that case, or when the
    // mark sits too near the start, the result is empty.
    const qsizetype n = title.indexOf(kWorkbenchMark) - kWorkbenchAccountEnd.size();
    return n > 0 ? title.left(n) : QString();
}

// ----------------------------------------------------------------- panes

WindowId ChatWindowFinder::browserBelow(WindowId simpleBrowser) {
    // Any missing link in the embedding, document-view and server chain gives none.
    const WindowId embedding = m_desktop.firstChild(simpleBrowser, kEmbeddingClass);
    const WindowId view = embedding ? m_desktop.firstChild(embedding, kDocViewClass) : kNoWindow;
    return view ? m_desktop.firstChild(view, kServerClass) : kNoWindow;
}

ChatWindowFinder::ChatPanes ChatWindowFinder::findPanes(WindowId container) {
    ChatPanes p;
    p.splitter = m_desktop.firstChild(container, kSplitterClass);
    if (!p.splitter)
        return p;
    p.historyPane = m_desktop.firstChild(p.splitter, kWindowClass);
    if (!p.historyPane)
        return p;
    // The input pane is the history pane's next sibling of the same class. A missing browser still
    // returns the panes found so far.
    p.inputPane = m_desktop.nextSibling(p.historyPane, kWindowClass);
    const WindowId simple = m_desktop.firstChild(p.historyPane, kBrowserClass);
    if (simple)
        p.browser = browserBelow(simple);
    return p;
}

WindowId ChatWindowFinder::workbenchChatPane(WindowId workbench) {
    // Each step takes the next window of the same class, so this is the third such child. A break
    // anywhere gives none.
    const WindowId first = m_desktop.firstChild(workbench, kWindowClass);
    const WindowId second = first ? m_desktop.nextSibling(first, kWindowClass) : kNoWindow;
    return second ? m_desktop.nextSibling(second, kWindowClass) : kNoWindow;
}

WindowId ChatWindowFinder::workbenchInfoBrowser(WindowId workbench) {
    const WindowId chat = workbenchChatPane(workbench);
    if (!chat)
        return kNoWindow;
    const WindowId s1 = m_desktop.firstChild(chat, kWindowClass);
    const WindowId s2 = s1 ? m_desktop.nextSibling(s1, kWindowClass) : kNoWindow;
    const WindowId s3 = s2 ? m_desktop.nextSibling(s2, kWindowClass) : kNoWindow;
    if (!s3)
        return kNoWindow;
    WindowId t = m_desktop.firstChild(s3, kWindowClass);
    // When the third pane has no window child, its next sibling's first child is used instead.
    if (!t) {
        const WindowId s4 = m_desktop.nextSibling(s3, kWindowClass);
        t = s4 ? m_desktop.firstChild(s4, kWindowClass) : kNoWindow;
    }
    const WindowId u1 = t ? m_desktop.nextSibling(t, kWindowClass) : kNoWindow;
    const WindowId u2 = u1 ? m_desktop.nextSibling(u1, kWindowClass) : kNoWindow;
    if (!u2)
        return kNoWindow;
    // The visible page among the tabs' browsers; the walk wraps around and
    // gives up after 101 tests, taking the window it reached untested.
    WindowId b = m_desktop.firstChild(u2, kBrowserClass);
    // A none b restarts from the first browser child, so the walk wraps around. With no visible
    // browser, it ends on whatever window it reached after 101 steps.
    for (int tests = 0; tests < 101; ++tests) {
        if (b && m_desktop.isVisible(b))
            return browserBelow(b);
        b = b ? m_desktop.nextSibling(b, kBrowserClass) : m_desktop.firstChild(u2, kBrowserClass);
    }
    return b ? browserBelow(b) : kNoWindow;
}

WindowId ChatWindowFinder::inputBox(WindowId inputPane) {
    // An input pane holding an HtmlEditor is treated as having no input box.
    if (!inputPane || m_desktop.firstChild(inputPane, kHtmlEditorClass))
        return kNoWindow;
    return m_desktop.firstChild(inputPane, kRichEditClass);
}

WindowId ChatWindowFinder::endButton(WindowId chatPane) {
    const WindowId end = m_desktop.childByText(chatPane, kEndText);
    return end ? end : m_desktop.childByText(chatPane, kCloseText);
}

// --------------------------------------------------------------- windows

QList<WindowId> ChatWindowFinder::conversationWindows(WindowId only) {
    return only ? QList<WindowId>{only} : m_desktop.topLevelWindows(kFrameClass);
}

QList<WindowId> ChatWindowFinder::workbenchWindows(WindowId only) {
    return only ? QList<WindowId>{only} : m_desktop.topLevelWindows(kWindowClass);
}

ChatWindowFinder::ChatWindow ChatWindowFinder::conversation(WindowId window) {
    ChatWindow c;
    c.window = window;
    c.title = m_desktop.windowText(window, Desktop::kTitleBuffer);
    if (const auto split = splitConversationTitle(c.title)) {
        c.titled = true;
        c.buyer = split->buyer;
        c.account = split->account;
    }
    // The shop's own accounts talking to each other are no buyers.
    if (!c.titled || !m_desktop.firstChild(window, kSplitterClass) || !m_accounts.contains(c.account) ||
        m_accounts.isShopsOwn(c.buyer))
        return c;
    // In a conversation window, the window itself holds the panes.
    c.chatPane = window;
    c.panes = findPanes(window);
    c.served = complete(c.panes);
    return c;
}

ChatWindowFinder::ChatWindow ChatWindowFinder::workbench(WindowId window) {
    ChatWindow c;
    c.window = window;
    c.title = m_desktop.windowText(window, Desktop::kTitleBuffer);
    c.titled = c.title.contains(kWorkbenchMark);
    if (!c.titled)
        return c;
    c.account = workbenchAccount(c.title);
    if (!m_desktop.firstChild(window, kWindowClass) || !m_accounts.contains(c.account))
        return c;
    c.chatPane = workbenchChatPane(window);
    c.panes = c.chatPane ? findPanes(c.chatPane) : ChatPanes{};
    c.served = complete(c.panes);
    return c;
}

bool ChatWindowFinder::stillTitled(const BuyerMessage &m) {
    // The window must still exist before its title is read. A message with no window is never
    // still titled.
    if (!m.window || !m_desktop.exists(m.window))
        return false;
    const QString title = m_desktop.windowText(m.window, Desktop::kTitleBuffer);
    if (m.workbench)
        return title.contains(kWorkbenchTitleMark) && workbenchAccount(title) == m.account &&
               m_desktop.firstChild(m.window, kWindowClass);
    const auto split = splitConversationTitle(title);
    return split && split->buyer == m.buyer && split->account == m.account;
}

QString ChatWindowFinder::currentWorkbenchBuyer(WindowId workbench, const QString &account) {
    const WindowId chat = workbenchChatPane(workbench);
    const ChatPanes p = chat ? findPanes(chat) : ChatPanes{};
    if (!p.browser)
        return QString();
    // A document that cannot be read gives an empty buyer, the same as a page naming nobody.
    const HistoryDocument doc = m_desktop.document(p.browser, DocumentRoute::WithAccessibility);
    return doc.ok() ? HistoryReader::firstBuyerOf(readHistoryPage(doc.innerHtml), account) : QString();
}

} // namespace sabeli
