/*
 * Reads buyer messages from the chat client's conversation windows and workbenches, and passes
 * replies to the writer. Each scan walks the finder's windows, fetches a history page and hands
 * its messages to evaluate. evaluate runs HistoryReader::read against state kept per conversation
 * key: the memo in m_memo and the last reported place in m_reportedAt. The key is the title for a
 * conversation and the title plus buyer for a workbench; memoKeyOf rebuilds it from a
 * BuyerMessage. noteRobotReply files replies sent after a report, a later evaluate of that key
 * judges them, and takeCorrectedReplies hands out the corrected ones.
 */
#include "chat/ChatWindowDriver.h"

#include "chat/ChatClientNames.h"
#include "chat/ChatLogging.h"

#include <utility>

namespace sabeli {

namespace {

using namespace chatclient;
using namespace marker;

// Told to the user through m_messages whenever a history page cannot be read because the document
// library is missing.
const QString kNoAccessibility = QStringLiteral("请您安装Microsoft Active Accessibility");

// The workbench's buyer-information page: what the rules of
// buyerFromInfoPage look for, and how far they reach.
const QString kInfoTitle = QStringLiteral("title=");
constexpr qsizetype kInfoTitleReach = 30;  // before the link's marker
const QString kInfoTabHandler = QStringLiteral("infotabchanged");
const QString kInfoTabCall = QStringLiteral("(\"");
// Only its length counts: the name begins right after the handler's name and this first argument
// with its quotes.
const QString kInfoTabFirstArgument = QStringLiteral("(\"infos\",\"");
// A name of 30 characters or more is not taken, and the buyer passed in stays.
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
    // QString::indexOf counts a negative start back from the end, so a start reached by
    // subtracting a reach from a position near the beginning, say 10 - 30, would otherwise search
    // the page's tail.
    if (from < 0 || from > s.size())
        return -1;
    return s.indexOf(what, from);
}

// A part of a text; a count below one gives the empty text.
QString part(const QString &s, qsizetype start, qsizetype count) {
    // QString::mid takes a negative count as "to the end", so a count worked out from two
    // positions in the wrong order would otherwise return the whole rest of the text.
    if (count <= 0 || start < 0 || start >= s.size())
        return QString();
    return s.mid(start, count);
}

} // namespace

// Members are built in declaration order, not this list's order; m_writer takes m_finder, so
// m_finder must be declared first if the writer uses it while being built.
ChatWindowDriver::ChatWindowDriver(Desktop &desktop, const ServedAccountList &accounts)
    : m_desktop(desktop), m_accounts(accounts), m_finder(desktop, accounts), m_writer(desktop, m_finder) {
    m_memo.reserve(10);
}

// Events go nowhere until an event sink is set; every event report of this class passes through
// here.
void ChatWindowDriver::reportEvent(const QString &text) {
    if (m_events)
        m_events->reportEvent(text);
}

// ------------------------------------------------ buyer page and scripts

QString ChatWindowDriver::buyerFromInfoPage(const QString &h, QString buyer) {
    // 1. the shop, items or favourites link, whose title= ends at the marker;
    //    the attribute is looked for from a little before the marker on
    qsizetype i = h.indexOf(QStringLiteral("出售的宝贝"));
    // The three link markers are tried in this order, and the first one present decides.
    if (i < 0)
        i = h.indexOf(QStringLiteral("的店铺"));
    if (i < 0)
        i = h.indexOf(QStringLiteral("的收藏"));
    // Once a link marker is found, this rule alone decides: without a title= the buyer passed in
    // is returned, and the later rules are not tried.
    if (i >= 0) {
        // For a marker at 100 the attribute is sought from 70 on; title= at 80 gives the name from
        // 86 up to the marker, 14 characters.
        const qsizetype t = findFrom(h, kInfoTitle, i - kInfoTitleReach);
        if (t >= 0)
            buyer = part(h, t + kInfoTitle.size(), i - (t + kInfoTitle.size()));
        return buyer;
    }
    // 2. the tab-change handler's argument: infotabchanged("infos","NAME'
    i = h.indexOf(kInfoTabHandler);
    // As in rule 1, a found handler ends the search, keeping the buyer passed in when no closing
    // quote lies within reach.
    if (i >= 0) {
        const qsizetype nameStart = i + kInfoTabHandler.size() + kInfoTabFirstArgument.size();
        // The quote ending the name is looked for from the first argument's
        // second character on.
        const qsizetype quoteFrom = i + kInfoTabHandler.size() + kInfoTabCall.size() + 1;
        // With the handler at i, its 14 characters and the 10 of the first argument put the name
        // at i + 24 and the quote search at i + 17; infotabchanged("infos","amy' then yields amy,
        // three characters, under the limit.
        const qsizetype u = findFrom(h, QStringLiteral("'"), quoteFrom);
        if (u >= 0 && u - nameStart < kInfoTabNameLimit)
            buyer = part(h, nameStart, u - nameStart);
        return buyer;
    }
    // 3. a nick= parameter
    i = h.indexOf(kInfoNick);
    // The name runs from after nick= up to the next &, so nick=amy&id=1 gives amy; with no & the
    // buyer passed in is returned.
    if (i >= 0) {
        const qsizetype v = findFrom(h, QStringLiteral("&"), i);
        if (v >= 0)
            buyer = part(h, i + kInfoNick.size(), v - (i + kInfoNick.size()));
        return buyer;
    }
    // 4. the name card link's text (the second one when there are two)
    i = h.indexOf(kInfoNameCard);
    // This rule does not return, so an empty name or 会员 from it still falls through to the user id
    // field.
    if (i >= 0) {
        const qsizetype second = findFrom(h, kInfoNameCard, i + kIntoInfoNameCard);
        if (second >= 0)
            i = second;
        // The link text lies between the first > after the link and the next <, as in
        // nameCard.htm?u=1">amy</a> giving amy; a missing > makes gt -1, which findFrom turns into
        // no < either.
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
            // For cntaobaoamy name=uid with the prefix at 0, the name starts at 8 and the field at
            // 12, so 12 - 8 - 1 = 3 characters give amy.
            const qsizetype a = findFrom(h, kInfoUidPrefix, w - kInfoUidReach);
            if (a >= 0) {
                const qsizetype nameStart = a + kInfoUidPrefix.size();
                buyer = part(h, nameStart, w - nameStart - 1);
            }
        }
    }
    return buyer;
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

HistoryDocument ChatWindowDriver::getHistoryDocument(WindowId browserServer, DocumentRoute route) {
    // Only a missing document library is told to the user; every other status goes back to the
    // caller, which decides whether to skip the window or stop.
    HistoryDocument doc = m_desktop.document(browserServer, route);
    if (doc.status == DocumentStatus::NoAccessibilityLibrary && m_messages)
        m_messages->message(kNoAccessibility);
    return doc;
}

// Gives the trimmed text of a conversation's input box, or nothing when the window is gone, its
// title does not split into buyer and account, the account is not served, or no input box is
// found.
std::optional<QString> ChatWindowDriver::getInputText(WindowId conversation) {
    if (!conversation || !m_desktop.exists(conversation))
        return std::nullopt;
    const auto title = splitConversationTitle(m_desktop.windowText(conversation, Desktop::kTitleBuffer));
    if (!title)
        return std::nullopt;
    if (!m_accounts.contains(title->account))
        return std::nullopt;
    const ChatPanes p = findPanes(conversation);
    const WindowId input = inputBox(p.inputPane);
    if (!input)
        return std::nullopt;
    return m_desktop.windowText(input, Desktop::kInputBuffer).trimmed();
}

std::optional<QString> ChatWindowDriver::getWorkbenchInputText(const QString &account, WindowId workbench) {
    if (!workbench || !m_desktop.exists(workbench))
        return std::nullopt;
    const QString title = m_desktop.windowText(workbench, Desktop::kTitleBuffer);
    if (!title.contains(kWorkbenchTitleMark))
        return std::nullopt;
    // The workbench's own account, read from its title, must be both the one asked for and a
    // served one.
    const QString own = workbenchAccount(title);
    if (own != account || !m_accounts.contains(own))
        return std::nullopt;
    const WindowId chat = workbenchChatPane(workbench);
    if (!chat)
        return std::nullopt;
    const WindowId input = inputBox(findPanes(chat).inputPane);
    if (!input)
        return std::nullopt;
    return m_desktop.windowText(input, Desktop::kInputBuffer).trimmed();
}

// Each failing step returns known unchanged, so the caller keeps the name it had.
QString ChatWindowDriver::getWorkbenchBuyer(WindowId workbench, QString known) {
    if (!m_desktop.windowText(workbench, Desktop::kTitleBuffer).contains(kWorkbenchMark))
        return known;
    const WindowId server = workbenchInfoBrowser(workbench);
    if (!server)
        return known;
    const HistoryDocument doc = getHistoryDocument(server, DocumentRoute::WithAccessibility);
    if (!doc.ok())
        return known;
    // Each page read is also written to the settings under setup, test when settings are set.
    if (m_settings)
        m_settings->write(QStringLiteral("setup"), QStringLiteral("test"), doc.innerHtml);
    return buyerFromInfoPage(doc.innerHtml, known);
}

// Runs window.open in the workbench's buyer-information browser; false when the window is not a
// workbench, the browser is missing, its page cannot be reached directly, or the script fails.
bool ChatWindowDriver::openInWorkbenchBrowser(const QString &address, WindowId workbench) {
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

// Called at the start of each workbench scan; the click is posted, so nothing waits for the prompt
// to close, and the event is reported even when no OK button was found.
void ChatWindowDriver::dismissSystemPrompt() {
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

ChatWindowDriver::Outcome ChatWindowDriver::evaluate(const QList<HistoryMessage> &page, const QString &key,
                                                     bool learn, WindowId chatPane, BuyerMessage &read) {
    // Gathers what the reader needs about this conversation: who it is, whether the account
    // replies automatically (autoSend of 1), whether to learn, and what was remembered and
    // reported for the key before.
    ConversationPage conversation;
    conversation.buyer = read.buyer;
    conversation.account = read.account;
    conversation.workbench = read.workbench;
    conversation.automatic = m_accounts.autoSend(read.account) == 1;
    conversation.learn = learn;
    // An unseen key gives a default memo and an empty reported place.
    conversation.seen = m_memo.value(key);
    conversation.reportedAt = m_reportedAt.value(key);
    const HistoryReading reading = HistoryReader::read(page, conversation);
    // Robot replies filed for this key are judged on every page read, whatever the reading finds.
    judgeRobotReplies(page, key, read);

    read.kind = reading.kind;
    read.message = reading.message;
    read.words = reading.words;
    if (!reading.event.isEmpty())
        reportEvent(reading.event);
    if (reading.learn)
        learnFrom(*reading.learn, read.buyer);
    // The memo and the reported place change only when the reading says so, so a page with nothing
    // new keeps both.
    if (reading.memo)
        m_memo.insert(key, *reading.memo);
    if (reading.isNew)
        m_reportedAt.insert(key, reading.reportedAt);
    // Only workbench scans pass their chat pane; conversation scans and readWrittenMeanwhile pass
    // none, so they never end a conversation.
    if (reading.endConversation && chatPane) {
        if (const WindowId button = m_finder.endButton(chatPane))
            m_desktop.click(button, Delivery::Posted);
    }
    return reading.isNew ? Outcome::NewMessage : Outcome::GoOn;
}

void ChatWindowDriver::judgeRobotReplies(const QList<HistoryMessage> &page, const QString &key,
                                         const BuyerMessage &read) {
    // Only keys filed by noteRobotReply have replies to judge.
    const auto replies = m_robotReplies.constFind(key);
    if (replies == m_robotReplies.cend())
        return;
    switch (HistoryReader::judge(page, read.buyer, read.account, *replies)) {
    // Nothing decided yet: the entry waits for a later page.
    case RobotRepliesFate::Waiting:
        return;
    case RobotRepliesFate::Corrected:
        // Only replies that came from a record, record above zero, are queued as corrected for
        // takeCorrectedReplies.
        if (replies->record > 0)
            m_corrected.append({replies->question, replies->record});
        break;
    case RobotRepliesFate::Stood:
        break;
    }
    // Once decided, corrected or stood, the entry is dropped, so each batch is judged once.
    m_robotReplies.erase(replies);
}

void ChatWindowDriver::learnFrom(const LearnPair &pair, const QString &buyer) {
    // Without a lookup the known answer is empty; the pair is stored as self-learned only when it
    // does not repeat that answer and a store is set.
    const QString known = m_lookup ? m_lookup(buyer, pair.question) : QString();
    if (!pair.repeats(known) && m_store)
        m_store->storeSelfLearned(pair.question, pair.answer + QLatin1Char(' '));
}

BuyerMessage ChatWindowDriver::readConversationMessage(bool learn, WindowId window) {
    BuyerMessage read;
    scanConversations(read, learn, window);
    return read;
}

BuyerMessage ChatWindowDriver::readWorkbenchMessage(bool learn, WindowId window) {
    BuyerMessage read;
    read.workbench = true;
    scanWorkbenches(read, learn, window);
    return read;
}

BuyerMessage ChatWindowDriver::readNextMessage(bool learn) {
    BuyerMessage read;
    scanConversations(read, learn, kNoWindow);
    // Workbenches are scanned only when no conversation window gave a message.
    if (read.message.isEmpty()) {
        read.workbench = true;
        scanWorkbenches(read, learn, kNoWindow);
    }
    return read;
}

void ChatWindowDriver::scanConversations(BuyerMessage &read, bool learn, WindowId window) {
    for (WindowId w : m_finder.conversationWindows(window)) {
        const ChatWindowFinder::ChatWindow c = m_finder.conversation(w);
        if (!c.titled)
            continue;
        // Each window's names are filled in before it is checked and cleared when it fails, so a
        // skipped window leaves no buyer behind.
        read.buyer = c.buyer;
        read.account = c.account;
        if (!c.served) {
            noteServing(c, false);
            read.buyer.clear();
            continue;
        }
        const HistoryDocument doc = getHistoryDocument(c.panes.browser);
        noteServing(c, doc.ok());
        switch (doc.status) {
        case DocumentStatus::Ok:
            break;
        // A window that did not answer or whose page is not there yet is skipped; the next may
        // still give its page.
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
        // The conversation's title is its key, and no chat pane is passed; the first new message
        // ends the scan and leaves later windows for the next call.
        if (evaluate(readHistoryPage(doc.innerHtml), c.title, learn, kNoWindow, read) == Outcome::NewMessage)
            return;
    }
}

void ChatWindowDriver::scanWorkbenches(BuyerMessage &read, bool learn, WindowId window) {
    // A system prompt is closed before the workbenches are walked.
    dismissSystemPrompt();
    for (WindowId w : m_finder.workbenchWindows(window)) {
        const ChatWindowFinder::ChatWindow c = m_finder.workbench(w);
        if (!c.titled)
            continue;
        read.account = c.account;
        if (!c.served) {
            noteServing(c, false);
            read.buyer.clear();
            continue;
        }
        const HistoryDocument doc = getHistoryDocument(c.panes.browser);
        noteServing(c, doc.ok());
        // A page without a body only skips this workbench; any other failure ends the scan, unlike
        // conversations, where a window that gave no answer or a failure code is only skipped.
        if (doc.status == DocumentStatus::NoBody) {
            read.buyer.clear();
            continue;
        }
        if (!doc.ok()) {
            read.buyer.clear();
            return;
        }
        const QList<HistoryMessage> page = readHistoryPage(doc.innerHtml);
        const HistoryMessage *first = HistoryReader::firstBuyerMessage(page, read.account);
        if (!first) {
            const QString &html = doc.innerHtml;
            // A page with no buyer message that shows the shake notice and not the account's own
            // name is reported as a shake from the neutral buyer, with the page kept in the memo;
            // the scan then goes on.
            if (html.contains(kShake) && !html.contains(read.account)) {
                read.message = kShake;
                read.kind = BuyerMessage::Kind::Shake;
                m_memo.insert(c.title, ConversationMemo{ConversationMemo::State::WorkbenchPage, html});
                read.buyer = kNeutralBuyer;
                read.window = w;
            }
            continue;
        }
        // A first message from one of the shop's own accounts names no buyer.
        if (m_accounts.isShopsOwn(first->author)) {
            read.buyer.clear();
            continue;
        }
        read.buyer = first->author;
        read.window = w;
        // The key is title plus buyer, as memoKeyOf builds it, so each buyer shown in one
        // workbench keeps its own memo.
        if (evaluate(page, c.title + read.buyer, learn, c.chatPane, read) == Outcome::NewMessage)
            return;
    }
}

void ChatWindowDriver::noteServing(const ChatWindowFinder::ChatWindow &c, bool readable) {
    // Only the diagnostic log reads this: with it off the monitoring pass
    // keeps no book of its windows.
    if (!lcChat().isInfoEnabled() && !lcChat().isDebugEnabled())
        return;
    // Serving means served and readable; a log line is written only when this changes for a
    // window, or the first time it is seen.
    const bool serving = c.served && readable;
    const auto known = m_serving.constFind(c.window);
    if (known != m_serving.cend() && *known == serving)
        return;
    if (serving)
        qCInfo(lcChat) << "serving window" << c.window << "of account" << c.account;
    else if (known != m_serving.cend())
        qCInfo(lcChat) << "window" << c.window << "of account" << c.account
                       << (c.served ? "no longer gives its history" : "is no longer a whole chat window");
    else
        qCDebug(lcChat) << "window" << c.window << "of account" << c.account
                        << (c.served ? "gives no history" : "is not served (account, or panes missing)");
    // Closed windows are forgotten now and then; asking after each on every
    // pass would cost a round trip to the chat client per window.
    if (m_serving.size() > 256)
        m_serving.removeIf([this](QHash<WindowId, bool>::iterator it) { return !m_desktop.exists(it.key()); });
    m_serving.insert(c.window, serving);
}

// --------------------------------------------------------------- writers

bool ChatWindowDriver::writeConversationReply(const QString &name, const QString &text, ReplyMode mode,
                                              WindowId window) {
    // false selects conversation windows for the writer; writeWorkbenchReply passes true.
    return m_writer.writeNamed(false, name, text, mode, window);
}

bool ChatWindowDriver::writeWorkbenchReply(const QString &name, const QString &text, ReplyMode mode,
                                           WindowId window) {
    return m_writer.writeNamed(true, name, text, mode, window);
}

ReplyDelivery ChatWindowDriver::writeReplyTo(const BuyerMessage &to, const QString &text, ReplyMode mode,
                                             bool emptyFirst) {
    return m_writer.writeTo(to, text, mode, emptyFirst);
}

// Rebuilds the key the scans used: a workbench's current title plus the buyer, or for a
// conversation buyer, separator and account, the form of a conversation window's title.
QString ChatWindowDriver::memoKeyOf(const BuyerMessage &from) {
    return from.workbench ? m_desktop.windowText(from.window, Desktop::kTitleBuffer) + from.buyer
                          : from.buyer + kTitleSeparator + from.account;
}

void ChatWindowDriver::noteWordsAnswered(const BuyerMessage &from) {
    // Only a first-sentence report that carried the buyer's words counts.
    if (from.kind != BuyerMessage::Kind::FirstSentence || from.words.isEmpty())
        return;
    const QString key = memoKeyOf(from);
    const auto memo = m_memo.constFind(key);
    // Only a memo still in its first-sentence state is moved on, to Reported with the words as its
    // text; any later state is left alone.
    if (memo != m_memo.cend() && memo->state == ConversationMemo::State::FirstSentence)
        m_memo.insert(key, ConversationMemo{ConversationMemo::State::Reported, from.words});
}

BuyerMessage ChatWindowDriver::readWrittenMeanwhile(const BuyerMessage &from) {
    // The answer names the same conversation as from; its kind stays None unless the buyer wrote a
    // message after the one reported.
    BuyerMessage read;
    read.account = from.account;
    read.buyer = from.buyer;
    read.workbench = from.workbench;
    read.window = from.window;
    // A shake from a workbench page without a sender names nobody to ask.
    if (from.buyer == kNeutralBuyer || !m_finder.stillTitled(from))
        return read;
    const WindowId w = from.window;
    const QString title = m_desktop.windowText(w, Desktop::kTitleBuffer);
    const WindowId chat = from.workbench ? m_finder.workbenchChatPane(w) : w;
    const WindowId browser = chat ? m_finder.findPanes(chat).browser : kNoWindow;
    // The key is built as the scans build it, so the reported place and memo found here are the
    // ones stored when from was read.
    const QString key = from.workbench ? title + from.buyer : title;
    const HistoryDocument doc = browser ? getHistoryDocument(browser) : HistoryDocument{};
    if (!doc.ok())
        return read;
    const QList<HistoryMessage> page = readHistoryPage(doc.innerHtml);
    // A workbench that now shows another buyer first has nothing of this buyer's.
    if (from.workbench && HistoryReader::firstBuyerOf(page, from.account) != from.buyer)
        return read;
    // Only a later message of the buyer is new: the one read stands last as
    // long as the chat client has not shown the reply yet.
    const qsizetype b = HistoryReader::lastMessageOf(page, from.buyer);
    // When the buyer's last message still sits at the place stored when it was reported, nothing
    // was written since.
    if (b < 0 || m_reportedAt.value(key) == HistoryReader::placeOf(page, b))
        return read;
    // No learning and no ending of the workbench's conversation here: a
    // page the robot has answered is the next tick's to look at.
    if (evaluate(page, key, false, kNoWindow, read) != Outcome::NewMessage) {
        // A reading with nothing new may still carry a message or kind; both are cleared so that
        // only a new message is returned.
        read.message.clear();
        read.kind = BuyerMessage::Kind::None;
    }
    return read;
}

void ChatWindowDriver::noteRobotReply(const BuyerMessage &to, const QString &text, const QString &question,
                                      int record) {
    // A shake from a workbench page without a sender has no buyer to judge by.
    if (to.buyer.isEmpty() || to.buyer == kNeutralBuyer)
        return;
    const QString key = memoKeyOf(to);
    const QString at = m_reportedAt.value(key);
    // Without a reported place there is nothing to judge the reply against.
    if (at.isEmpty())
        return;
    RobotReplies &replies = m_robotReplies[key];
    // A reply to a newer report starts a fresh batch; replies to the same report are gathered
    // together.
    if (replies.answeredAt != at)
        replies = RobotReplies{at, {}, {}, 0};
    replies.texts << text;
    // The question and record are kept only for replies that came from a record, and the latest
    // such reply replaces them.
    if (record > 0) {
        replies.question = question;
        replies.record = record;
    }
}

// The list is handed over and emptied, so each corrected reply is returned once.
QList<CorrectedReply> ChatWindowDriver::takeCorrectedReplies() { return std::exchange(m_corrected, {}); }

} // namespace sabeli
