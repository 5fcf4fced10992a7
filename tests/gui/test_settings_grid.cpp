/*
 * Drives the settings grid of an opened main window with real mouse, key and input-method events.
 * Each change is checked in three places: the stored settings, the robot's state through robot(),
 * and the text the grid shows. The fixture opens the window on settings with known starting values
 * (learn, close and fontcolor off, delay 2, one sub-account), so every test starts from the same
 * grid. Clicks are aimed at points worked out from the grid's cells, such as the name cell, the
 * check box or the label beside it, because each spot reacts differently. Edits go through the
 * editor that becomes the focus widget after a click, and end with Return and event processing.
 */
#include "WindowFixture.h"

#include "app/ui/SabeliDialog.h"
#include "settings/Autostart.h"
#include "settings/ui/SettingsGrid.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QInputMethodEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace sabeli;
using namespace sabeli::ui;

namespace {

// The grid inside a started main window, as the seller sees it.
struct GridFixture : guitest::WindowFixture {
    // Set only at the end of SetUp, once the dialog is shown and exposed.
    SettingsGrid *grid = nullptr;

    void SetUp() override {
        WindowFixture::SetUp();
        // The shop account is shop with sub-account kf1. Its auto-send is 0 for shop:kf1 and 1 for
        // shop, so account rows start in opposite states.
        ASSERT_TRUE(open(QStringLiteral("[setup]\r\ntbid=shop\r\nlearn=0\r\nclose=0\r\nfontcolor=0\r\ndelay=2\r\n"
                                        "[deploy]\r\nsubaccounts=kf1\r\n[kefu]\r\nshop:kf1=0\r\nshop=1\r\n")));
        dlg->show();
        // Geometry and grabs are only meaningful once the window is exposed and laid out.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
        grid = dlg->settingsGrid();
    }
    QWidget *viewport() const { return grid->tree()->viewport(); }
    QPoint labelPoint(const QString &name) const {
        // Inside the value cell, right of the box: on the label.
        const QRect cell = grid->valueCell(name);
        // 20 pixels right of the check box's right edge, on the cell's centre line, hits the label
        // text instead of the box.
        return QPoint(checkBoxRect(cell).right() + 20, cell.center().y());
    }
    void clickValue(const QString &name) {
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, labelPoint(name));
    }
    // A double-click as the window system delivers it: press, release, double-click, release.
    void doubleClick(const QPoint &at) {
        // The single click comes first, so the grid gets a press and release before the
        // double-click event.
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(viewport(), Qt::LeftButton, {}, at);
    }
    void select(const QString &name) {
        // Focus goes to the tree so that later key clicks reach the selected row.
        grid->tree()->setCurrentItem(grid->rowOf(name));
        grid->tree()->setFocus();
    }
};

} // namespace

TEST_F(GridFixture, HeaderGroupsRowsAndColours) {
    QTreeWidget *tree = grid->tree();
    EXPECT_EQ(tree->headerItem()->text(0), QStringLiteral("属性"));
    EXPECT_EQ(tree->headerItem()->text(1), QStringLiteral("取值"));
    EXPECT_FALSE(tree->isHeaderHidden());
    // Column 0 gets half the viewport plus 40 pixels; for example, a 400-pixel viewport gives 240.
    EXPECT_EQ(tree->columnWidth(0), tree->viewport()->width() / 2 + 40);
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("客服设置"));
    EXPECT_EQ(tree->topLevelItem(1)->text(0), QStringLiteral("运行参数"));
    // The first group holds the two account rows shop:kf1 and shop; the second holds the 8 run
    // parameters.
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(tree->topLevelItem(1)->childCount(), 8);
    EXPECT_EQ(grid->value(QStringLiteral("shop")), 1);
    EXPECT_EQ(grid->text(QStringLiteral("延时时间")), QStringLiteral("2"));

    // Paint it and look at the pixels: the grid's background, the group band
    // and the description area carry their colours.
    const QImage image = grid->grab().toImage();
    auto colourAt = [&](const QWidget *w, const QPoint &p) {
        return QColor(image.pixel(w->mapTo(grid, p)));
    };
    const QRect groupRect = tree->visualItemRect(tree->topLevelItem(1));
    // 3 pixels in from the right edge on the group row's centre line lies in the band and away
    // from its text.
    EXPECT_EQ(colourAt(tree->viewport(), QPoint(tree->viewport()->width() - 3, groupRect.center().y())),
              GridColours::groupBackground);
    EXPECT_EQ(colourAt(tree->viewport(), QPoint(tree->viewport()->width() - 3, tree->viewport()->height() - 3)),
              GridColours::background);
    select(QStringLiteral("自动学习"));
    // The description area is grabbed only after a row is selected, since selecting fills it.
    const QImage after = grid->grab().toImage();
    const QWidget *desc = grid->descriptionArea();
    EXPECT_EQ(QColor(after.pixel(desc->mapTo(grid, QPoint(desc->width() - 2, desc->height() - 2)))),
              GridColours::descriptionBackground);
    // The delay row's description says which values are kept.
    select(QStringLiteral("延时时间"));
    EXPECT_TRUE(grid->descriptionArea()->text().contains(QStringLiteral("范围：0 - 600")))
        << grid->descriptionArea()->text().toStdString();
}

TEST_F(GridFixture, AClickOnACheckBoxValueWritesSysIniAtOnce) {
    // A click on the label writes close=1 straight away and updates the robot; learn stays 0, so
    // only the clicked row changes.
    clickValue(QStringLiteral("自动关窗"));
    EXPECT_EQ(stored("setup", "close"), "1");
    EXPECT_TRUE(robot().close);
    EXPECT_EQ(stored("setup", "learn"), "0");
    clickValue(QStringLiteral("自动关窗"));
    EXPECT_EQ(stored("setup", "close"), "0");
    EXPECT_FALSE(robot().close);
    // A click on the name only selects the row.
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, grid->nameCell(QStringLiteral("字体颜色")).center());
    EXPECT_EQ(stored("setup", "fontcolor"), "0");
    EXPECT_EQ(grid->tree()->currentItem(), grid->rowOf(QStringLiteral("字体颜色")));
}

TEST_F(GridFixture, DoubleClicksAndTheSpaceKeyFlipWithASave) {
    // On the name: one flip.
    doubleClick(grid->nameCell(QStringLiteral("自动学习")).center());
    EXPECT_EQ(stored("setup", "learn"), "1");
    // Inside the box: the first click flips, the double-click adds nothing.
    doubleClick(checkBoxRect(grid->valueCell(QStringLiteral("字体颜色"))).center());
    EXPECT_EQ(stored("setup", "fontcolor"), "1");
    // On the label: the click and the double-click each flip.
    doubleClick(labelPoint(QStringLiteral("自动关窗")));
    EXPECT_EQ(grid->value(QStringLiteral("自动关窗")), 0);
    EXPECT_EQ(stored("setup", "close"), "0");

    select(QStringLiteral("自动学习"));
    // Space flips learn back from 1 to 0.
    QTest::keyClick(grid->tree(), Qt::Key_Space);
    EXPECT_EQ(stored("setup", "learn"), "0");
    // Other characters do nothing to a check box.
    QTest::keyClick(grid->tree(), Qt::Key_A);
    QTest::keyClick(grid->tree(), Qt::Key_1);
    EXPECT_EQ(stored("setup", "learn"), "0");
    EXPECT_EQ(grid->value(QStringLiteral("自动学习")), 0);
}

TEST_F(GridFixture, TheDelayRowSavesItsLeadingNumber) {
    struct Case {
        const char *typed;
        const char *stored;
        int delay;
    };
    // Only leading digits count. "5x" keeps 5, "x" has none and gives 0, and "2147484" lies past
    // the top of 0 to 600 and is held at 600.
    const Case cases[] = {{"5x", "5", 5}, {"x", "0", 0}, {"12", "12", 12}, {"2147484", "600", 600}};
    for (const Case &c : cases) {
        // The editor is opened anew for each case by clicking the value.
        clickValue(QStringLiteral("延时时间"));
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr) << c.typed;
        // Selecting all makes the typed text replace the old value instead of joining it.
        editor->selectAll();
        QTest::keyClicks(editor, QString::fromLatin1(c.typed));
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();  // the view commits an edit from its queue
        EXPECT_EQ(stored("setup", "delay"), QString::fromLatin1(c.stored)) << c.typed;
        EXPECT_EQ(robot().delay, c.delay) << c.typed;
        EXPECT_EQ(grid->text(QStringLiteral("延时时间")), QString::fromLatin1(c.stored)) << c.typed;
    }
}

TEST_F(GridFixture, EachEditedRowShowsExactlyWhatSysIniHolds) {
    // Typed rows: what the row shows afterwards is the value saved.
    struct Typed {
        const char *row;
        const char *typed;
        const char *key;
        const char *stored;
    };
    // The threshold cases are 1.5, held at 1; " 0.35 ", trimmed; "高", stored empty; and -2, raised
    // to 0. Delay cases repeat the leading-number and 600 limit rules.
    const Typed typed[] = {
        {"延时时间", "5x", "delay", "5"},       {"延时时间", "700", "delay", "600"},
        {"发送把握", "1.5", "threshold", "1"}, {"发送把握", " 0.35 ", "threshold", "0.35"},
        {"发送把握", "高", "threshold", ""},   {"发送把握", "-2", "threshold", "0"},
    };
    for (const Typed &c : typed) {
        const QString row = QString::fromUtf8(c.row);
        // Scrolling first puts the row on screen, so the click point computed from its cell lands
        // on it.
        grid->tree()->scrollToItem(grid->rowOf(row));
        clickValue(row);
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr) << c.row;
        editor->selectAll();
        // The text is delivered as an input-method commit, which carries characters such as 高 that
        // key clicks cannot type.
        QInputMethodEvent input;
        input.setCommitString(QString::fromUtf8(c.typed));
        QApplication::sendEvent(editor, &input);
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
        // The delay lives under setup; the threshold and the engine live under answer.
        const QString section = row == kRowDelay ? QStringLiteral("setup") : QStringLiteral("answer");
        EXPECT_EQ(stored(section, QString::fromLatin1(c.key)), QString::fromUtf8(c.stored)) << c.row << " " << c.typed;
        EXPECT_EQ(grid->text(row), QString::fromUtf8(c.stored)) << c.row << " " << c.typed;
    }

    // The engine is picked by its Chinese name; the file keeps the value the
    // robot reads.
    const QString engine = QStringLiteral("答案引擎");
    // The grid offers display names; the stored value is classic or ranked, as the loop below
    // checks.
    EXPECT_EQ(grid->choices(engine), (QStringList{QStringLiteral("排序"), QStringLiteral("分词匹配")}));
    EXPECT_EQ(grid->text(engine), QStringLiteral("排序"));
    for (const auto &[pick, value] : {std::pair{"分词匹配", "classic"}, std::pair{"排序", "ranked"}}) {
        grid->tree()->scrollToItem(grid->rowOf(engine));
        clickValue(engine);
        auto *box = qobject_cast<QComboBox *>(QApplication::focusWidget());
        ASSERT_NE(box, nullptr) << pick;
        const int index = box->findText(QString::fromUtf8(pick));
        ASSERT_GE(index, 0) << pick;
        box->setCurrentIndex(index);
        // setCurrentIndex does not emit activated, which Qt sends only for user picks, so it is
        // emitted here for the grid to react as to a pick.
        emit box->activated(index);
        QApplication::processEvents();
        EXPECT_EQ(stored("answer", "engine"), QString::fromLatin1(value)) << pick;
        // The robot's classicEngine is true only for the classic value.
        EXPECT_EQ(robot().classicEngine, QString::fromLatin1(value) == QLatin1String("classic")) << pick;
        EXPECT_EQ(grid->text(engine), QString::fromUtf8(pick));
    }
}

TEST_F(GridFixture, AutorunOnWritesTheAutostartEntryAndOffRemovesIt) {
    // The entry is looked for under the fixture's home folder, at xdg/autostart.
    const QString entry = home.file(QStringLiteral("xdg/autostart/Sabeli.desktop"));
    clickValue(QStringLiteral("开机启动"));
    EXPECT_EQ(stored("setup", "autorun"), "1");
    ASSERT_TRUE(QFile::exists(entry));
    // It starts this program on the home folder it was switched on from.
    EXPECT_TRUE(testsupport::readAll(entry).contains(
        "Exec=" + quoteExecArgument(QApplication::applicationFilePath()).toUtf8() + " "
        + quoteExecArgument(QStringLiteral("--home=") + QDir::cleanPath(home.path())).toUtf8() + "\n"))
        << testsupport::readAll(entry).toStdString();
    select(QStringLiteral("开机启动"));
    // The space key turns autorun off, which both stores 0 and deletes the entry file.
    QTest::keyClick(grid->tree(), Qt::Key_Space);
    EXPECT_EQ(stored("setup", "autorun"), "0");
    EXPECT_FALSE(QFile::exists(entry));
}

TEST_F(GridFixture, AnAccountRowChangesItsAutoSendSwitch) {
    // The click flips shop:kf1 from 0 to 1 and then shop from 1 to 0. shop:kf1 stays 1 afterwards,
    // so each row changes only its own account.
    clickValue(QStringLiteral("shop:kf1"));
    EXPECT_EQ(robot().accounts.autoSend(QStringLiteral("shop:kf1")), 1);
    EXPECT_EQ(stored("kefu", "shop:kf1"), "1");
    clickValue(QStringLiteral("shop"));
    EXPECT_EQ(robot().accounts.autoSend(QStringLiteral("shop")), 0);
    EXPECT_EQ(stored("kefu", "shop"), "0");
    EXPECT_EQ(robot().accounts.autoSend(QStringLiteral("shop:kf1")), 1);
    // Run parameters are untouched by account rows.
    EXPECT_EQ(stored("setup", "learn"), "0");
}
