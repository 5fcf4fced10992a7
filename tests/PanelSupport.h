/*
 * Drives the answer panel against a model desktop in tests. `RecordingPanelWindow` stores whatever
 * the panel last asked its window to do. `PanelFixture` opens a local knowledge base file in a
 * temporary home, builds an answer engine over that home's index folder and registers the panel
 * window in the desktop tree. It then adds three accounts and creates the panel. Tests add
 * records, call `index()` so the engine can find them, put a buyer's message in front with
 * `frontWith`, and read back listed answers, input-box writes and clicks.
 */
#pragma once
// The answer panel on the model desktop: chat-client windows, a knowledge
// base file of the test's own records with both engines over it, and a
// panel window that keeps what the panel did to it.
#include "ChatModelSupport.h"
#include "IndexFixture.h"
#include "TestSupport.h"

#include "answer/IndexLayout.h"
#include "kb/KnowledgeBase.h"
#include "panel/AnswerPanel.h"

#include <gtest/gtest.h>

#include <memory>

namespace testsupport {

class RecordingPanelWindow : public sabeli::PanelWindow {
public:
    // kNoWindow is never the panel, even before `self` is set.
    bool isPanel(sabeli::WindowId window) override { return window != sabeli::kNoWindow && window == self; }
    void dock(const QRect &r) override {
        rect = r;
        visible = true;
    }
    void placeBehind(sabeli::WindowId window) override { behind = window; }
    void hidePanel() override { visible = false; }
    // A fresh list drops any earlier selection, so the selection reads -1 until the panel picks a
    // line again.
    void showLines(const QStringList &l) override {
        lines = l;
        selection = -1;
    }
    void showSelection(int line) override { selection = line; }
    void hideMainWindow() override { mainHidden = true; }

    sabeli::WindowId self = sabeli::kNoWindow;
    bool visible = false;
    QRect rect;
    sabeli::WindowId behind = sabeli::kNoWindow;
    QStringList lines;
    int selection = -1;
    bool mainHidden = false;
};

// Members are destroyed in reverse order, so `panel` goes first and `engine` goes before `kb`,
// each before anything it refers to.
struct PanelFixture : ::testing::Test {
    TempHome home;
    sabeli::KnowledgeBase kb;
    std::unique_ptr<sabeli::AnswerEngine> engine;
    sabeli::TopicContext topics;
    sabeli::SabeliApp app;
    sabeli::ModelDesktop desktop;
    RecordingMessages messages;
    RecordingEvents events;
    RecordingPanelWindow window;
    std::unique_ptr<sabeli::AnswerPanel> panel;
    QList<sabeli::EditorRecord> edited;

    void SetUp() override {
        home.mkdir(QStringLiteral("config"));
        app.home = home.path();
        // A failed open stops SetUp, so the test body does not run on a closed store.
        ASSERT_TRUE(kb.openLocal(home.file(QStringLiteral("data.db"))));
        engine = std::make_unique<sabeli::AnswerEngine>(kb, sabeli::indexFolderOf(home.path()), blankTools());
        // A top-level window in the model tree stands for the panel, so `isPanel` can tell it
        // apart from chat windows.
        window.self = desktop.tree().create(sabeli::kNoWindow, QStringLiteral("QWidget"), QStringLiteral("panel"));
        app.accounts.append({QStringLiteral("shop"), 0});
        app.accounts.append({QStringLiteral("shop:kf"), 0});
        app.accounts.append({QStringLiteral("auto"), 1});
        makePanel();
    }

    // Also called from tests to rebuild the panel on the same store and desktop; replacing `panel`
    // destroys the old one first.
    void makePanel() {
        panel = std::make_unique<sabeli::AnswerPanel>(
            sabeli::AnswerPanel::Parts{desktop, app, *engine, topics, kb, messages, &events}, window);
        panel->setQuestionEditor([this](const sabeli::EditorRecord &r) { edited.append(r); });
        // Called only after the editor callback is set.
        panel->initialise();
    }

    // A record in the knowledge base; the full-text index follows with index().
    void add(const QString &question, const QString &answer, int parent = 2, int ku = 0,
             const QString &rtf = QString()) {
        ASSERT_TRUE(kb.insertQuestion(question, answer, parent, ku, rtf)) << kb.lastError().toStdString();
    }
    // The full-text index of every record, as a rebuild writes it.
    void index() {
        std::vector<IndexedRecord> records;
        for (const sabeli::Row &row : kb.selectQuestionsForIndex()) {
            const QString q = row.text(u"question");
            // A stored question "a||b||c" is indexed as the question "a" with the keywords "b c".
            records.push_back({q.section(QStringLiteral("||"), 0, 0), row.text(u"answer"),
                               q.section(QStringLiteral("||"), 1).replace(QStringLiteral("||"), QStringLiteral(" ")),
                               row.integer(u"ku"), row.integer(u"parent"), QString::number(row.integer(u"id")),
                               row.optionalText(u"rtf").value_or(QString())});
        }
        writeIndex(sabeli::indexFolderOf(home.path()), records);
    }

    // A conversation window whose buyer's last message is `message`.
    sabeli::chatlayout::ConversationWindows conversation(const QString &buyer, const QString &account,
                                                         const QString &message = QString()) {
        auto c = sabeli::chatlayout::addConversation(desktop.tree(), buyer, account);
        desktop.tree().setRect(c.frame, QRect(100, 50, 600, 400));
        // An empty `message` leaves the history blank. Otherwise the history is a header for the
        // buyer, then CRLF, then the message.
        desktop.setHistory(c.browser, message.isEmpty() ? QString() : hdr(buyer) + QStringLiteral("\r\n") + message);
        return c;
    }
    void buyerWrites(const sabeli::chatlayout::ConversationWindows &c, const QString &buyer, const QString &message) {
        desktop.setHistory(c.browser, hdr(buyer) + QStringLiteral("\r\n") + message);
    }

    // The timer until the panel has looked at the conversation once more.
    void look() {
        // One look takes kTicksPerLook ticks of the panel timer, so fewer ticks could leave the
        // conversation unread.
        for (int i = 0; i < sabeli::kTicksPerLook; ++i)
            panel->panelTick();
    }
    // A conversation in front with a buyer's message, looked at.
    sabeli::chatlayout::ConversationWindows frontWith(const QString &message, const QString &buyer = QStringLiteral("买家")) {
        auto c = conversation(buyer, QStringLiteral("shop"), message);
        // Brought to the foreground before the ticks, so the look sees this conversation.
        desktop.setForegroundWindow(c.frame);
        look();
        return c;
    }

    QStringList answersListed() const {
        QStringList out;
        for (const sabeli::CandidateLine &l : panel->lines())
            out << sabeli::answerOfLine(l.text);
        return out;
    }
    // The texts written into the input box, in order.
    QStringList written(sabeli::WindowId input) const {
        QStringList out;
        // Only ReplaceSelection actions aimed at this input count; writes to other windows are
        // ignored.
        for (const auto &a : desktop.actionsOf(sabeli::ModelDesktop::Action::ReplaceSelection))
            if (a.window == input)
                out << a.text;
        return out;
    }
    int clicks(sabeli::WindowId button) const {
        int n = 0;
        // The bool adds 1 for each click on `button`.
        for (const auto &a : desktop.actionsOf(sabeli::ModelDesktop::Action::Click))
            n += a.window == button;
        return n;
    }
};

} // namespace testsupport
