#pragma once
// Finds, reads and writes the chat client's windows: single conversation
// windows ("BUYER - ACCOUNT") and the customer-service workbench. Keeps the
// conversation memo that tells a new buyer message from one already
// reported, and learns the seller's own answers.
#include "base/Interfaces.h"
#include "chat/BuyerMessage.h"
#include "chat/HistoryPage.h"
#include "chat/ReplyMode.h"
#include "platform/Desktop.h"
#include "settings/SabeliApp.h"

#include <QHash>
#include <QString>

#include <functional>

namespace sabeli {

// Where the seller's answers learned from a conversation go: a self-learned
// record (topic 99999, manual knowledge base). The values are data, never
// part of a statement.
class LearnedAnswerStore {
public:
    virtual ~LearnedAnswerStore() = default;
    virtual bool storeSelfLearned(const QString &question, const QString &answer) = 0;
};

// What the conversation memo holds for one conversation: nothing yet, the
// message last reported, or what the reader did instead. The reader's own
// states are kept apart from reported texts, so that no buyer can write a
// text that the reader takes for one of them.
struct ConversationMemo {
    enum class State {
        Fresh,          // never reported
        Reported,       // `text` is the message last reported
        FirstSentence,  // the first-sentence marker (or the parcel query) in `text` was reported
        Learned,        // a learning attempt was made; nothing more is learned
        WorkbenchPage,  // a workbench shake without a sender: `text` is the page's markup
    };
    State state = State::Fresh;
    QString text;

    // True when `message` is what this memo says was reported last. A
    // marker reported in place of the words never equals the words, even
    // when a buyer writes the marker's text.
    bool holds(const QString &message) const { return state == State::Reported && text == message; }
    bool operator==(const ConversationMemo &) const = default;
};

// The knowledge base's plain answer for a buyer's question (empty when it
// has none); learning skips a seller answer equal to it.
using AnswerLookup = std::function<QString(const QString &buyer, const QString &question)>;

class ChatWindowDriver {
public:
    ChatWindowDriver(Desktop &desktop, const ServedAccountList &accounts);

    void setEvents(EventSink *events) { m_events = events; }
    void setMessages(MessageSink *messages) { m_messages = messages; }
    void setLearnedAnswerStore(LearnedAnswerStore *store) { m_store = store; }
    void setAnswerLookup(AnswerLookup lookup) { m_lookup = std::move(lookup); }
    // The settings file that receives the workbench's buyer page (setup/test).
    void setSettings(const IniFile *settings) { m_settings = settings; }

    // --- titles --------------------------------------------------------
    // Buyer before the first " - ", account after it; false without " - ".
    static bool splitConversationTitle(const QString &title, QString &buyer, QString &account);
    // The text between the first "(" and the first ")" when the title holds
    // ")"; otherwise what stands before " -" in "ACCOUNT -客服工作台" (the
    // two characters before "客服工作台" are dropped, whatever they are).
    static QString workbenchAccount(const QString &title);
    // The buyer named on a workbench's buyer-information page; `buyer` is
    // left unchanged when no rule finds one.
    static void buyerFromInfoPage(const QString &html, QString &buyer);
    // `text` as the body of a JavaScript string literal in single quotes.
    static QString escapeJavaScriptString(const QString &text);

    // --- discovery -----------------------------------------------------
    HistoryDocument GetHistoryDocument(WindowId browserServer,
                                       DocumentRoute route = DocumentRoute::WithAccessibility);
    // Current input-box text of a served conversation window, trimmed;
    // `text` left unchanged when the window does not qualify.
    void GetInputText(WindowId conversation, QString &text);
    void GetWorkbenchInputText(const QString &account, WindowId workbench, QString &text);
    void GetWorkbenchBuyer(WindowId workbench, QString &buyer);
    bool OpenInWorkbenchBrowser(const QString &address, WindowId workbench);
    void DismissSystemPrompt();

    // --- history readers -----------------------------------------------
    // The first window with something new ends the scan; when none has, the
    // names of the last window scanned stay in the result. A window handle
    // limits the scan to that top-level window.
    BuyerMessage ReadConversationMessage(bool learn, WindowId window = kNoWindow);
    BuyerMessage ReadWorkbenchMessage(bool learn, WindowId window = kNoWindow);
    // One read as a monitoring tick does it: the conversation windows, then
    // the workbench when they report nothing (the workbench scan starts from
    // the names the conversation scan left).
    BuyerMessage ReadNextMessage(bool learn);

    // --- reply writers -------------------------------------------------
    // `name`: the buyer for a conversation window, the seller account for
    // the workbench. Text holding "{\rtf" is rich text. A window handle
    // starts there and empties the input box before writing. True when the
    // text reached at least one input box (and was sent, when asked); a text
    // that could not be put into a box is not sent from it.
    bool WriteConversationReply(const QString &name, const QString &text, ReplyMode mode,
                                WindowId window = kNoWindow);
    bool WriteWorkbenchReply(const QString &name, const QString &text, ReplyMode mode,
                             WindowId window = kNoWindow);

    // To exactly the conversation `to` was read from: its window, while it
    // still shows that buyer with that account (for the workbench: while its
    // buyer is still the one it showed). Never another account's window of
    // the same buyer. `emptyFirst` empties the input box before writing.
    ReplyDelivery WriteReplyTo(const BuyerMessage &to, const QString &text, ReplyMode mode,
                               bool emptyFirst = false);

    // The words of a first message (`from.words`) were answered besides
    // the greeting: the memo holds them as reported, so that the next read
    // of the same message is the same question.
    void noteWordsAnswered(const BuyerMessage &from);

    // The conversation `from` was read from, read once more between two
    // replies of one tick: what the buyer wrote meanwhile is reported as a
    // new message (and kept in the memo as such), since the robot's next
    // reply would otherwise stand after it and make it look answered. None
    // when the buyer wrote nothing since, or the conversation is gone.
    BuyerMessage ReadWrittenMeanwhile(const BuyerMessage &from);

    // --- memo ----------------------------------------------------------
    QHash<QString, ConversationMemo> &memo() { return m_memo; }
    const QHash<QString, ConversationMemo> &memo() const { return m_memo; }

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

private:
    enum class Outcome { NewMessage, GoOn };

    void scanConversations(BuyerMessage &read, bool learn, WindowId window);
    void scanWorkbenches(BuyerMessage &read, bool learn, WindowId window);
    // The history of `read.buyer` with `read.account`; `read.workbench` says
    // which kind of window it came from.
    Outcome evaluate(const QList<HistoryMessage> &page, const QString &key, bool learn, WindowId chatPane,
                     BuyerMessage &read);
    void learnAnswer(const QList<HistoryMessage> &after, const QString &buyer, const QString &account,
                     const QString &key);
    WindowId browserBelow(WindowId simpleBrowser);
    // The buyer a workbench's history shows now; empty when it cannot be read.
    QString workbenchBuyer(WindowId workbench, const QString &account);
    // One window of each kind: true when the text reached its input box.
    bool writeConversationWindow(WindowId w, const QString &text, ReplyMode mode, bool emptyFirst);
    bool writeWorkbenchWindow(WindowId w, const QString &text, ReplyMode mode, bool emptyFirst);
    // Posts a backspace for each of `characters`, then gives the chat client
    // a moment to take them.
    void eraseInput(WindowId input, qsizetype characters);
    // True when the input box holds exactly `text` (blanks at the ends aside).
    bool boxHolds(WindowId input, const QString &text);
    // False when the text did not get into the box. `plainByReplace`: plain
    // text replaces the selection (a conversation window) instead of going
    // through the clipboard (the workbench).
    bool writeInput(WindowId input, const QString &current, const QString &text, bool plainByReplace,
                    bool emptyFirst);
    void reportEvent(const QString &text);

    Desktop &m_desktop;
    const ServedAccountList &m_accounts;
    EventSink *m_events = nullptr;
    MessageSink *m_messages = nullptr;
    LearnedAnswerStore *m_store = nullptr;
    AnswerLookup m_lookup;
    const IniFile *m_settings = nullptr;
    QHash<QString, ConversationMemo> m_memo;
    // Where the message last reported for a memo key stands in its page (the
    // head's time and its place), so that a later message with the same
    // words is told from it.
    QHash<QString, QString> m_reportedAt;
};

} // namespace sabeli
