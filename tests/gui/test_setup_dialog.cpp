/*
 * Tests the dialog that asks for the shop's main account. It checks the template layout, refuses
 * an entry that is too short, and cuts a sub-account at its colon to the shop account. Each test
 * builds the dialog on app after start with empty settings text, so no account is stored
 * beforehand. Messages go into a recording sink instead of a box, so the tests compare the shown
 * texts as a list. An accepted entry appears both in app.shop and in the stored tbid.
 */
#include "GuiSupport.h"

#include "settings/ui/SetupDialog.h"
#include "testing/RecordingSinks.h"
#include "widgets/DialogUnits.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace sabeli;
using namespace sabeli::ui;

namespace {

struct SetupFixture : guitest::HomeFixture {
    // Collects every message the dialog shows, in order; nothing is shown on screen.
    testsupport::RecordingMessages messages;

    void SetUp() override {
        HomeFixture::SetUp();
        start(QString());
    }
};

// Chinese text arrives through the input method, not as key presses.
void typeChinese(QLineEdit *edit, const QString &text) {
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(edit, &commit);
}

} // namespace

TEST_F(SetupFixture, TemplateControls) {
    SetupDialog dlg(app, messages);
    const DialogUnits du(dialogFont());
    // Sizes and places are given in dialog units converted with the dialog font; controls are
    // found by their template IDs, 1002 for the edit and 1011 for OK.
    EXPECT_EQ(dlg.property("dialogId").toInt(), 144);
    EXPECT_EQ(dlg.size(), du.size(221, 28));
    auto *edit = control<QLineEdit>(&dlg, 1002);
    auto *ok = control<QPushButton>(&dlg, 1011);
    // Stops here if either control is missing, since the lines below use both.
    ASSERT_TRUE(edit && ok);
    EXPECT_EQ(edit->geometry(), du.rect(49, 7, 106, 14));
    EXPECT_EQ(ok->geometry(), du.rect(164, 7, 50, 14));
    EXPECT_EQ(ok->text(), QStringLiteral("确定"));
    EXPECT_TRUE(ok->isDefault());
    // What to type is said inside the window, not only in its caption.
    EXPECT_EQ(edit->placeholderText(), QStringLiteral("店铺主账号，不是子账号"));
    // The tooltip repeats the window title.
    EXPECT_EQ(edit->toolTip(), dlg.windowTitle());
    bool label = false;
    for (const QLabel *l : dlg.findChildren<QLabel *>())
        label = label || l->text() == QStringLiteral("淘宝账号");
    EXPECT_TRUE(label);
}

TEST_F(SetupFixture, RefusesAOneCharacterAccountAndStays) {
    SetupDialog dlg(app, messages);
    dlg.show();
    QTest::keyClicks(dlg.edit(), "a");
    QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    EXPECT_EQ(messages.messages, QStringList({QStringLiteral("请输入有效的旺旺账号！")}));
    EXPECT_TRUE(dlg.isVisible());
    // The dialog stays open with result 0; nothing reaches app.shop or the stored settings.
    EXPECT_EQ(dlg.result(), 0);
    EXPECT_TRUE(app.shop.isEmpty());
    EXPECT_EQ(stored("setup", "tbid"), QString());
}

TEST_F(SetupFixture, CutsASubAccountToTheShopAccount) {
    SetupDialog dlg(app, messages);
    dlg.show();
    // "shop:kf1" is cut at the colon to shop, and the message list stays empty.
    QTest::keyClicks(dlg.edit(), "shop:kf1");
    QTest::keyClick(dlg.edit(), Qt::Key_Return);  // the default button
    EXPECT_TRUE(messages.messages.isEmpty());
    EXPECT_EQ(dlg.result(), int(QDialog::Accepted));
    EXPECT_EQ(app.shop, QStringLiteral("shop"));
    EXPECT_EQ(stored("setup", "tbid"), QStringLiteral("shop"));
}

TEST_F(SetupFixture, TakesAChineseAccountAndShowsTheCurrentOne) {
    // An account already in app.shop is put into the edit when the dialog is built.
    app.shop = QStringLiteral("旧店");
    SetupDialog dlg(app, messages);
    EXPECT_EQ(dlg.edit()->text(), QStringLiteral("旧店"));
    dlg.show();
    dlg.edit()->clear();
    // The colon cut also works on Chinese text: "小店:客服" is stored as 小店.
    typeChinese(dlg.edit(), QStringLiteral("小店:客服"));
    QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), int(QDialog::Accepted));
    EXPECT_EQ(stored("setup", "tbid"), QStringLiteral("小店"));
}
