// The program speaks Chinese in every window, the standard ones of Qt too.
#include "GuiSupport.h"

#include "widgets/MessageBoxes.h"
#include "widgets/Translations.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QLocale>
#include <QMessageBox>
#include <QTimer>

using namespace sabeli::ui;

namespace {

// The texts of the buttons of the message box that is up, which is then closed.
QStringList buttonsOfTheBoxUp(bool accept) {
    // The box is found as the application's active modal widget, so this must run while that box's
    // own event loop is running.
    QStringList texts;
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box)
        return {QStringLiteral("(no message box)")};
    for (QAbstractButton *b : box->buttons())
        texts << b->text();
    // Sorted, so the order of the buttons on the platform does not matter.
    texts.sort();
    if (accept)
        box->accept();
    else
        box->reject();
    return texts;
}

struct ChineseTexts : ::testing::Test {
    QLocale saved;
    std::unique_ptr<QTranslator> translation;
    void SetUp() override {
        // The translator comes back null when no qtbase_zh_CN file is found, and the test stops
        // there.
        translation = installChineseTranslation();
        ASSERT_NE(translation, nullptr) << "no qtbase_zh_CN in " << qtTranslationsFolder().toStdString();
    }
    void TearDown() override {
        translation.reset();
        // Installing the translation changes the default locale, as TheStandardDialogsAreChinese
        // checks. The saved one is put back for later tests.
        QLocale::setDefault(saved);
    }
};

} // namespace

TEST_F(ChineseTexts, MessageBoxesSayQueDingAndQuXiao) {
    BoxMessages boxes;
    QStringList shown;
    // A zero single shot runs inside the box's modal event loop, after the box is up. reject
    // answers "取消", so confirm returns false.
    QTimer::singleShot(0, [&] { shown = buttonsOfTheBoxUp(false); });
    EXPECT_FALSE(boxes.confirm(QStringLiteral("确定要删除所选择记录吗？")));
    EXPECT_EQ(shown, (QStringList{QStringLiteral("取消"), QStringLiteral("确定")}));
    QTimer::singleShot(0, [&] { shown = buttonsOfTheBoxUp(true); });
    boxes.message(QStringLiteral("保存成功"));
    EXPECT_EQ(shown, QStringList{QStringLiteral("确定")});
}

TEST_F(ChineseTexts, TheStandardDialogsAreChinese) {
    QColorDialog colours;
    EXPECT_EQ(colours.windowTitle(), QStringLiteral("选择颜色"));
    EXPECT_EQ(QLocale().language(), QLocale::Chinese);
}
