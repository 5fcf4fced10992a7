#pragma once
// The chat client's windows as the robot uses them: single conversation
// windows ("BUYER - ACCOUNT") and the customer-service workbench. A thin
// front over the window finder (ChatWindowFinder), the history reader
// (HistoryReader, a pure reading of a page against the conversation memo)
// and the reply writer (ReplyWriter). It keeps the conversation memo,
// carries out what a reading asks for (events, the memo, ending a
// workbench conversation) and learns the seller's own answers it returns.
#include "base/Interfaces.h"
#include "chat/BuyerMessage.h"
#include "chat/ChatWindowFinder.h"
#include "chat/ConversationMemo.h"
#include "chat/HistoryPage.h"
#include "chat/HistoryReader.h"
#include "chat/ReplyMode.h"
#include "chat/ReplyWriter.h"
#include "platform/Desktop.h"
#include "settings/SabeliApp.h"

#include <QHash>
#include <QString>

#include <functional>
#include <optional>

namespace sabeli {

// Where the seller's answers learned from a conversation go: a self-learned
// record (topic 99999, manual knowledge base). The values are data, never
// part of a statement.
class LearnedAnswerStore {
public:
    virtual ~LearnedAnswerStore() = default;
    virtual bool storeSelfLearned(const QString &question, const QString &answer) = 0;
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

    // --- titles (ChatWindowFinder) --------------------------------------
    static std::optional<ChatWindowFinder::ConversationTitle> splitConversationTitle(const QString &title) {
        return ChatWindowFinder::splitConversationTitle(title);
    }
    static QString workbenchAccount(const QString &title) { return ChatWindowFinder::workbenchAccount(title); }
    // The buyer named on a workbench's buyer-information page; `known` when
    // no rule finds one. A known name of "会员" (member) gives way to the
    // page's user id.
    static QString buyerFromInfoPage(const QString &html, QString known);
    // `text` as the body of a JavaScript string literal in single quotes.
    static QString escapeJavaScriptString(const QString &text);

    // --- discovery -----------------------------------------------------
    HistoryDocument getHistoryDocument(WindowId browserServer,
                                       DocumentRoute route = DocumentRoute::WithAccessibility);
    // Current input-box text of a served conversation window, trimmed;
    // nothing when the window does not qualify.
    std::optional<QString> getInputText(WindowId conversation);
    std::optional<QString> getWorkbenchInputText(const QString &account, WindowId workbench);
    // The buyer of a workbench as its information page names them; `known`
    // when the page cannot be read or names nobody.
    QString getWorkbenchBuyer(WindowId workbench, QString known);
    bool openInWorkbenchBrowser(const QString &address, WindowId workbench);
    void dismissSystemPrompt();

    // --- history readers -----------------------------------------------
    // The first window with something new ends the scan; when none has, the
    // names of the last window scanned stay in the result. A window handle
    // limits the scan to that top-level window.
    BuyerMessage readConversationMessage(bool learn, WindowId window = kNoWindow);
    BuyerMessage readWorkbenchMessage(bool learn, WindowId window = kNoWindow);
    // One read as a monitoring tick does it: the conversation windows, then
    // the workbench when they report nothing (the workbench scan starts from
    // the names the conversation scan left).
    BuyerMessage readNextMessage(bool learn);

    // --- reply writers -------------------------------------------------
    // `name`: the buyer for a conversation window, the seller account for
    // the workbench. Text holding "{\rtf" is rich text. A window handle
    // starts there and empties the input box before writing. True when the
    // text reached at least one input box (and was sent, when asked); a text
    // that could not be put into a box is not sent from it.
    bool writeConversationReply(const QString &name, const QString &text, ReplyMode mode,
                                WindowId window = kNoWindow);
    bool writeWorkbenchReply(const QString &name, const QString &text, ReplyMode mode,
                             WindowId window = kNoWindow);

    // To exactly the conversation `to` was read from: its window, while it
    // still shows that buyer with that account (for the workbench: while its
    // buyer is still the one it showed). Never another account's window of
    // the same buyer. `emptyFirst` empties the input box before writing.
    ReplyDelivery writeReplyTo(const BuyerMessage &to, const QString &text, ReplyMode mode,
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
    BuyerMessage readWrittenMeanwhile(const BuyerMessage &from);

    // The robot sent `text` to the conversation `to` was read from, in reply
    // to the buyer's message read last there; `record` (0: none) answered the
    // buyer's `question`. Later reads of that conversation tell whether the
    // seller corrected it by hand (HistoryReader::judge).
    void noteRobotReply(const BuyerMessage &to, const QString &text, const QString &question, int record);
    // The robot's answers the seller corrected since the last call.
    QList<CorrectedReply> takeCorrectedReplies();

    // --- memo ----------------------------------------------------------
    QHash<QString, ConversationMemo> &memo() { return m_memo; }
    const QHash<QString, ConversationMemo> &memo() const { return m_memo; }

    // The panes of a conversation or workbench (ChatWindowFinder).
    using ChatPanes = ChatWindowFinder::ChatPanes;
    ChatPanes findPanes(WindowId container) { return m_finder.findPanes(container); }
    WindowId workbenchChatPane(WindowId workbench) { return m_finder.workbenchChatPane(workbench); }
    WindowId workbenchInfoBrowser(WindowId workbench) { return m_finder.workbenchInfoBrowser(workbench); }
    WindowId inputBox(WindowId inputPane) { return m_finder.inputBox(inputPane); }

private:
    enum class Outcome { NewMessage, GoOn };

    void scanConversations(BuyerMessage &read, bool learn, WindowId window);
    void scanWorkbenches(BuyerMessage &read, bool learn, WindowId window);
    // Reads the history of `read.buyer` with `read.account` (`read.workbench`
    // says which kind of window it came from) and carries out the reading;
    // `chatPane`: the workbench pane whose conversation an answered page ends.
    Outcome evaluate(const QList<HistoryMessage> &page, const QString &key, bool learn, WindowId chatPane,
                     BuyerMessage &read);
    // Stores the seller's answer unless the knowledge base already gives it.
    void learnFrom(const LearnPair &pair, const QString &buyer);
    void reportEvent(const QString &text);
    // The memo key of the conversation a message was read from.
    QString memoKeyOf(const BuyerMessage &from);
    // Looks at the robot's replies to the conversation under `key` in its page.
    void judgeRobotReplies(const QList<HistoryMessage> &page, const QString &key, const BuyerMessage &read);
    // Writes to the diagnostic log when a window starts or stops being
    // served (found whole and its history readable), once per change.
    void noteServing(const ChatWindowFinder::ChatWindow &c, bool readable);

    Desktop &m_desktop;
    const ServedAccountList &m_accounts;
    ChatWindowFinder m_finder;
    ReplyWriter m_writer;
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
    // The robot's replies per memo key, until the seller's next message or
    // the buyer's decides them.
    QHash<QString, RobotReplies> m_robotReplies;
    QList<CorrectedReply> m_corrected;
    // Whether each window looked at was served when last looked at.
    QHash<WindowId, bool> m_serving;
};

} // namespace sabeli
