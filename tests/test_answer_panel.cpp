// The answer panel on the model desktop: where it docks and when it hides,
// what it lists for a buyer's message and for typed text, and what each of
// the seller's commands writes into the conversation's input box.
#include "PanelSupport.h"

#include "base/IniFile.h"

using namespace sabeli;
using testsupport::PanelFixture;

namespace {

using Action = ModelDesktop::Action;

const QString kBuyer = QStringLiteral("买家");

struct AnswerPanelTest : PanelFixture {
    // A small shop whose answers share no words, plus the records a test adds.
    void shop() {
        add(QStringLiteral("包邮吗||免邮"), QStringLiteral("满59元包邮 "), 5);
        add(QStringLiteral("什么时候发货||发货"), QStringLiteral("下午4点前付款当天发货"), 5);
        add(QStringLiteral("可以开发票吗||发票"), QStringLiteral("可以开电子发票"), 2, 1,
            QStringLiteral("{\\rtf1 可以开电子发票}"));
        add(QStringLiteral("怎么退货||退货"), QStringLiteral("订单页申请退货"), 3);
    }
};

TEST_F(AnswerPanelTest, DocksUnderServedAssistedWindowsOnly) {
    struct Case {
        QString title, className, account;  // account empty: refused
        PanelMode mode;
    } cases[] = {
        {QStringLiteral("店(shop:kf)-客服工作台"), QStringLiteral("StandardWindow"), QStringLiteral("shop:kf"), PanelMode::Workbench},
        // Whatever the class, a workbench title is a workbench.
        {QStringLiteral("店(shop:kf)-客服工作台"), QStringLiteral("Other"), QStringLiteral("shop:kf"), PanelMode::Workbench},
        // Without parentheses the two characters before the mark are dropped.
        {QStringLiteral("shop -客服工作台"), QStringLiteral("StandardWindow"), QStringLiteral("shop"), PanelMode::Workbench},
        {QStringLiteral("买家 - shop"), QStringLiteral("StandardFrame"), QStringLiteral("shop"), PanelMode::None},
        {QStringLiteral("买家 - shop:kf"), QStringLiteral("StandardFrame"), QStringLiteral("shop:kf"), PanelMode::None},
        {QStringLiteral("买家 - auto"), QStringLiteral("StandardFrame"), QString(), PanelMode::None},
        {QStringLiteral("店(auto)-客服工作台"), QStringLiteral("StandardWindow"), QString(), PanelMode::Workbench},
        {QStringLiteral("买家 - stranger"), QStringLiteral("StandardFrame"), QString(), PanelMode::None},
        {QStringLiteral("买家 - shop"), QStringLiteral("Notepad"), QString(), PanelMode::None},
        {QStringLiteral("买家-shop"), QStringLiteral("StandardFrame"), QString(), PanelMode::None},
        {QStringLiteral("shop-客服工作台"), QStringLiteral("StandardWindow"), QString(), PanelMode::Workbench},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title.toStdString() + " / " + c.className.toStdString());
        makePanel();
        window = {};
        const WindowId w = desktop.tree().create(kNoWindow, c.className, c.title);
        desktop.tree().setRect(w, QRect(20, 30, 640, 480));
        const bool attached = panel->attachToWindow(w);
        EXPECT_EQ(attached, !c.account.isEmpty());
        EXPECT_EQ(panel->state().mode, c.mode);
        if (!attached) {
            EXPECT_FALSE(window.visible);
            EXPECT_EQ(panel->state().tracked, kNoWindow);
            continue;
        }
        EXPECT_TRUE(window.visible);
        EXPECT_EQ(window.rect, QRect(20, 510, 640, kPanelHeight));
        EXPECT_EQ(window.behind, w);
        EXPECT_TRUE(window.mainHidden);
        EXPECT_EQ(panel->state().tracked, w);
        if (c.mode == PanelMode::None)
            EXPECT_EQ(panel->state().buyerName, QStringLiteral("买家"));
    }
}

TEST_F(AnswerPanelTest, FollowsTheForegroundAndHidesForAnythingElse) {
    shop();
    auto served = conversation(kBuyer, QStringLiteral("shop"), QStringLiteral("包邮吗"));
    auto automatic = conversation(QStringLiteral("乙"), QStringLiteral("auto"), QStringLiteral("包邮吗"));
    const WindowId other = desktop.tree().create(kNoWindow, QStringLiteral("Notepad"), QStringLiteral("笔记"));
    panel->onAutoSelect(true);

    desktop.setForegroundWindow(served.frame);
    look();
    EXPECT_TRUE(window.visible);
    EXPECT_EQ(answersListed().value(0), QStringLiteral("满59元包邮"));
    EXPECT_EQ(written(served.input), QStringList{QStringLiteral("满59元包邮")});

    // An unrelated window in front hides the panel; the tracked window stays.
    desktop.setForegroundWindow(other);
    panel->panelTick();
    EXPECT_FALSE(window.visible);
    EXPECT_EQ(panel->state().tracked, served.frame);

    // A conversation the robot answers gets no panel, and the panel neither
    // reads it nor writes into it, auto-select or not.
    desktop.clearActions();
    desktop.setForegroundWindow(automatic.frame);
    look();
    look();
    EXPECT_FALSE(window.visible);
    EXPECT_TRUE(desktop.actions().isEmpty());
    EXPECT_EQ(desktop.documentRequests(), 1);  // the served conversation's one read

    // Working in the panel keeps it while the tracked window is there.
    desktop.setForegroundWindow(served.frame);
    panel->panelTick();
    desktop.setForegroundWindow(window.self);
    panel->panelTick();
    EXPECT_TRUE(window.visible);
    desktop.tree().setMinimized(served.frame, true);
    panel->panelTick();
    EXPECT_FALSE(window.visible);

    // Nothing in front: the panel forgets its window.
    desktop.tree().setMinimized(served.frame, false);
    desktop.setForegroundWindow(served.frame);
    panel->panelTick();
    desktop.setForegroundWindow(kNoWindow);
    panel->panelTick();
    EXPECT_FALSE(window.visible);
    EXPECT_EQ(panel->state().tracked, kNoWindow);
}

TEST_F(AnswerPanelTest, ANewBuyerMessageListsItsCandidatesOnceASecond) {
    shop();
    auto c = conversation(kBuyer, QStringLiteral("shop"), QStringLiteral("能开发票吗"));
    desktop.setForegroundWindow(c.frame);
    for (int i = 1; i < kTicksPerLook; ++i)
        panel->panelTick();
    EXPECT_TRUE(window.visible);
    EXPECT_TRUE(window.lines.isEmpty());
    EXPECT_EQ(desktop.documentRequests(), 0);
    panel->panelTick();
    ASSERT_FALSE(window.lines.isEmpty());
    // The manual knowledge base is offered too; lines are numbered from 1
    // and carry their record ids and rich answers.
    EXPECT_EQ(window.lines.first(), QStringLiteral("1. 可以开电子发票"));
    EXPECT_GT(panel->lines().first().recordId, 0);
    EXPECT_EQ(panel->state().formattedAnswers.first(), QStringLiteral("{\\rtf1 可以开电子发票}"));
    EXPECT_EQ(panel->state().lastQuestion, QStringLiteral("能开发票吗"));
    EXPECT_EQ(panel->state().buyerName, kBuyer);
    EXPECT_EQ(panel->state().trackedAccount, QStringLiteral("shop"));
    EXPECT_EQ(panel->state().mode, PanelMode::Conversation);
    // Nothing is written without auto-select, and the same message is not
    // listed again.
    EXPECT_TRUE(written(c.input).isEmpty());
    window.lines.clear();
    look();
    EXPECT_TRUE(window.lines.isEmpty());
}

TEST_F(AnswerPanelTest, NoInAnyCaseListsNothing) {
    add(QStringLiteral("no||no"), QStringLiteral("no的答案"), 2);
    for (const char *m : {"no", "No", "NO"}) {
        SCOPED_TRACE(m);
        makePanel();
        frontWith(QString::fromUtf8(m), QString::fromUtf8(m) + QStringLiteral("买家"));
        EXPECT_EQ(panel->state().lastQuestion, QString::fromUtf8(m));
        EXPECT_TRUE(panel->lines().isEmpty());
    }
    // The same words with more to them are a question like any other.
    frontWith(QStringLiteral("no no"), QStringLiteral("另一个"));
    EXPECT_EQ(answersListed(), QStringList{QStringLiteral("no的答案")});
}

TEST_F(AnswerPanelTest, TheDefaultTextStandsInForAnEmptyListAndCanBeWritten) {
    shop();
    frontWith(QStringLiteral("你们老板叫啥"));
    EXPECT_TRUE(window.lines.isEmpty());

    app.deploy.panelText = QStringLiteral("亲，请稍等，马上为您查询");
    makePanel();
    auto c = frontWith(QStringLiteral("老板姓啥"), QStringLiteral("丙"));
    EXPECT_EQ(window.lines, QStringList{QStringLiteral("1. 亲，请稍等，马上为您查询")});
    EXPECT_EQ(panel->lines().first().recordId, 0);
    panel->onLineSelected(0);
    EXPECT_EQ(written(c.input), QStringList{QStringLiteral("亲，请稍等，马上为您查询")});
    // A question with answers does not get it.
    frontWith(QStringLiteral("包邮吗"), QStringLiteral("丁"));
    EXPECT_FALSE(window.lines.contains(QStringLiteral("1. 亲，请稍等，马上为您查询")));
}

TEST_F(AnswerPanelTest, AutoSelectWritesTheFirstCandidateOnlyIntoAnEmptyBox) {
    shop();
    panel->onAutoSelect(true);
    auto c = frontWith(QStringLiteral("包邮吗"));
    EXPECT_EQ(written(c.input), QStringList{QStringLiteral("满59元包邮")});
    EXPECT_EQ(clicks(c.send), 0);
    // What the box holds afterwards is what the panel remembers as typed.
    EXPECT_EQ(panel->state().lastInputText, QStringLiteral("满59元包邮"));

    // A rich first candidate goes in rich, whatever the font-colour switch.
    auto d = frontWith(QStringLiteral("能开发票吗"), QStringLiteral("乙"));
    const auto pastes = desktop.actionsOf(Action::Paste);
    ASSERT_EQ(pastes.size(), 1);
    EXPECT_EQ(pastes.first().window, d.input);
    EXPECT_TRUE(pastes.first().bytes.startsWith("{\\rtf1"));
}

// The seller starts typing between the panel's look at the box and its write.
class TypingDesktop : public ModelDesktop {
public:
    QString windowText(WindowId window, int bufferChars) override {
        if (window == typingBox && ++reads > 1)
            return QStringLiteral("我自己来回答");
        return ModelDesktop::windowText(window, bufferChars);
    }
    WindowId typingBox = kNoWindow;
    int reads = 0;
};

TEST_F(AnswerPanelTest, AutoSelectNeverOverwritesWhatTheSellerTyped) {
    shop();
    TypingDesktop typing;
    auto c = chatlayout::addConversation(typing.tree(), kBuyer, QStringLiteral("shop"));
    typing.setHistory(c.browser, testsupport::hdr(kBuyer) + QStringLiteral("\r\n包邮吗"));
    typing.typingBox = c.input;
    typing.setForegroundWindow(c.frame);
    testsupport::RecordingPanelWindow shown;  // not a window of this desktop
    AnswerPanel p({typing, app, *engine, topics, kb, messages, &events}, shown);
    p.onAutoSelect(true);
    for (int i = 0; i < kTicksPerLook; ++i)
        p.panelTick();
    EXPECT_EQ(answerOfLine(shown.lines.value(0)), QStringLiteral("满59元包邮"));
    EXPECT_GE(typing.reads, 2);
    EXPECT_TRUE(typing.actionsOf(Action::ReplaceSelection).isEmpty());
    EXPECT_TRUE(typing.actionsOf(Action::Key).isEmpty());
    EXPECT_EQ(p.state().lastInputText, QStringLiteral("我自己来回答"));
}

TEST_F(AnswerPanelTest, WhileTheBoxHoldsThePanelsOwnChoiceNewBuyerMessagesAreListed) {
    shop();
    panel->onAutoSelect(true);
    auto c = frontWith(QStringLiteral("包邮吗"));
    ASSERT_EQ(written(c.input), QStringList{QStringLiteral("满59元包邮")});

    // The box still holds the panel's choice when the buyer asks again: the
    // new message is listed, and the box, which may be the seller's by now,
    // is left as it is.
    buyerWrites(c, kBuyer, QStringLiteral("什么时候发货"));
    look();
    EXPECT_EQ(answersListed().value(0), QStringLiteral("下午4点前付款当天发货"));
    EXPECT_EQ(panel->state().lastQuestion, QStringLiteral("什么时候发货"));
    EXPECT_EQ(written(c.input).size(), 1);

    // A chosen line counts as the panel's own as well.
    panel->chooseCandidate(0, false);
    buyerWrites(c, kBuyer, QStringLiteral("怎么退货"));
    look();
    EXPECT_EQ(answersListed().value(0), QStringLiteral("订单页申请退货"));

    // Once the seller has changed the box it is typed text again: a buyer
    // message then waits until the box is empty, as it always has.
    desktop.tree().setText(c.input, QStringLiteral("我来回答"));
    look();
    buyerWrites(c, kBuyer, QStringLiteral("包邮吗"));
    look();
    EXPECT_EQ(panel->state().lastQuestion, QStringLiteral("怎么退货"));
    EXPECT_EQ(panel->state().lastInputText, QStringLiteral("我来回答"));
}

TEST(PanelPlace, StaysOnTheScreen) {
    const QRect screen(0, 0, 1280, 800);
    struct Case {
        QRect window;
        QRect panel;
        bool over;
    } cases[] = {
        // Room below: under the window, as wide as it.
        {QRect(100, 50, 600, 400), QRect(100, 450, 600, kPanelHeight), false},
        {QRect(100, 295, 600, 400), QRect(100, 695, 600, kPanelHeight), false},
        // Reaching the bottom of the screen: above the window.
        {QRect(100, 300, 600, 500), QRect(100, 195, 600, kPanelHeight), false},
        // Maximised: inside its lower edge, in front of it.
        {QRect(0, 0, 1280, 800), QRect(0, 800 - kPanelHeight, 1280, kPanelHeight), true},
        // Taller than the screen: on the screen's bottom edge.
        {QRect(0, 50, 1280, 900), QRect(0, 800 - kPanelHeight, 1280, kPanelHeight), true},
    };
    for (const Case &c : cases) {
        const PanelPlace place = panelPlaceFor(c.window, screen);
        EXPECT_EQ(place.rect, c.panel) << c.window.y() << "+" << c.window.height();
        EXPECT_EQ(place.overWindow, c.over) << c.window.y() << "+" << c.window.height();
        EXPECT_TRUE(screen.contains(place.rect));
    }
    // A screen not known: under the window wherever that is.
    EXPECT_EQ(panelPlaceFor(QRect(0, 0, 1280, 800), QRect()).rect, QRect(0, 800, 1280, kPanelHeight));
}

TEST_F(AnswerPanelTest, HotKeysWriteTheirLineWithoutSendingWhenThereIsOne) {
    add(QStringLiteral("包邮吗"), QStringLiteral("满59元包邮"), 5);
    add(QStringLiteral("包邮吗亲"), QStringLiteral("偏远地区不包邮"), 5);
    auto c = frontWith(QStringLiteral("包邮吗"));
    ASSERT_EQ(panel->lines().size(), 2);
    const QString second = answersListed().at(1);

    panel->onHotKey(2);  // Alt+3
    panel->onHotKey(5);
    panel->onHotKey(-1);
    EXPECT_TRUE(written(c.input).isEmpty());
    panel->onHotKey(1);  // Alt+2
    EXPECT_EQ(written(c.input), QStringList{second});
    EXPECT_EQ(clicks(c.send), 0);
    EXPECT_EQ(desktop.tree().find(c.input)->text, second);
}

TEST_F(AnswerPanelTest, ArrowKeysWrapAroundTheList) {
    for (int i = 1; i <= 3; ++i)
        add(QStringLiteral("包邮吗||包邮"), QStringLiteral("答案%1").arg(i), 5);
    frontWith(QStringLiteral("包邮吗"));
    ASSERT_EQ(panel->lines().size(), 3);
    struct Case {
        int selected;
        int key;
        int expected;
    } cases[] = {
        {-1, kKeyDown, 0}, {-1, kKeyUp, 2}, {2, kKeyDown, 0}, {0, kKeyUp, 2}, {0, kKeyDown, 1}, {2, kKeyUp, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.selected << " key " << c.key);
        panel->onLineSelected(c.selected);
        desktop.clearActions();
        panel->onArrowKey(c.key);
        EXPECT_EQ(panel->selectedLine(), c.expected);
        EXPECT_EQ(window.selection, c.expected);
        const auto w = desktop.actionsOf(Action::ReplaceSelection);
        ASSERT_EQ(w.size(), 1);
        EXPECT_EQ(w.first().text, answersListed().at(c.expected));
    }
    // Other keys do nothing.
    desktop.clearActions();
    panel->onArrowKey(0x25);
    EXPECT_TRUE(desktop.actions().isEmpty());
}

TEST_F(AnswerPanelTest, ArrowKeysLeaveALongArmedTextAndAnEmptyListAlone) {
    add(QStringLiteral("包邮吗"), QStringLiteral("满59元包邮"), 5);
    struct Case {
        int length;
        bool armed;
        bool moves;
    } cases[] = {{19, true, true}, {20, true, false}, {25, true, false}, {20, false, true}, {0, false, true}};
    frontWith(QStringLiteral("包邮吗"));
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << (c.armed ? " armed" : ""));
        panel->onLineSelected(-1);
        panel->state().lastInputText = QString(c.length, QChar(u'字'));
        panel->state().searchArmed = c.armed;
        panel->onArrowKey(kKeyDown);
        EXPECT_EQ(panel->selectedLine(), c.moves ? 0 : -1);
    }
    makePanel();
    desktop.clearActions();
    panel->onArrowKey(kKeyDown);
    EXPECT_EQ(panel->selectedLine(), -1);
    EXPECT_TRUE(desktop.actions().isEmpty());
}

struct TypedTextTest : AnswerPanelTest {
    chatlayout::ConversationWindows c;
    void SetUp() override {
        AnswerPanelTest::SetUp();
        add(QStringLiteral("型号一"), QStringLiteral("abc 有货"), 2);
        add(QStringLiteral("型号二"), QStringLiteral("abcd 有货"), 2);
        add(QStringLiteral("型号三"), QStringLiteral("xabc 缺货"), 2);
        index();
        c = conversation(kBuyer, QStringLiteral("shop"));
        desktop.setForegroundWindow(c.frame);
    }
    void types(const QString &text) {
        desktop.tree().setText(c.input, text);
        look();
    }
};

TEST_F(TypedTextTest, TheFirstChangeOnlyArmsALaterOneSearches) {
    types(QStringLiteral("abc"));
    EXPECT_TRUE(panel->lines().isEmpty());
    EXPECT_TRUE(panel->state().searchArmed);
    EXPECT_EQ(panel->state().lastInputText, QStringLiteral("abc"));
    EXPECT_EQ(panel->state().mode, PanelMode::Conversation);
    // While the seller types the tick keeps no buyer name; a candidate
    // still reaches the tracked conversation.
    EXPECT_TRUE(panel->state().buyerName.isEmpty());

    types(QStringLiteral("abcd"));
    EXPECT_EQ(answersListed(), QStringList{QStringLiteral("abcd 有货")});
    EXPECT_EQ(panel->state().lastInputText, QStringLiteral("abcd"));
    EXPECT_FALSE(panel->state().busy);

    // Writing a candidate disarms: the change it makes does not search.
    panel->chooseCandidate(0, false);
    EXPECT_EQ(written(c.input), QStringList{QStringLiteral("abcd 有货")});
    EXPECT_FALSE(panel->state().searchArmed);
    types(QStringLiteral("abc"));
    EXPECT_EQ(answersListed(), QStringList{QStringLiteral("abcd 有货")});
    EXPECT_TRUE(panel->state().searchArmed);
}

TEST_F(TypedTextTest, AnEarlierTextInsideTheNewOneButNotAtItsStartSearchesNothing) {
    types(QStringLiteral("abc"));
    types(QStringLiteral("xabc"));
    EXPECT_TRUE(panel->lines().isEmpty());
    EXPECT_EQ(panel->state().lastInputText, QStringLiteral("xabc"));
    // A text that does not hold the earlier one at all searches.
    types(QStringLiteral("abc"));
    EXPECT_EQ(answersListed(), QStringList{QStringLiteral("abc 有货")});
}

TEST_F(AnswerPanelTest, LineTenIsWrittenWithoutItsNumber) {
    for (int i = 1; i <= 12; ++i)
        add(QStringLiteral("型号%1").arg(i), QStringLiteral("现货 %1号").arg(i), 2);
    index();
    auto c = conversation(kBuyer, QStringLiteral("shop"));
    desktop.setForegroundWindow(c.frame);
    desktop.tree().setText(c.input, QStringLiteral("现"));
    look();
    desktop.tree().setText(c.input, QStringLiteral("现货"));
    look();
    ASSERT_EQ(panel->lines().size(), kTypedTextCandidates);
    const QString tenth = panel->lines().at(9).text;
    ASSERT_TRUE(tenth.startsWith(QStringLiteral("10. 现货 "))) << tenth.toStdString();
    desktop.clearActions();
    panel->chooseCandidate(9, false);
    EXPECT_EQ(written(c.input), QStringList{tenth.mid(4)});
}

TEST_F(AnswerPanelTest, ADoubleClickSendsTheCandidateOnce) {
    shop();
    auto c = frontWith(QStringLiteral("包邮吗"));
    // The click selects the line, the double-click follows on the same line.
    panel->onLineSelected(0);
    panel->onLineDoubleClicked(0);
    const QString answer = QStringLiteral("满59元包邮");
    EXPECT_EQ(written(c.input), (QStringList{answer, answer}));
    EXPECT_EQ(clicks(c.send), 1);
    // The second write empties the box first, one Backspace per character.
    int backspaces = 0;
    bool sentLast = false;
    for (const Action &a : desktop.actions()) {
        backspaces += a.kind == Action::Key && a.value == kKeyBackspace;
        sentLast = a.kind == Action::Click && a.window == c.send;
    }
    EXPECT_EQ(backspaces, answer.size());
    EXPECT_TRUE(sentLast);
}

TEST_F(AnswerPanelTest, TheFontColourSwitchWritesTheRichAnswer) {
    shop();
    auto c = frontWith(QStringLiteral("能开发票吗"));
    panel->chooseCandidate(0, false);
    EXPECT_EQ(written(c.input), QStringList{QStringLiteral("可以开电子发票")});
    app.fontColor = true;
    panel->chooseCandidate(0, false);
    EXPECT_EQ(desktop.actionsOf(Action::Paste).size(), 1);
    // What the panel remembers as written is the plain answer either way.
    EXPECT_EQ(panel->state().lastInputText, QStringLiteral("可以开电子发票"));
}

TEST_F(AnswerPanelTest, AWorkbenchIsWrittenByItsAccount) {
    shop();
    auto w = chatlayout::addWorkbench(desktop.tree(), QStringLiteral("shop:kf"), QStringLiteral("店"));
    desktop.tree().setRect(w.top, QRect(0, 0, 800, 600));
    const QList<chatlayout::HistoryEntry> page{{chatlayout::HistoryEntry::Text, kBuyer, QDateTime::currentDateTime(),
                                                 QStringLiteral("包邮吗")}};
    desktop.setHistory(w.browser, page);
    desktop.setForegroundWindow(w.top);
    look();
    EXPECT_EQ(panel->state().mode, PanelMode::Workbench);
    EXPECT_EQ(panel->state().trackedAccount, QStringLiteral("shop:kf"));
    ASSERT_EQ(answersListed().value(0), QStringLiteral("满59元包邮"));
    panel->chooseCandidate(0, false);
    const auto pastes = desktop.actionsOf(Action::Paste);
    ASSERT_EQ(pastes.size(), 1);
    EXPECT_EQ(pastes.first().window, w.input);
}

TEST_F(AnswerPanelTest, TheDeleteMenuOpensTheEditorOnAListedRecord) {
    add(QStringLiteral("包邮吗||免邮||包邮"), QStringLiteral("满59元包邮  "), 5, 0, QStringLiteral("{\\rtf1 满59元包邮}"));
    add(QStringLiteral("包邮吗亲"), QStringLiteral("偏远地区不包邮"), 5);
    add(QStringLiteral("包邮吗在吗"), QStringLiteral("在的，满59包邮"), 5);
    add(QStringLiteral("包邮吗哪里"), QStringLiteral("江浙沪包邮"), 5);
    frontWith(QStringLiteral("包邮吗"));
    ASSERT_EQ(panel->lines().size(), 4);

    panel->onDeleteCommand(kDeleteLineCommands[4]);  // "删除第五条"
    panel->onDeleteCommand(12345);
    EXPECT_TRUE(edited.isEmpty());

    const int first = answersListed().indexOf(QStringLiteral("满59元包邮"));
    ASSERT_GE(first, 0);
    panel->onDeleteCommand(kDeleteLineCommands[first]);
    ASSERT_EQ(edited.size(), 1);
    const EditorRecord &r = edited.first();
    EXPECT_EQ(r.recordId, QString::number(panel->lines().at(first).recordId));
    EXPECT_EQ(r.parentId, QStringLiteral("5"));
    EXPECT_EQ(r.question, QStringLiteral("包邮吗"));
    EXPECT_EQ(r.keywords, QStringLiteral("免邮 包邮"));
    EXPECT_EQ(r.answer, QStringLiteral("满59元包邮"));
    EXPECT_EQ(r.storedRtf, QStringLiteral("{\\rtf1 满59元包邮}"));

    // A record deleted meanwhile opens nothing.
    ASSERT_TRUE(kb.deleteQuestion(panel->lines().at(first).recordId));
    panel->onDeleteCommand(kDeleteLineCommands[first]);
    EXPECT_EQ(edited.size(), 1);
}

TEST_F(AnswerPanelTest, AddPresetsTheLastQuestion) {
    shop();
    frontWith(QStringLiteral("有赠品吗"));
    panel->onAdd();
    ASSERT_EQ(edited.size(), 1);
    EXPECT_TRUE(edited.first().recordId.isEmpty());
    EXPECT_EQ(edited.first().question, QStringLiteral("有赠品吗"));
}

TEST_F(AnswerPanelTest, AutoSelectIsASettingAndSaysWhatItDoes) {
    const IniFile ini = app.settings();
    panel->onAutoSelect(true);
    EXPECT_EQ(ini.read(QStringLiteral("setup"), kAutoSelectKey), QStringLiteral("true"));
    EXPECT_EQ(messages.messages, QStringList{kAutoSelectNotice});
    makePanel();
    EXPECT_TRUE(panel->state().autoSelect);
    panel->onAutoSelect(false);
    EXPECT_EQ(ini.read(QStringLiteral("setup"), kAutoSelectKey), QStringLiteral("false"));
    EXPECT_EQ(messages.messages.size(), 1);
    makePanel();
    EXPECT_FALSE(panel->state().autoSelect);
}

TEST_F(AnswerPanelTest, TheBuyerInformationLookupRunsWhileTheTickHasABuyer) {
    shop();
    int lookups = 0;
    panel->setBuyerInfoLookup([&] { ++lookups; });
    auto c = frontWith(QStringLiteral("包邮吗"));
    EXPECT_EQ(lookups, 1);
    look();  // nothing new: the reader still names the buyer
    EXPECT_EQ(lookups, 2);
    desktop.tree().setText(c.input, QStringLiteral("我在打字"));
    look();
    EXPECT_EQ(lookups, 2);
}

} // namespace
