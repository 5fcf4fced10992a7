#include "panel/AnswerPanel.h"

#include "answer/ChoiceLearning.h"
#include "chat/ChatClientNames.h"
#include "kb/Keywords.h"
#include "kb/KnowledgeBase.h"
#include "panel/PanelLogging.h"

#include <algorithm>
#include <iterator>

namespace sabeli {

namespace {

const QString kSetup = QStringLiteral("setup");

} // namespace

QRect panelRectUnder(const QRect &window) {
    return QRect(window.left(), window.top() + window.height(), window.width(), kPanelHeight);
}

PanelPlace panelPlaceFor(const QRect &window, const QRect &screen) {
    const QRect under = panelRectUnder(window);
    if (screen.isEmpty() || under.bottom() <= screen.bottom())
        return {under, false};
    const QRect above = under.translated(0, -window.height() - kPanelHeight);
    if (above.top() >= screen.top())
        return {above, false};
    // Inside the window, on the screen's bottom edge or the window's,
    // whichever is higher.
    const int bottom = std::min(window.bottom(), screen.bottom());
    return {QRect(window.left(), bottom - kPanelHeight + 1, window.width(), kPanelHeight), true};
}

int lineOfDeleteCommand(int command) {
    for (int line = 0; line < int(std::size(kDeleteLineCommands)); ++line)
        if (kDeleteLineCommands[line] == command)
            return line;
    return -1;
}

AnswerPanel::AnswerPanel(Parts parts, PanelWindow &window)
    : m_parts(parts), m_window(window), m_driver(parts.desktop, parts.app.accounts), m_candidates(parts.engine) {
    m_driver.setEvents(parts.events);
    m_driver.setMessages(&parts.messages);
}

void AnswerPanel::initialise() {
    m_state.autoSelect = m_parts.app.settings().read(kSetup, kAutoSelectKey) == QLatin1String("true");
}

void AnswerPanel::panelTick() {
    Desktop &desktop = m_parts.desktop;
    const WindowId foreground = desktop.foreground();
    if (m_window.isPanel(foreground)) {
        // The seller works in the panel: it stays while its window does.
        if (m_state.tracked != kNoWindow &&
            (!desktop.exists(m_state.tracked) || desktop.isMinimized(m_state.tracked)))
            m_window.hidePanel();
        return;
    }
    if (foreground == kNoWindow || !desktop.exists(foreground)) {
        m_state.tracked = kNoWindow;
        m_window.hidePanel();
        return;
    }
    // A window the panel does not serve is neither read nor written: the
    // first candidate chosen by itself would otherwise land in a window the
    // robot answers, or one of another seller.
    if (!attachToWindow(foreground)) {
        m_window.hidePanel();
        return;
    }
    if (++m_state.ticks % kTicksPerLook != 0)
        return;
    look(foreground);
}

QString AnswerPanel::readInputBox(WindowId foreground) {
    const QString text = m_driver.getInputText(foreground).value_or(QString());
    if (!text.isEmpty()) {
        m_state.mode = PanelMode::Conversation;
        return text;
    }
    const QString workbenchText =
        m_driver.getWorkbenchInputText(m_state.trackedAccount, foreground).value_or(QString());
    if (!workbenchText.isEmpty())
        m_state.mode = PanelMode::Workbench;
    return workbenchText;
}

void AnswerPanel::look(WindowId foreground) {
    QString buyer;
    QString text = readInputBox(foreground);
    m_state.lastInputText = m_state.lastInputText.trimmed();
    // A box that holds just what the panel put there is not the seller
    // typing: the buyer's next message is still read and listed.
    const bool ownInput = !text.isEmpty() && text == m_state.panelInput;
    if (!ownInput)
        m_state.panelInput.clear();
    if (text.isEmpty() || ownInput) {
        text.clear();
        // The panel's own reader does not learn: the monitoring loop learns
        // the seller's answers from every served conversation already, and a
        // second reader would store each of them twice.
        constexpr bool learn = false;
        BuyerMessage read = m_driver.readConversationMessage(learn, foreground);
        if (!read.account.isEmpty())
            m_state.trackedAccount = read.account;
        buyer = read.buyer;
        text = read.message;
        if (!text.isEmpty()) {
            m_state.mode = PanelMode::Conversation;
        } else {
            read = m_driver.readWorkbenchMessage(learn, foreground);
            if (!read.account.isEmpty()) {
                m_state.trackedAccount = read.account;
                buyer = read.buyer;
            }
            text = read.message;
            if (!text.isEmpty())
                m_state.mode = PanelMode::Workbench;
        }
        // The box is empty again and the chosen candidate's question no
        // longer waits: the seller sent it.
        if (m_pendingChoice && !ownInput && (buyer != m_pendingChoice->buyer || text != m_pendingChoice->question))
            commitChoice();
    } else if (text != m_state.lastInputText) {
        const QString &last = m_state.lastInputText;
        if (m_state.searchArmed && !m_state.busy && (!text.contains(last) || text.startsWith(last))) {
            m_state.busy = true;
            m_state.lastInputText = text;
            fillFromTypedText(text);
            m_state.busy = false;
        } else if (!m_state.busy) {
            m_state.lastInputText = text;
            m_state.searchArmed = true;
        }
    }

    if (m_state.buyerName != buyer)
        m_state.buyerName = buyer;
    if (!buyer.isEmpty() && m_buyerInfo)
        m_buyerInfo();
    if (buyer.isEmpty() || text.isEmpty())
        return;

    m_state.lastQuestion = text;
    fillFromQuestion(buyer, text);
    if (m_lines.isEmpty() && !m_parts.app.deploy.panelText.isEmpty())
        showLines({defaultTextLine(m_parts.app.deploy.panelText)});
    if (m_state.autoSelect && !m_lines.isEmpty()) {
        const CandidateLine &first = m_lines.front();
        // The rich form whenever there is one: the seller sees it before it
        // goes. Only into an empty box: a box that holds anything, even the
        // panel's own earlier choice, may be the seller's by now.
        writeInput(first.formatted.isEmpty() ? answerOfLine(first.text) : first.formatted, false, true);
        m_state.lastInputText = readInputBox(foreground);
        m_state.panelInput = m_state.lastInputText;
    }
}

bool AnswerPanel::attachToWindow(WindowId window) {
    Desktop &desktop = m_parts.desktop;
    const QString title = desktop.windowText(window, Desktop::kInputBuffer);
    const QString className = desktop.className(window).left(Desktop::kTitleBuffer);
    QString account;
    if (title.contains(chatclient::kWorkbenchMark)) {
        account = ChatWindowDriver::workbenchAccount(title);
        m_state.mode = PanelMode::Workbench;
    } else if (className == chatclient::kFrameClass) {
        const auto split = ChatWindowDriver::splitConversationTitle(title);
        if (!split)
            return false;
        account = split->account;
        m_state.buyerName = split->buyer;
    } else {
        return false;
    }
    // An account the robot answers by itself gets no panel; any other
    // switch value is an account the seller answers, as the monitoring loop
    // reads it.
    const ServedAccountList &accounts = m_parts.app.accounts;
    if (!accounts.contains(account) || accounts.autoSend(account) == 1)
        return false;

    const QRect windowRect = desktop.rect(window);
    const PanelPlace place = panelPlaceFor(windowRect, m_window.screenArea(windowRect));
    m_window.dock(place.rect);
    // Behind the window it docks to, so that it never covers another
    // program's window that comes in front; over the window's own edge it
    // stays in front, or it could not be seen at all.
    if (place.overWindow)
        m_window.placeInFront();
    else
        m_window.placeBehind(window);
    if (m_state.tracked != window) {
        m_state.tracked = window;
        showLines({});
    }
    m_window.hideMainWindow();
    return true;
}

void AnswerPanel::showLines(CandidateLines lines) {
    m_lines = std::move(lines);
    m_linesBuyer.clear();
    m_linesQuestion.clear();
    m_selected = -1;
    m_state.formattedAnswers.clear();
    QStringList texts;
    for (const CandidateLine &line : m_lines) {
        texts << line.text;
        m_state.formattedAnswers << line.formatted;
    }
    m_window.showLines(texts);
}

void AnswerPanel::fillFromQuestion(const QString &buyer, const QString &question) {
    showLines(m_candidates.forQuestion(m_parts.topics, buyer, question));
    m_linesBuyer = buyer;
    m_linesQuestion = question;
}

void AnswerPanel::fillFromTypedText(const QString &text) {
    showLines(m_candidates.forTypedText(text));
}

void AnswerPanel::commitChoice() {
    if (!m_pendingChoice)
        return;
    const Choice choice = *m_pendingChoice;
    m_pendingChoice.reset();
    if (m_parts.recorder)
        m_parts.recorder->chosen(choice.question, choice.record);
    if (!m_parts.app.learnChoices)
        return;
    const ChoiceLearned learned = learnChosenQuestion(m_parts.kb, choice.record, choice.question);
    if (learned == ChoiceLearned::Learned && m_parts.events)
        m_parts.events->reportEvent(QStringLiteral("已学会：") + choice.question);
    else if (learned == ChoiceLearned::Failed && m_parts.events)
        m_parts.events->reportEvent(QStringLiteral("没有学会“%1”：%2").arg(choice.question, m_parts.kb.lastError()));
}

void AnswerPanel::chooseCandidate(int index, bool send) {
    if (index < 0 || index >= m_lines.size())
        return;
    const CandidateLine &line = m_lines[index];
    const QString answer = answerOfLine(line.text);
    m_state.lastInputText = answer;
    const bool rich = !line.formatted.isEmpty() && m_parts.app.fontColor;
    const bool written = writeInput(rich ? line.formatted : answer, send, false);
    // Only a stored answer for a buyer's question is a choice to count;
    // the last one written stands for the question until it goes out.
    if (written && line.recordId > 0 && !m_linesQuestion.isEmpty()) {
        m_pendingChoice = Choice{m_linesBuyer, m_linesQuestion, line.recordId};
        if (send)
            commitChoice();
    }
    // The change this makes in the input box is the panel's own, not a
    // reason to search, nor the seller typing.
    m_state.searchArmed = false;
    m_state.panelInput.clear();
    if (m_state.tracked != kNoWindow && !send)
        m_state.panelInput = readInputBox(m_state.tracked);
}

bool AnswerPanel::writeInput(const QString &text, bool send, bool onlyIfEmpty) {
    const ReplyMode mode{.send = send, .close = false, .onlyIfEmpty = onlyIfEmpty};
    if (m_state.mode == PanelMode::Workbench)
        return m_driver.writeWorkbenchReply(m_state.trackedAccount, text, mode, m_state.tracked);
    // The conversation the panel is docked to, and no other window of its
    // buyer: the tracked window's title names the buyer and the account.
    if (m_state.tracked != kNoWindow) {
        const auto title =
            ChatWindowDriver::splitConversationTitle(m_parts.desktop.windowText(m_state.tracked, Desktop::kTitleBuffer));
        if (!title)
            return false;
        BuyerMessage to;
        to.window = m_state.tracked;
        to.buyer = title->buyer;
        to.account = title->account;
        return m_driver.writeReplyTo(to, text, mode, true) == ReplyDelivery::Delivered;
    }
    return m_driver.writeConversationReply(m_state.buyerName, text, mode);
}

void AnswerPanel::onHotKey(int index) {
    if (index >= 0 && index < m_lines.size())
        chooseCandidate(index, false);
}

void AnswerPanel::onArrowKey(int virtualKey) {
    if (virtualKey != kKeyUp && virtualKey != kKeyDown)
        return;
    if ((m_state.lastInputText.size() >= kArrowTextLimit && m_state.searchArmed) || m_lines.isEmpty())
        return;
    int line = m_selected + (virtualKey == kKeyDown ? 1 : -1);
    if (line < 0)
        line = int(m_lines.size()) - 1;
    else if (line >= m_lines.size())
        line = 0;
    chooseCandidate(line, false);
    m_selected = line;
    m_window.showSelection(line);
}

void AnswerPanel::onLineSelected(int line) {
    m_selected = line >= 0 && line < m_lines.size() ? line : -1;
    if (m_selected >= 0)
        chooseCandidate(m_selected, false);
}

void AnswerPanel::onLineDoubleClicked(int line) {
    if (line >= 0 && line < m_lines.size())
        chooseCandidate(line, true);
}

void AnswerPanel::returnFocus() {
    Desktop &desktop = m_parts.desktop;
    if (m_state.tracked != kNoWindow && desktop.exists(m_state.tracked) && !desktop.isMinimized(m_state.tracked))
        desktop.setForeground(m_state.tracked);
}

void AnswerPanel::onAdd() {
    if (!m_editor)
        return;
    EditorRecord record;
    record.question = m_state.lastQuestion;
    m_editor(record);
}

void AnswerPanel::onDeleteCommand(int command) {
    const int line = lineOfDeleteCommand(command);
    if (line < 0 || line >= m_lines.size() || m_lines[line].recordId == 0 || !m_editor)
        return;
    const RowSet rows = m_parts.kb.selectQuestion(m_lines[line].recordId);
    if (rows.isEmpty())
        return;
    EditorRecord record;
    try {
        const Row &row = rows.at(0);
        const QuestionParts parts = splitQuestion(row.text(u"question"));
        record.recordId = QString::number(row.integer(u"id"));
        record.parentId = QString::number(row.integer(u"parent"));
        record.question = parts.question;
        record.keywords = parts.keywords.join(QLatin1Char(' '));
        record.answer = row.text(u"answer").trimmed();
        // Kept, so that the editor shows and saves the rich answer it has.
        record.storedRtf = row.optionalText(u"rtf").value_or(QString());
    } catch (const DbError &e) {
        qCWarning(lcPanel) << "the chosen record cannot be read for editing:" << e.description();
        return;
    }
    m_editor(record);
}

void AnswerPanel::onAutoSelect(bool on) {
    m_state.autoSelect = on;
    m_parts.app.settings().write(kSetup, kAutoSelectKey, on ? QStringLiteral("true") : QStringLiteral("false"));
    if (on)
        m_parts.messages.message(kAutoSelectNotice);
}

} // namespace sabeli
