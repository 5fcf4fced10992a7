// The shop tools' controls on a panel-sized window, offscreen.
#include "../ShopToolsSupport.h"

#include "panel/ui/PanelLook.h"
#include "panel/ui/ShopToolControls.h"
#include "widgets/DialogUnits.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using namespace sabeli;
using namespace sabeli::ui;

namespace {

// The fetch lambda strips this base and any query to find a canned reply.
const QString kBase = QStringLiteral("http://agent.test/robot");

class ShopToolControlsTest : public ::testing::Test {
protected:
    // The panel is given its size before any test and the tools are attached to the controls. A
    // conversation with 张三 is set up so requests carry a buyer.
    ShopToolControlsTest() {
        panel.resize(900, 140);
        controls->setTools(&rig.tools);
        rig.conversationWith(QStringLiteral("张三"));
    }
    // The panel's font, 9 points, before its controls are made.
    static QWidget *fontedPanel(QWidget *panel) {
        panel->setFont(QFont(QStringLiteral("SimSun"), 9));
        return panel;
    }
    template <class T>
    T *at(int id) {
        // A missing control is recorded as a failure but null is still returned; callers that use
        // the pointer right away assert on it first.
        T *found = control<T>(&panel, id);
        EXPECT_NE(found, nullptr) << id;
        return found;
    }

    QWidget panel;
    // The panel is its Qt parent, so the panel owns and deletes it.
    ShopToolControls *controls = new ShopToolControls(fontedPanel(&panel));
    QMap<QString, QString> replies;
    QStringList urls;
    testsupport::QueuedAside aside;
    testsupport::ShopRig rig{kBase,
                             [this](const QString &url) {
                                 urls.append(url);
                                 return replies.value(url.mid(kBase.size()).section(QLatin1Char('?'), 0, 0));
                             },
                             aside.runner(), controls};
};

struct ButtonCase {
    int id;
    QString text;
    QString tip;
    // The x position is in dialog units, converted with the panel's font.
    int x;  // dialog units
};

TEST_F(ShopToolControlsTest, ButtonsCarryTheirIdsTextsTipsAndPlaces) {
    const DialogUnits du(panel.font());
    const QList<ButtonCase> cases = {
        {1076, QStringLiteral("查件"), QStringLiteral("查看买家的物流信息"), 5},
        {1079, QStringLiteral("地址"), QStringLiteral("核对买家的收获地址"), 29},
        {1005, QStringLiteral("发货"), QStringLiteral("确认发货信息"), 53},
        {1077, QStringLiteral("交易"), QStringLiteral("查看买家的交易记录"), 77},
        {1078, QStringLiteral("清空"), QStringLiteral("清空旺旺发送框内容"), 101},
        {1085, QStringLiteral("修改"), QStringLiteral("合并买家总运费"), 169},
        {1084, QStringLiteral("保存备注"), QStringLiteral("保存备注信息到淘宝交易记录"), 378},
    };
    for (const ButtonCase &c : cases) {
        QPushButton *b = at<QPushButton>(c.id);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->text(), c.text);
        EXPECT_EQ(b->toolTip(), c.tip);
        EXPECT_EQ(b->x(), du.x(c.x)) << c.id;
        // With autoDefault off, Return in the panel does not press any of these buttons.
        EXPECT_FALSE(b->autoDefault());
    }
    QComboBox *flags = at<QComboBox>(1104);
    ASSERT_NE(flags, nullptr);
    QStringList items;
    for (int i = 0; i < flags->count(); ++i)
        items << flags->itemText(i);
    EXPECT_EQ(items, (QStringList{QStringLiteral("灰色"), QStringLiteral("红色"), QStringLiteral("黄色"),
                                  QStringLiteral("绿色"), QStringLiteral("蓝色"), QStringLiteral("粉红色")}));
    // The postage edit starts at 6 when nothing is stored.
    EXPECT_EQ(at<QLineEdit>(1103)->text(), QStringLiteral("6"));
    EXPECT_NE(at<QPlainTextEdit>(1002), nullptr);
    EXPECT_NE(at<QLabel>(1102), nullptr);
}

TEST_F(ShopToolControlsTest, TheNoteSideFollowsThePanelsSize) {
    const QRect parcel = at<QPushButton>(1076)->geometry();
    const QRect postage = at<QLineEdit>(1103)->geometry();
    for (const QSize size : {QSize(900, 140), QSize(640, 105)}) {
        controls->place(size);
        // The note side keeps to the right edge: for 640 by 105 the note box is at x 500, y 24,
        // 130 wide and 71 high.
        EXPECT_EQ(at<QPlainTextEdit>(1002)->geometry(), QRect(size.width() - 140, 24, 130, size.height() - 34));
        EXPECT_EQ(at<QComboBox>(1104)->geometry(), QRect(size.width() - 140, 2, 50, 18));
        EXPECT_EQ(at<QPushButton>(1084)->geometry(), QRect(size.width() - 90, 2, 60, 18));
        // The left-side controls keep their place whatever the panel's size.
        EXPECT_EQ(at<QPushButton>(1076)->geometry(), parcel);
        EXPECT_EQ(at<QLineEdit>(1103)->geometry(), postage);
    }
}

TEST_F(ShopToolControlsTest, ControlsShowTheToolsAndTakeTheSellersInput) {
    // Settings are written before start() so the tools read them. The stored flag 绿 is shown as
    // the item 绿色.
    rig.settings.write(QStringLiteral("setup"), kPostageKey, QStringLiteral("15"));
    rig.settings.write(QStringLiteral("setup"), kFlagKey, QStringLiteral("绿"));
    rig.tools.start();
    EXPECT_EQ(at<QLineEdit>(1103)->text(), QStringLiteral("15"));
    EXPECT_EQ(at<QComboBox>(1104)->currentText(), QStringLiteral("绿色"));

    // The reply is split at the bar into the rating and the note.
    replies[QStringLiteral("/userinfo.jsp")] = QStringLiteral("96.2%|要发顺丰");
    rig.tools.lookUpBuyerInfo();
    // The lookup runs as a queued job; its results reach the controls only once the job is
    // finished here.
    aside.finishAll();
    EXPECT_EQ(at<QLabel>(1102)->text(), QStringLiteral("96.2%"));
    EXPECT_EQ(at<QPlainTextEdit>(1002)->toPlainText(), QStringLiteral("要发顺丰"));

    // The seller edits the note, picks a flag and clicks the button.
    replies[QStringLiteral("/memo.jsp")] = QStringLiteral("保存成功");
    at<QPlainTextEdit>(1002)->setPlainText(QStringLiteral("改发圆通"));
    // Index 1 is 红色. It goes into the URL as flag=1 and is stored by its item text.
    at<QComboBox>(1104)->setCurrentIndex(1);
    QPushButton *save = at<QPushButton>(1084);
    save->click();
    // The button stays disabled while the save job is queued and comes back once the job finishes.
    EXPECT_FALSE(save->isEnabled());
    aside.finishAll();
    EXPECT_TRUE(save->isEnabled());
    EXPECT_EQ(urls.last(), kBase + QStringLiteral("/memo.jsp?tbid=小店&buyer=张三&flag=1&memo=改发圆通"));
    EXPECT_EQ(rig.messages.lines, QStringList{QStringLiteral("保存成功")});
    EXPECT_EQ(rig.setting(kFlagKey), QStringLiteral("红色"));
}

TEST_F(ShopToolControlsTest, AnEmptyNotePutsTheFocusIntoTheNoteBox) {
    // The window must be shown and active for focus changes to take effect. Focus is first put on
    // the postage edit so that the move to the note box can be seen.
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    panel.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    at<QLineEdit>(1103)->setFocus();
    at<QPushButton>(1084)->click();
    EXPECT_EQ(rig.messages.lines, QStringList{QStringLiteral("请填写备注信息")});
    EXPECT_EQ(QApplication::focusWidget(), at<QPlainTextEdit>(1002));
    // With an empty note no job is queued at all.
    EXPECT_TRUE(aside.jobs.empty());
}

TEST_F(ShopToolControlsTest, LabelsPaintRedTextOnItsBackgroundOverThePanelFace) {
    controls->showRating(QStringLiteral("99.9%"));
    QLabel *rating = at<QLabel>(1102);
    // Converting to RGB32 makes the pixels directly comparable with the panel colour values.
    const QImage image = rating->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int red = 0, textBack = 0, face = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // A pixel counts as red when its red part is above 200 and green and blue are both
            // below 80.
            red += c.red() > 200 && c.green() < 80 && c.blue() < 80;
            textBack += c.rgb() == kPanelTextBack;
            face += c.rgb() == kPanelFace;
        }
    EXPECT_GT(red, 0);
    EXPECT_GT(textBack, 0);
    EXPECT_GT(face, 0);  // the label is wider than its text
}

} // namespace
