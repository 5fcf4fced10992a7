// The answer panel's window: its controls, look and layout, and the clicks,
// keys and menu commands that reach the panel's logic.
#include "../PanelSupport.h"

#include "panel/ui/AnswerDialog.h"
#include "panel/ui/PanelLook.h"
#include "testing/ModelGlobalKeys.h"
#include "widgets/DialogUnits.h"

#include <QCheckBox>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace sabeli;
using namespace sabeli::ui;

namespace {

// Each test builds a fresh AnswerDialog over the PanelFixture's model desktop, knowledge base and
// recorders. `owner` is the parent widget and stands for the main window that the panel minimises
// when it docks.
struct AnswerDialogTest : testsupport::PanelFixture {
    QWidget owner;
    std::unique_ptr<AnswerDialog> dlg;

    void SetUp() override {
        PanelFixture::SetUp();
        // Two records whose questions both resemble "包邮吗". A conversation asking it therefore
        // lists exactly two candidates, which is the count the tests below rely on.
        add(QStringLiteral("包邮吗"), QStringLiteral("满59元包邮"), 5);
        add(QStringLiteral("包邮吗亲"), QStringLiteral("偏远地区不包邮"), 5);
        dlg = std::make_unique<AnswerDialog>(AnswerPanel::Parts{desktop, app, *engine, topics, kb, messages, &events},
                                           &owner);
        // The tests call panelTick themselves. If the timer kept running, ticks could also fire
        // whenever the event loop spins, for example inside QTest clicks, and the panel's state
        // would then depend on timing.
        dlg->timer().stop();
    }
    // A served conversation in front with a buyer's question, looked at.
    chatlayout::ConversationWindows docked() {
        auto c = conversation(QStringLiteral("买家"), QStringLiteral("shop"), QStringLiteral("包邮吗"));
        desktop.setForegroundWindow(c.frame);
        // Docking needs kTicksPerLook ticks with the conversation in front. One tick is enough to
        // hide the panel again, as the first test shows.
        for (int i = 0; i < kTicksPerLook; ++i)
            dlg->panel().panelTick();
        return c;
    }
    QStringList listed() const {
        QStringList out;
        // The candidates' answers in list order: the text a chosen line should put into the input
        // box. Tests compare written(c.input) against these entries.
        for (const CandidateLine &l : dlg->panel().lines())
            out << answerOfLine(l.text);
        return out;
    }
    // The centre of the row's rectangle in viewport coordinates, which is where QTest mouse events
    // on list->viewport() must land.
    QPoint lineCentre(int row) { return dlg->list()->visualItemRect(dlg->list()->item(row)).center(); }
};

TEST_F(AnswerDialogTest, DocksUnderTheConversationAndListsItsCandidates) {
    owner.show();
    EXPECT_FALSE(dlg->isVisible());
    auto c = docked();
    EXPECT_TRUE(dlg->isVisible());
    // The main window steps aside but stays on the desktop, minimised.
    EXPECT_TRUE(owner.isVisible());
    EXPECT_TRUE(owner.isMinimized());
    // The frame that conversation() builds puts the docked panel at x 100, y 450 and 600 wide. Its
    // height is always kPanelHeight.
    EXPECT_EQ(dlg->geometry(), QRect(100, 450, 600, kPanelHeight));
    ASSERT_EQ(dlg->list()->count(), 2);
    EXPECT_TRUE(dlg->list()->item(0)->text().startsWith(QStringLiteral("1. ")));
    // The list and the shop tools' room follow the size.
    EXPECT_EQ(dlg->list()->geometry(), QRect(10, 24, 600 - 155, kPanelHeight - 34));
    QSize laidOut;
    // The hook is called once straight away with the current size, since laidOut already holds it
    // on the next line. After that it is called on each resize.
    dlg->setResizeHook([&](const QSize &s) { laidOut = s; });
    EXPECT_EQ(laidOut, QSize(600, kPanelHeight));
    dlg->resize(800, 120);
    EXPECT_EQ(laidOut, QSize(800, 120));
    // At 800 by 120 the list is 645 wide and 86 high.
    EXPECT_EQ(dlg->list()->geometry(), QRect(10, 24, 800 - 155, 120 - 34));

    // Another window in front hides it.
    desktop.setForegroundWindow(kNoWindow);
    dlg->panel().panelTick();
    EXPECT_FALSE(dlg->isVisible());
    (void)c;
}

TEST_F(AnswerDialogTest, AClickWritesTheLineADoubleClickSendsItOnce) {
    auto c = docked();
    QListWidget *list = dlg->list();
    // A single click only writes the line into the conversation's input box and leaves the send
    // button alone.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, lineCentre(1));
    const QString second = listed().at(1);
    EXPECT_EQ(written(c.input), QStringList{second});
    EXPECT_EQ(clicks(c.send), 0);
    // The first press of a double click is itself a click, so the line is written a second time
    // (two entries) while send is clicked exactly once.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, lineCentre(1));
    EXPECT_EQ(clicks(c.send), 1);
    EXPECT_EQ(written(c.input).size(), 2);

    // The arrows move the selection without it counting as the seller's click.
    desktop.clearActions();
    // Row 1 is current, so Down with two lines wraps to row 0. That writes row 0 once, and
    // clearActions has reset the count before it.
    dlg->panel().onArrowKey(kKeyDown);
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(written(c.input).size(), 1);
}

TEST_F(AnswerDialogTest, EachCandidateIsOneLineWithItsWholeTextInTheTooltip) {
    // An answer with CRLF breaks. Its list item must still be a single line, as tall as the
    // others.
    add(QStringLiteral("包邮吗？"), QStringLiteral("包邮的\r\n偏远地区除外\r\n新疆西藏加10元"), 5);
    auto c = docked();
    QListWidget *list = dlg->list();
    ASSERT_EQ(list->count(), 3);
    const int height = list->visualItemRect(list->item(0)).height();
    for (int row = 0; row < list->count(); ++row) {
        const QString line = dlg->panel().lines().at(row).text;
        EXPECT_FALSE(list->item(row)->text().contains(QLatin1Char('\n'))) << row;
        // The tooltip carries the candidate's whole text, line breaks included, while the item
        // text carries none.
        EXPECT_EQ(list->item(row)->toolTip(), line) << row;
        EXPECT_EQ(list->visualItemRect(list->item(row)).height(), height) << row;
    }
    // A click on the third line writes the third candidate, whatever the
    // lines above it hold.
    dlg->show();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, lineCentre(2));
    EXPECT_EQ(written(c.input), QStringList{listed().at(2)});
    // The conversation gets the focus back: the seller types on there.
    const auto focused = desktop.actionsOf(ModelDesktop::Action::SetForeground);
    ASSERT_FALSE(focused.isEmpty());
    EXPECT_EQ(focused.last().window, c.frame);
    // With this attribute, tooltips appear even while the panel is not the active window.
    EXPECT_TRUE(dlg->testAttribute(Qt::WA_AlwaysShowToolTips));
}

TEST_F(AnswerDialogTest, ItsMenuBringsBackTheMainWindowAndOpensTheWorkspace) {
    QStringList calls;
    // The three commands are, in order, step aside, show the main window and training. Docking may
    // only use the first.
    dlg->setMainWindowCommands({[&] { calls << "aside"; }, [&] { calls << "show"; }, [&] { calls << "training"; }});
    docked();
    // Asked while docked (each time it docks; stepping aside twice changes nothing).
    ASSERT_FALSE(calls.isEmpty());
    // Docking may call "aside" more than once, but every recorded call must be that one.
    EXPECT_EQ(calls.count(QStringLiteral("aside")), calls.size());
    calls.clear();
    QStringList texts;
    for (QAction *a : dlg->panelMenu()->actions())
        texts << a->text();
    // "&S" and "&T" are the menu's Alt shortcut letters.
    EXPECT_EQ(texts, (QStringList{"显示主窗口(&S)", "培训客服(&T)"}));
    for (QAction *a : dlg->panelMenu()->actions())
        a->trigger();
    EXPECT_EQ(calls, (QStringList{"show", "training"}));
}

TEST_F(AnswerDialogTest, ControlsLookAndCommands) {
    EXPECT_EQ(dlg->property("dialogId").toInt(), AnswerDialog::kDialogId);
    EXPECT_TRUE(dlg->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(dlg->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(dlg->palette().color(QPalette::Window), QColor(kPanelFace));
    // findControl looks a child up by its numeric id. Every one of these five must exist.
    for (int id : {AnswerDialog::kListId, AnswerDialog::kAutoSelectId, AnswerDialog::kAddId, AnswerDialog::kDeleteMenuId,
                   AnswerDialog::kFavouriteId})
        EXPECT_NE(findControl(dlg.get(), id), nullptr) << id;
    EXPECT_TRUE(control<QPushButton>(dlg.get(), AnswerDialog::kFavouriteId)->isHidden());
    EXPECT_EQ(control<QPushButton>(dlg.get(), AnswerDialog::kAddId)->text(), QStringLiteral("添加"));

    // The menu's five commands, each for its line.
    QMenu *menu = dlg->deleteMenuButton()->menu();
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    QList<int> commands;
    for (QAction *a : menu->actions()) {
        texts << a->text();
        commands << a->data().toInt();
    }
    EXPECT_EQ(texts, (QStringList{"删除第一条", "删除第二条", "删除第三条", "删除第四条", "删除第五条"}));
    // The commands are carried in each action's data. The values are not contiguous and are
    // checked exactly as listed.
    EXPECT_EQ(commands, (QList<int>{32785, 32790, 32791, 32792, 32793}));
    docked();
    QList<EditorRecord> opened;
    dlg->panel().setQuestionEditor([&](const EditorRecord &r) { opened << r; });
    // The fifth delete entry with only two candidates opens no editor.
    menu->actions().at(4)->trigger();
    EXPECT_TRUE(opened.isEmpty());
    // The second entry opens the question editor on the second listed record. The editor record
    // holds the id as a string.
    menu->actions().at(1)->trigger();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().recordId, QString::number(dlg->panel().lines().at(1).recordId));
    // "添加" opens the editor filled with the buyer's current question.
    control<QPushButton>(dlg.get(), AnswerDialog::kAddId)->click();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened.last().question, QStringLiteral("包邮吗"));

    // "自动选择" is the setting, with its notice when turned on.
    dlg->autoSelectBox()->click();
    // The setting is stored as the string "true" or "false" under "setup". The notice comes only
    // when it is turned on, so there is still one message after turning it off.
    EXPECT_EQ(app.settings().read(QStringLiteral("setup"), kAutoSelectKey), QStringLiteral("true"));
    EXPECT_EQ(messages.messages, QStringList{kAutoSelectNotice});
    dlg->autoSelectBox()->click();
    EXPECT_EQ(app.settings().read(QStringLiteral("setup"), kAutoSelectKey), QStringLiteral("false"));

    // Esc and Enter never close it.
    dlg->show();
    // Neither key may close or hide the panel, the way they would close an ordinary dialog.
    QTest::keyClick(dlg.get(), Qt::Key_Escape);
    QTest::keyClick(dlg.get(), Qt::Key_Return);
    EXPECT_TRUE(dlg->isVisible());
}

TEST_F(AnswerDialogTest, ItsOwnAltKeysChooseALine) {
    auto c = docked();
    dlg->show();
    dlg->activateWindow();
    // Alt keys reach the dialog only while it is the active window. The test stops here if the
    // window never becomes active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    // Alt+3 names a third line, which does not exist with two candidates, so nothing is written.
    QTest::keyClick(dlg.get(), Qt::Key_3, Qt::AltModifier);
    EXPECT_TRUE(written(c.input).isEmpty());
    QTest::keyClick(dlg.get(), Qt::Key_2, Qt::AltModifier);
    EXPECT_EQ(written(c.input), QStringList{listed().at(1)});
}

TEST_F(AnswerDialogTest, SystemWideKeysReachThePanelFromAnyProgram) {
    auto c = docked();
    auto owned = std::make_unique<ModelGlobalKeys>();
    ModelGlobalKeys *keys = owned.get();
    // useGlobalKeys takes ownership. The raw pointer is kept so the test can still press keys on
    // the model.
    dlg->useGlobalKeys(std::move(owned), &events);
    // A successful hook-up writes no event line.
    EXPECT_TRUE(events.lines.isEmpty());
    // pressHotKey counts from zero: 2 stands for Alt+3 and 1 for Alt+2.
    keys->pressHotKey(2);  // Alt+3 with two lines
    EXPECT_TRUE(written(c.input).isEmpty());
    keys->pressHotKey(1);  // Alt+2
    EXPECT_EQ(written(c.input), QStringList{listed().at(1)});
    EXPECT_EQ(clicks(c.send), 0);
    // The global Down moves from row 1 to row 0 and writes that line, giving two writes in all.
    keys->pressArrow(kKeyDown);
    EXPECT_EQ(dlg->list()->currentRow(), 0);
    EXPECT_EQ(written(c.input).size(), 2);
    // The list does not move by the same press a second time.
    QTest::keyClick(dlg->list(), Qt::Key_Down);
    EXPECT_EQ(dlg->list()->currentRow(), 0);
    EXPECT_EQ(written(c.input).size(), 2);
}

TEST_F(AnswerDialogTest, WithoutSystemWideKeysOneEventLineSaysSoAndTheListKeepsItsArrows) {
    auto keys = std::make_unique<ModelGlobalKeys>();
    // The reason for the failure has to appear in the single event line.
    keys->setUnavailable(QStringLiteral("no X11 display"));
    dlg->useGlobalKeys(std::move(keys), &events);
    ASSERT_EQ(events.lines.size(), 1);
    EXPECT_TRUE(events.lines.first().contains(QStringLiteral("no X11 display"))) << events.lines.first().toStdString();
    auto c = docked();
    // Without global keys the list handles Down itself: with no current row it goes to row 0 and
    // writes that line. No further event line is added.
    QTest::keyClick(dlg->list(), Qt::Key_Down);
    EXPECT_EQ(dlg->list()->currentRow(), 0);
    EXPECT_EQ(written(c.input), QStringList{listed().at(0)});
    EXPECT_EQ(events.lines.size(), 1);
}

} // namespace
