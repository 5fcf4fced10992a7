#include "chat/ChatWindowDriver.h"

#include "base/CodePage.h"
#include "chat/ChatClientNames.h"

namespace sabeli {

namespace {

using namespace chatclient;
using namespace marker;

const QString kNoAccessibility = QStringLiteral("请您安装Microsoft Active Accessibility");

// The workbench's buyer-information page: what the rules of
// buyerFromInfoPage look for, and how far they reach.
const QString kInfoTitle = QStringLiteral("title=");
constexpr qsizetype kInfoTitleReach = 30;  // before the link's marker
const QString kInfoTabHandler = QStringLiteral("infotabchanged");
const QString kInfoTabCall = QStringLiteral("(\"");
const QString kInfoTabFirstArgument = QStringLiteral("(\"infos\",\"");
constexpr qsizetype kInfoTabNameLimit = 30;  // a name is shorter
const QString kInfoNick = QStringLiteral("nick=");
const QString kInfoNameCard = QStringLiteral("nameCard.htm");
// The second link is looked for from inside the first one's marker, which
// holds no other start of it.
constexpr qsizetype kIntoInfoNameCard = 10;
const QString kInfoUidField = QStringLiteral("name=uid");
const QString kInfoUidPrefix = QStringLiteral("cntaobao");
constexpr qsizetype kInfoUidReach = 40;  // before the field's name

// Searching never starts before the beginning or after the end of a text:
// such a search finds nothing.
qsizetype findFrom(const QString &s, const QString &what, qsizetype from) {
    if (from < 0 || from > s.size())
        return -1;
    return s.indexOf(what, from);
}

// A part of a text; a count below one gives the empty text.
QString part(const QString &s, qsizetype start, qsizetype count) {
    if (count <= 0 || start < 0 || start >= s.size())
        return QString();
    return s.mid(start, count);
}

QString trimRight(const QString &s) {
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1).isSpace())
        --n;
    return s.left(n);
}

} // namespace

ChatWindowDriver::ChatWindowDriver(Desktop &desktop, const ServedAccountList &accounts)
    : m_desktop(desktop), m_accounts(accounts) {
    m_memo.reserve(10);
}

void ChatWindowDriver::reportEvent(const QString &text) {
    if (m_events)
        m_events->reportEvent(text);
}

// ---------------------------------------------------------------- titles

bool ChatWindowDriver::splitConversationTitle(const QString &title, QString &buyer, QString &account) {
    const qsizetype at = title.indexOf(kTitleSeparator);
    if (at < 0)
        return false;
    buyer = title.left(at);
    account = title.mid(at + kTitleSeparator.size());
    return true;
}

QString ChatWindowDriver::workbenchAccount(const QString &title) {
    if (title.contains(QLatin1Char(')'))) {
        const qsizetype open = title.indexOf(QLatin1Char('('));
        const qsizetype close = title.indexOf(QLatin1Char(')'));
        return part(title, open + 1, close - open - 1);
    }
    const qsizetype n = title.indexOf(kWorkbenchMark) - kWorkbenchAccountEnd.size();
    return n > 0 ? title.left(n) : QString();
}

void ChatWindowDriver::buyerFromInfoPage(const QString &h, QString &buyer) {
    // 1. the shop, items or favourites link, whose title= ends at the marker;
    //    the attribute is looked for from a little before the marker on
    qsizetype i = h.indexOf(QStringLiteral("出售的宝贝"));
    if (i < 0)
        i = h.indexOf(QStringLiteral("的店铺"));
    if (i < 0)
        i = h.indexOf(QStringLiteral("的收藏"));
    if (i >= 0) {
        const qsizetype t = findFrom(h, kInfoTitle, i - kInfoTitleReach);
        if (t >= 0)
            buyer = part(h, t + kInfoTitle.size(), i - (t + kInfoTitle.size()));
        return;
    }
    // 2. the tab-change handler's argument: infotabchanged("infos","NAME'
    i = h.indexOf(kInfoTabHandler);
    if (i >= 0) {
        const qsizetype nameStart = i + kInfoTabHandler.size() + kInfoTabFirstArgument.size();
        // The quote ending the name is looked for from the first argument's
        // second character on.
        const qsizetype quoteFrom = i + kInfoTabHandler.size() + kInfoTabCall.size() + 1;
        const qsizetype u = findFrom(h, QStringLiteral("'"), quoteFrom);
        if (u >= 0 && u - nameStart < kInfoTabNameLimit)
            buyer = part(h, nameStart, u - nameStart);
        return;
    }
    // 3. a nick= parameter
    i = h.indexOf(kInfoNick);
    if (i >= 0) {
        const qsizetype v = findFrom(h, QStringLiteral("&"), i);
        if (v >= 0)
            buyer = part(h, i + kInfoNick.size(), v - (i + kInfoNick.size()));
        return;
    }
    // 4. the name card link's text (the second one when there are two)
    i = h.indexOf(kInfoNameCard);
    if (i >= 0) {
        const qsizetype second = findFrom(h, kInfoNameCard, i + kIntoInfoNameCard);
        if (second >= 0)
            i = second;
        const qsizetype gt = findFrom(h, QStringLiteral(">"), i);
        const qsizetype lt = findFrom(h, QStringLiteral("<"), gt);
        if (gt >= 0 && lt >= 0)
            buyer = part(h, gt + 1, lt - gt - 1);
    }
    // 5. the user id field, when nothing better was found: its value is the
    //    prefix and the name, and one character (the value's quote or the
    //    blank) stands between the value and the field's name
    if (buyer.isEmpty() || buyer == QStringLiteral("会员")) {
        const qsizetype w = h.indexOf(kInfoUidField);
        if (w >= 0) {
            const qsizetype a = findFrom(h, kInfoUidPrefix, w - kInfoUidReach);
            if (a >= 0) {
                const qsizetype nameStart = a + kInfoUidPrefix.size();
                buyer = part(h, nameStart, w - nameStart - 1);
            }
        }
    }
}

QString ChatWindowDriver::escapeJavaScriptString(const QString &text) {
    QString out;
    out.reserve(text.size() + 8);
    for (QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '\'': out += QLatin1String("\\'"); break;
        case '"': out += QLatin1String("\\\""); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '<': out += QLatin1String("\\x3C"); break;  // no "</script>" can close a host page
        default:
            if (u < 0x20 || u == 0x7f || u == 0x2028 || u == 0x2029)
                out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out;
}

// ------------------------------------------------------------- discovery

HistoryDocument ChatWindowDriver::GetHistoryDocument(WindowId browserServer, DocumentRoute route) {
    HistoryDocument doc = m_desktop.document(browserServer, route);
    if (doc.status == DocumentStatus::NoAccessibilityLibrary && m_messages)
        m_messages->message(kNoAccessibility);
    return doc;
}

WindowId ChatWindowDriver::browserBelow(WindowId simpleBrowser) {
    const WindowId embedding = m_desktop.firstChild(simpleBrowser, kEmbeddingClass);
    const WindowId view = embedding ? m_desktop.firstChild(embedding, kDocViewClass) : kNoWindow;
    return view ? m_desktop.firstChild(view, kServerClass) : kNoWindow;
}

ChatWindowDriver::ChatPanes ChatWindowDriver::findPanes(WindowId container) {
    ChatPanes p;
    p.splitter = m_desktop.firstChild(container, kSplitterClass);
    if (!p.splitter)
        return p;
    p.historyPane = m_desktop.firstChild(p.splitter, kWindowClass);
    if (!p.historyPane)
        return p;
    p.inputPane = m_desktop.nextSibling(p.historyPane, kWindowClass);
    const WindowId simple = m_desktop.firstChild(p.historyPane, kBrowserClass);
    if (simple)
        p.browser = browserBelow(simple);
    return p;
}

WindowId ChatWindowDriver::workbenchChatPane(WindowId workbench) {
    const WindowId first = m_desktop.firstChild(workbench, kWindowClass);
    const WindowId second = first ? m_desktop.nextSibling(first, kWindowClass) : kNoWindow;
    return second ? m_desktop.nextSibling(second, kWindowClass) : kNoWindow;
}

WindowId ChatWindowDriver::workbenchInfoBrowser(WindowId workbench) {
    const WindowId chat = workbenchChatPane(workbench);
    if (!chat)
        return kNoWindow;
    const WindowId s1 = m_desktop.firstChild(chat, kWindowClass);
    const WindowId s2 = s1 ? m_desktop.nextSibling(s1, kWindowClass) : kNoWindow;
    const WindowId s3 = s2 ? m_desktop.nextSibling(s2, kWindowClass) : kNoWindow;
    if (!s3)
        return kNoWindow;
    WindowId t = m_desktop.firstChild(s3, kWindowClass);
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
    for (int tests = 0; tests < 101; ++tests) {
        if (b && m_desktop.isVisible(b))
            return browserBelow(b);
        b = b ? m_desktop.nextSibling(b, kBrowserClass) : m_desktop.firstChild(u2, kBrowserClass);
    }
    return b ? browserBelow(b) : kNoWindow;
}

WindowId ChatWindowDriver::inputBox(WindowId inputPane) {
    if (!inputPane || m_desktop.firstChild(inputPane, kHtmlEditorClass))
        return kNoWindow;
    return m_desktop.firstChild(inputPane, kRichEditClass);
}

void ChatWindowDriver::GetInputText(WindowId conversation, QString &text) {
    if (!conversation || !m_desktop.exists(conversation))
        return;
    QString buyer, account;
    if (!splitConversationTitle(m_desktop.windowText(conversation, Desktop::kTitleBuffer), buyer, account))
        return;
    if (!m_accounts.contains(account))
        return;
    const ChatPanes p = findPanes(conversation);
    const WindowId input = inputBox(p.inputPane);
    if (!input)
        return;
    text = m_desktop.windowText(input, Desktop::kInputBuffer).trimmed();
}

void ChatWindowDriver::GetWorkbenchInputText(const QString &account, WindowId workbench, QString &text) {
    if (!workbench || !m_desktop.exists(workbench))
        return;
    const QString title = m_desktop.windowText(workbench, Desktop::kTitleBuffer);
    if (!title.contains(kWorkbenchTitleMark))
        return;
    const QString own = workbenchAccount(title);
    if (own != account || !m_accounts.contains(own))
        return;
    const WindowId chat = workbenchChatPane(workbench);
    if (!chat)
        return;
    const WindowId input = inputBox(findPanes(chat).inputPane);
    if (!input)
        return;
    text = m_desktop.windowText(input, Desktop::kInputBuffer).trimmed();
}

void ChatWindowDriver::GetWorkbenchBuyer(WindowId workbench, QString &buyer) {
    if (!m_desktop.windowText(workbench, Desktop::kTitleBuffer).contains(kWorkbenchMark))
        return;
    const WindowId server = workbenchInfoBrowser(workbench);
    if (!server)
        return;
    const HistoryDocument doc = GetHistoryDocument(server, DocumentRoute::WithAccessibility);
    if (!doc.ok())
        return;
    if (m_settings)
        m_settings->write(QStringLiteral("setup"), QStringLiteral("test"), doc.innerHtml);
    buyerFromInfoPage(doc.innerHtml, buyer);
}

bool ChatWindowDriver::OpenInWorkbenchBrowser(const QString &address, WindowId workbench) {
    if (!m_desktop.windowText(workbench, Desktop::kTitleBuffer).contains(kWorkbenchMark))
        return false;
    const WindowId server = workbenchInfoBrowser(workbench);
    if (!server)
        return false;
    if (!m_desktop.document(server, DocumentRoute::Direct).ok())
        return false;
    // The address carries a buyer name read from the chat client: it stays
    // inside the string literal whatever it holds.
    const QString script =
        QStringLiteral("window.open('") + escapeJavaScriptString(address) + QStringLiteral("');");
    return m_desktop.runScript(server, script, QStringLiteral("javascript"));
}

void ChatWindowDriver::DismissSystemPrompt() {
    const WindowId prompt = m_desktop.findTopLevelByText(kPromptTitle);
    if (!prompt)
        return;
    const WindowId pane = m_desktop.firstChild(prompt, kWindowClass);
    if (!pane)
        return;
    if (const WindowId ok = m_desktop.childByText(pane, kOkText))
        m_desktop.click(ok, Delivery::Posted);
    reportEvent(QStringLiteral("关闭系统提示"));
}

// --------------------------------------------------------------- readers

namespace {

using Memo = ConversationMemo;

QString withoutLineBreaks(QString text) {
    text.remove(kLineBreak);
    return text;
}

// A message as one run of the page's text without its line breaks: the head
// "NAME (time):" and the lines, or a notice's text.
QString runOf(const HistoryMessage &m) {
    if (m.kind == HistoryMessage::Kind::Notice)
        return m.text;
    return m.author + QLatin1Char(' ') + m.time + withoutLineBreaks(m.text);
}

bool isShakeNotice(const HistoryMessage &m) {
    return m.kind == HistoryMessage::Kind::Notice && m.text == kShake;
}

// Where the last message of `author` stands in a page; -1 when none.
qsizetype lastMessageOf(const QList<HistoryMessage> &page, const QString &author) {
    qsizetype i = page.size() - 1;
    while (i >= 0 && (page[i].kind == HistoryMessage::Kind::Notice || page[i].author != author))
        --i;
    return i;
}

// A message's place in its page (its head's time and its position), which
// tells it from a later message with the same words.
QString placeOf(const QList<HistoryMessage> &page, qsizetype i) {
    return page[i].time + QLatin1Char('#') + QString::number(i);
}

// A workbench page's buyer: the first sender who is neither the system nor
// the seller account itself; none when nobody else wrote.
const HistoryMessage *firstBuyerMessage(const QList<HistoryMessage> &page, const QString &account) {
    for (const HistoryMessage &m : page)
        if (m.kind != HistoryMessage::Kind::Notice && m.author != kSystemSender && m.author != account)
            return &m;
    return nullptr;
}

QString firstBuyerOf(const QList<HistoryMessage> &page, const QString &account) {
    const HistoryMessage *first = firstBuyerMessage(page, account);
    return first ? first->author : QString();
}

} // namespace

ChatWindowDriver::Outcome ChatWindowDriver::evaluate(const QList<HistoryMessage> &page, const QString &key,
                                                     bool learn, WindowId chatPane, BuyerMessage &read) {
    using Kind = BuyerMessage::Kind;
    const QString &buyer = read.buyer;
    const QString &account = read.account;
    read.words.clear();
    const bool automatic = m_accounts.autoSend(account) == 1;

    // The buyer's last message. A conversation in which the buyer has not
    // written (the seller opened it, or nothing was said) has nothing to
    // answer and no question to learn from.
    const qsizetype b = lastMessageOf(page, buyer);
    if (b < 0) {
        read.message.clear();
        read.kind = Kind::None;
        return Outcome::GoOn;
    }
    const HistoryMessage &last = page[b];
    const QList<HistoryMessage> after = page.mid(b + 1);
    const QString buyerText = withoutLineBreaks(last.text);
    qsizetype sellerReplies = 0;
    for (const HistoryMessage &m : after)
        if (m.kind != HistoryMessage::Kind::Notice && m.author == account)
            ++sellerReplies;

    // A shake notice that closes the page, after something more than the
    // buyer's bare head, asks again even when the seller has answered.
    const bool shakeAtEnd = !after.isEmpty() && isShakeNotice(after.last()) &&
                            (!buyerText.isEmpty() || after.size() > 1);
    const bool unanswered = sellerReplies == 0 || shakeAtEnd;

    if (!unanswered) {
        // Nothing of this conversation is reported, so no earlier window's
        // marker may travel with this window's names.
        read.message.clear();
        read.kind = Kind::None;
        if (learn && !automatic && sellerReplies == 1)
            learnAnswer(after, buyer, account, key);
        if (read.workbench && automatic && chatPane) {
            WindowId button = m_desktop.childByText(chatPane, kEndText);
            if (!button)
                button = m_desktop.childByText(chatPane, kCloseText);
            if (button)
                m_desktop.click(button, Delivery::Posted);
        }
        return Outcome::GoOn;
    }

    const Memo seen = m_memo.value(key);
    const bool pictureAlone = last.kind == HistoryMessage::Kind::Picture && after.isEmpty();
    if (automatic && seen.state == Memo::State::Fresh) {
        // The event shows all that was said since the buyer's head.
        QString said = pictureAlone ? kPicture : buyerText;
        for (const HistoryMessage &m : after)
            said += runOf(m);
        reportEvent(read.workbench ? buyer + QStringLiteral(" 说道：收到第一句话：") + said
                                   : buyer + QStringLiteral(" 说道：") + said);
        read.message = buyerText.startsWith(kParcelQuery) ? kParcelQuery : kFirstSentence;
        read.kind = Kind::FirstSentence;
        read.words = buyerText;
    } else if (shakeAtEnd) {
        read.message = kShake;
        read.kind = Kind::Shake;
    } else if (pictureAlone) {
        read.message = kPicture;
        read.kind = Kind::Picture;
    } else {
        // The buyer's words and the notices after them, up to the first
        // system message; a buyer's own "系统消息" is part of the words.
        QString message = buyerText;
        bool noticesOnly = buyerText.isEmpty();
        for (const HistoryMessage &m : after) {
            if (m.kind != HistoryMessage::Kind::Notice && m.author == kSystemSender)
                break;
            message += runOf(m);
            noticesOnly = noticesOnly && isShakeNotice(m);
        }
        read.message = message;
        if (message.isEmpty())
            read.kind = Kind::None;
        else if (noticesOnly && message == kShake)
            read.kind = Kind::Shake;
        else
            read.kind = Kind::BuyerText;
    }
    // The same words in a later message of the buyer are asked again: the
    // earlier one was answered (or could not be), and this one is new.
    const QString at = placeOf(page, b);
    const auto reportedAt = m_reportedAt.constFind(key);
    const bool askedAgain = reportedAt != m_reportedAt.cend() && *reportedAt != at;
    if (!seen.holds(read.message) || askedAgain) {
        m_memo.insert(key, read.kind == Kind::FirstSentence ? Memo{Memo::State::FirstSentence, read.message}
                                                            : Memo{Memo::State::Reported, read.message});
        m_reportedAt.insert(key, at);
        return Outcome::NewMessage;
    }
    read.message = automatic ? kSameQuestion : QString();
    read.kind = automatic ? Kind::SameQuestion : Kind::None;
    return Outcome::GoOn;
}

void ChatWindowDriver::learnAnswer(const QList<HistoryMessage> &after, const QString &buyer,
                                   const QString &account, const QString &key) {
    // Only the question last reported is learned from: not a marker, and
    // not twice.
    const Memo seen = m_memo.value(key);
    if (seen.state != Memo::State::Reported || seen.text.isEmpty())
        return;
    // What the seller wrote, and nothing else: the one message of the
    // seller after the buyer's.
    QString answer;
    for (const HistoryMessage &m : after)
        if (m.kind != HistoryMessage::Kind::Notice && m.author == account)
            answer = trimRight(withoutLineBreaks(m.text));
    const QString known = m_lookup ? trimRight(m_lookup(buyer, seen.text)) : QString();
    if (!answer.trimmed().isEmpty() && answer != known && m_store)
        m_store->storeSelfLearned(seen.text, answer + QLatin1Char(' '));
    m_memo.insert(key, Memo{Memo::State::Learned, QString()});
}

BuyerMessage ChatWindowDriver::ReadConversationMessage(bool learn, WindowId window) {
    BuyerMessage read;
    scanConversations(read, learn, window);
    return read;
}

BuyerMessage ChatWindowDriver::ReadWorkbenchMessage(bool learn, WindowId window) {
    BuyerMessage read;
    read.workbench = true;
    scanWorkbenches(read, learn, window);
    return read;
}

BuyerMessage ChatWindowDriver::ReadNextMessage(bool learn) {
    BuyerMessage read;
    scanConversations(read, learn, kNoWindow);
    if (read.message.isEmpty()) {
        read.workbench = true;
        scanWorkbenches(read, learn, kNoWindow);
    }
    return read;
}

void ChatWindowDriver::scanConversations(BuyerMessage &read, bool learn, WindowId window) {
    const QList<WindowId> windows =
        window ? QList<WindowId>{window} : m_desktop.topLevelWindows(kFrameClass);
    for (WindowId w : windows) {
        const QString title = m_desktop.windowText(w, Desktop::kTitleBuffer);
        if (!splitConversationTitle(title, read.buyer, read.account))
            continue;
        // The shop's own accounts talking to each other are no buyers.
        if (!m_desktop.firstChild(w, kSplitterClass) || !m_accounts.contains(read.account) ||
            m_accounts.isShopsOwn(read.buyer)) {
            read.buyer.clear();
            continue;
        }
        const ChatPanes p = findPanes(w);
        if (!p.historyPane || !p.inputPane || !p.browser) {
            read.buyer.clear();
            continue;
        }
        const HistoryDocument doc = GetHistoryDocument(p.browser);
        switch (doc.status) {
        case DocumentStatus::Ok:
            break;
        case DocumentStatus::NoAnswer:
        case DocumentStatus::FailureCode:
        case DocumentStatus::NoBody:
            read.buyer.clear();
            continue;
        default:  // the document library is unusable: no window will do better
            read.buyer.clear();
            return;
        }
        read.window = w;
        if (evaluate(readHistoryPage(doc.innerHtml), title, learn, kNoWindow, read) == Outcome::NewMessage)
            return;
    }
}

void ChatWindowDriver::scanWorkbenches(BuyerMessage &read, bool learn, WindowId window) {
    DismissSystemPrompt();
    const QList<WindowId> windows =
        window ? QList<WindowId>{window} : m_desktop.topLevelWindows(kWindowClass);
    for (WindowId w : windows) {
        const QString title = m_desktop.windowText(w, Desktop::kTitleBuffer);
        if (!title.contains(kWorkbenchMark))
            continue;
        read.account = workbenchAccount(title);
        if (!m_desktop.firstChild(w, kWindowClass) || !m_accounts.contains(read.account)) {
            read.buyer.clear();
            continue;
        }
        const WindowId chat = workbenchChatPane(w);
        const ChatPanes p = chat ? findPanes(chat) : ChatPanes{};
        if (!p.historyPane || !p.inputPane || !p.browser) {
            read.buyer.clear();
            continue;
        }
        const HistoryDocument doc = GetHistoryDocument(p.browser);
        if (doc.status == DocumentStatus::NoBody) {
            read.buyer.clear();
            continue;
        }
        if (!doc.ok()) {
            read.buyer.clear();
            return;
        }
        const QList<HistoryMessage> page = readHistoryPage(doc.innerHtml);
        const HistoryMessage *first = firstBuyerMessage(page, read.account);
        if (!first) {
            const QString &html = doc.innerHtml;
            if (html.contains(kShake) && !html.contains(read.account)) {
                read.message = kShake;
                read.kind = BuyerMessage::Kind::Shake;
                m_memo.insert(title, ConversationMemo{ConversationMemo::State::WorkbenchPage, html});
                read.buyer = kNeutralBuyer;
                read.window = w;
            }
            continue;
        }
        if (m_accounts.isShopsOwn(first->author)) {
            read.buyer.clear();
            continue;
        }
        read.buyer = first->author;
        read.window = w;
        if (evaluate(page, title + read.buyer, learn, chat, read) == Outcome::NewMessage)
            return;
    }
}

// --------------------------------------------------------------- writers

bool ChatWindowDriver::boxHolds(WindowId input, const QString &text) {
    const int limit = Desktop::kInputBuffer - 1;
    return m_desktop.windowText(input, Desktop::kInputBuffer).trimmed() == text.left(limit).trimmed();
}

void ChatWindowDriver::eraseInput(WindowId input, qsizetype characters) {
    for (qsizetype i = 0; i < characters; ++i)
        m_desktop.key(input, kKeyBackspace, Delivery::Posted);
    m_desktop.pause(100);
}

bool ChatWindowDriver::writeInput(WindowId input, const QString &current, const QString &text,
                                  bool plainByReplace, bool emptyFirst) {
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

bool ChatWindowDriver::writeConversationWindow(WindowId w, const QString &text, ReplyMode mode, bool emptyFirst) {
    const ChatPanes p = findPanes(w);
    const WindowId input = p.historyPane ? inputBox(p.inputPane) : kNoWindow;
    if (!input)
        return false;
    bool delivered = false;
    const QString current = m_desktop.windowText(input, Desktop::kInputBuffer).trimmed();
    const WindowId sendButton = m_desktop.childByText(w, kSendText);
    const bool write = mode.onlyIfEmpty ? current.isEmpty() : (mode.send || emptyFirst);
    // A text that did not get into the box is not sent: sending would
    // deliver whatever the box held instead.
    if (write && writeInput(input, current, text, true, emptyFirst)) {
        delivered = true;
        if (mode.send) {
            if (sendButton)
                m_desktop.click(sendButton, Delivery::Sent);
            else
                m_desktop.key(input, kKeyReturn, Delivery::Posted);
        } else if (sendButton) {
            m_desktop.enable(sendButton, true);
        }
    }
    if (mode.close)
        m_desktop.close(w, sendButton ? Delivery::Sent : Delivery::Posted);
    return delivered;
}

bool ChatWindowDriver::writeWorkbenchWindow(WindowId w, const QString &text, ReplyMode mode, bool emptyFirst) {
    const WindowId chat = workbenchChatPane(w);
    const ChatPanes p = chat ? findPanes(chat) : ChatPanes{};
    const WindowId input = p.historyPane ? inputBox(p.inputPane) : kNoWindow;
    if (!input)
        return false;
    bool delivered = false;
    const QString current = m_desktop.windowText(input, Desktop::kInputBuffer).trimmed();
    const bool write = mode.onlyIfEmpty ? current.isEmpty() : (mode.send || emptyFirst);
    if (write && writeInput(input, current, text, false, emptyFirst)) {
        delivered = true;
        if (mode.send) {
            m_desktop.key(input, kKeyReturn, Delivery::Posted);
        } else if (const WindowId sendButton = m_desktop.childByText(chat, kSendText)) {
            m_desktop.enable(sendButton, true);
        }
    }
    if (mode.close) {
        m_desktop.setForeground(w);
        m_desktop.showNormal(w);
        m_desktop.pause(500);
        WindowId button = m_desktop.childByText(chat, kEndText);
        if (!button)
            button = m_desktop.childByText(chat, kCloseText);
        if (button)
            m_desktop.click(button, Delivery::Posted);
    }
    return delivered;
}

bool ChatWindowDriver::WriteConversationReply(const QString &name, const QString &text, ReplyMode mode,
                                              WindowId window) {
    bool delivered = false;
    WindowId w = window ? window : m_desktop.topLevelWindows(kFrameClass).value(0, kNoWindow);
    while (w) {
        // Taken first: closing this window must not end the walk.
        const WindowId next = m_desktop.nextTopLevel(kFrameClass, w);
        QString buyer, account;
        if (splitConversationTitle(m_desktop.windowText(w, Desktop::kTitleBuffer), buyer, account) &&
            buyer == name && writeConversationWindow(w, text, mode, window != kNoWindow))
            delivered = true;
        w = next;
    }
    return delivered;
}

bool ChatWindowDriver::WriteWorkbenchReply(const QString &name, const QString &text, ReplyMode mode,
                                           WindowId window) {
    bool delivered = false;
    WindowId w = window ? window : m_desktop.topLevelWindows(kWindowClass).value(0, kNoWindow);
    while (w) {
        const WindowId next = window ? kNoWindow : m_desktop.nextTopLevel(kWindowClass, w);
        const QString title = m_desktop.windowText(w, Desktop::kTitleBuffer);
        if (title.contains(kWorkbenchTitleMark) && m_desktop.firstChild(w, kWindowClass) &&
            workbenchAccount(title) == name && writeWorkbenchWindow(w, text, mode, window != kNoWindow))
            delivered = true;
        w = next;
    }
    return delivered;
}

QString ChatWindowDriver::workbenchBuyer(WindowId workbench, const QString &account) {
    const WindowId chat = workbenchChatPane(workbench);
    const ChatPanes p = chat ? findPanes(chat) : ChatPanes{};
    if (!p.browser)
        return QString();
    const HistoryDocument doc = m_desktop.document(p.browser, DocumentRoute::WithAccessibility);
    return doc.ok() ? firstBuyerOf(readHistoryPage(doc.innerHtml), account) : QString();
}

void ChatWindowDriver::noteWordsAnswered(const BuyerMessage &from) {
    if (from.kind != BuyerMessage::Kind::FirstSentence || from.words.isEmpty())
        return;
    const QString key = from.workbench
                            ? m_desktop.windowText(from.window, Desktop::kTitleBuffer) + from.buyer
                            : from.buyer + kTitleSeparator + from.account;
    const auto memo = m_memo.constFind(key);
    if (memo != m_memo.cend() && memo->state == ConversationMemo::State::FirstSentence)
        m_memo.insert(key, ConversationMemo{ConversationMemo::State::Reported, from.words});
}

BuyerMessage ChatWindowDriver::ReadWrittenMeanwhile(const BuyerMessage &from) {
    BuyerMessage read;
    read.account = from.account;
    read.buyer = from.buyer;
    read.workbench = from.workbench;
    read.window = from.window;
    const WindowId w = from.window;
    // A shake from a workbench page without a sender names nobody to ask.
    if (!w || !m_desktop.exists(w) || from.buyer == kNeutralBuyer)
        return read;
    const QString title = m_desktop.windowText(w, Desktop::kTitleBuffer);
    WindowId browser = kNoWindow;
    QString key;
    if (from.workbench) {
        if (!title.contains(kWorkbenchTitleMark) || workbenchAccount(title) != from.account)
            return read;
        const WindowId chat = workbenchChatPane(w);
        browser = chat ? findPanes(chat).browser : kNoWindow;
        key = title + from.buyer;
    } else {
        QString buyer, account;
        if (!splitConversationTitle(title, buyer, account) || buyer != from.buyer || account != from.account)
            return read;
        browser = findPanes(w).browser;
        key = title;
    }
    const HistoryDocument doc = browser ? GetHistoryDocument(browser) : HistoryDocument{};
    if (!doc.ok())
        return read;
    const QList<HistoryMessage> page = readHistoryPage(doc.innerHtml);
    if (from.workbench && firstBuyerOf(page, from.account) != from.buyer)
        return read;
    // Only a later message of the buyer is new: the one read stands last as
    // long as the chat client has not shown the reply yet.
    const qsizetype b = lastMessageOf(page, from.buyer);
    if (b < 0 || m_reportedAt.value(key) == placeOf(page, b))
        return read;
    // No learning and no ending of the workbench's conversation here: a
    // page the robot has answered is the next tick's to look at.
    if (evaluate(page, key, false, kNoWindow, read) != Outcome::NewMessage) {
        read.message.clear();
        read.kind = BuyerMessage::Kind::None;
    }
    return read;
}

ReplyDelivery ChatWindowDriver::WriteReplyTo(const BuyerMessage &to, const QString &text, ReplyMode mode,
                                             bool emptyFirst) {
    const WindowId w = to.window;
    if (!w || !m_desktop.exists(w))
        return ReplyDelivery::Gone;
    const QString title = m_desktop.windowText(w, Desktop::kTitleBuffer);
    if (to.workbench) {
        // The workbench shows one buyer of its queue at a time: the reply
        // waits for no one else. A shake from a page without a sender names
        // no buyer, and goes to the one shown.
        const bool sameBuyer = to.buyer == kNeutralBuyer || workbenchBuyer(w, to.account) == to.buyer;
        if (!title.contains(kWorkbenchTitleMark) || workbenchAccount(title) != to.account ||
            !m_desktop.firstChild(w, kWindowClass) || !sameBuyer)
            return ReplyDelivery::Gone;
        return writeWorkbenchWindow(w, text, mode, emptyFirst) ? ReplyDelivery::Delivered : ReplyDelivery::Refused;
    }
    QString buyer, account;
    if (!splitConversationTitle(title, buyer, account) || buyer != to.buyer || account != to.account)
        return ReplyDelivery::Gone;
    return writeConversationWindow(w, text, mode, emptyFirst) ? ReplyDelivery::Delivered : ReplyDelivery::Refused;
}

} // namespace sabeli
