// The shop tools on the answer panel's window: laid out with it, asked by
// its tick, and writing through its reply writer into the conversation.
#include "../PanelSupport.h"
#include "../ShopToolsSupport.h"

#include "panel/ui/AnswerDialog.h"
#include "panel/ui/PanelLook.h"
#include "panel/ui/PanelShopTools.h"
#include "panel/ui/ShopToolControls.h"
#include "widgets/DialogUnits.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

using namespace sabeli;
using namespace sabeli::ui;

namespace {

// The shop site's base address. The fetch function cuts it off each URL to find the path asked
// for.
const QString kBase = QStringLiteral("http://agent.test/robot");

struct PanelShopToolsTest : testsupport::PanelFixture {
    QWidget owner;
    std::unique_ptr<AnswerDialog> dlg;
    testsupport::QueuedAside aside;
    QStringList urls;
    QStringList opened;
    std::unique_ptr<AgentClient> agent;

    void SetUp() override {
        PanelFixture::SetUp();
        dlg = std::make_unique<AnswerDialog>(AnswerPanel::Parts{desktop, app, *engine, topics, kb, messages, &events},
                                           &owner);
        dlg->timer().stop();
        // The agent gets three things: the shop site for kBase, a fetch function that records each
        // URL and answers two paths, and an open function that records the URLs it is asked to
        // open.
        agent = std::make_unique<AgentClient>(
            testsupport::shopSite(kBase),
            [this](const QString &url) {
                urls.append(url);
                // For example, kBase + "/userinfo.jsp?tbid=小店&buyer=买家" gives "/userinfo.jsp".
                const QString path = url.mid(kBase.size()).section(QLatin1Char('?'), 0, 0);
                if (path == QLatin1String("/userinfo.jsp"))
                    return QStringLiteral("98%|老买家");
                if (path == QLatin1String("/address.jsp"))
                    return QStringLiteral(" 上海市 买家 ");
                return QString();
            },
            [this](const QString &url) { opened.append(url); });
        // Background work goes through aside.runner(). Jobs wait in aside.jobs until finishAll, so
        // each test decides when the answers arrive.
        new PanelShopTools(*dlg, *agent, messages, app.settings(), aside.runner());
    }
    // Members are destroyed in reverse order, which would put agent and aside before dlg.
    // Resetting dlg here removes the dialog and its tools while agent and aside still exist.
    void TearDown() override { dlg.reset(); }

    chatlayout::ConversationWindows docked() {
        // No buyer question is given here; these tests only need a docked panel.
        auto c = conversation(QStringLiteral("买家"), QStringLiteral("shop"));
        desktop.setForegroundWindow(c.frame);
        for (int i = 0; i < kTicksPerLook; ++i)
            dlg->panel().panelTick();
        return c;
    }
    template <class T>
    T *at(int id) {
        return control<T>(dlg.get(), id);
    }
};

TEST_F(PanelShopToolsTest, TheControlsSitOnThePanelAndFollowItsSize) {
    ASSERT_NE(at<QPushButton>(ShopToolControls::kParcelId), nullptr);
    EXPECT_EQ(at<QPushButton>(ShopToolControls::kParcelId)->parentWidget(), dlg.get());
    docked();
    const QSize size = dlg->size();
    EXPECT_EQ(at<QPlainTextEdit>(ShopToolControls::kNoteId)->geometry(),
              QRect(size.width() - 140, 24, 130, size.height() - 34));
    dlg->resize(900, 130);
    // The save button sits 90 px from the right edge, 2 px from the top, and is 60 by 18.
    EXPECT_EQ(at<QPushButton>(ShopToolControls::kSaveNoteId)->geometry(), QRect(900 - 90, 2, 60, 18));
}

// The words a control shows, as the overflow menu must carry them.
QString shownText(QWidget *w) {
    // Buttons and check boxes (QAbstractButton) and labels have text. Any other widget counts as
    // having none and is skipped by the width and overflow checks.
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        return b->text();
    if (auto *l = qobject_cast<QLabel *>(w))
        return l->text();
    return QString();
}

// Walks submenus depth first, so entries inside nested menus are listed as well.
QStringList menuTexts(const QMenu *menu) {
    QStringList out;
    for (QAction *a : menu->actions()) {
        out << a->text();
        if (a->menu())
            out << menuTexts(a->menu());
    }
    return out;
}

TEST_F(PanelShopToolsTest, AtEveryWidthEachControlIsWholeAndUncoveredOrInTheOverflowMenu) {
    docked();
    aside.finishAll();  // the rating is shown: the row's longest caption
    dlg->show();
    for (int width : {420, 560, 800, 1280}) {
        SCOPED_TRACE(width);
        dlg->resize(width, kPanelHeight);
        // Layouts are applied on a posted LayoutRequest. Sending it now makes the geometries
        // current for this width before they are measured.
        QCoreApplication::sendPostedEvents(dlg.get(), QEvent::LayoutRequest);
        QList<QWidget *> shown;
        // Only direct children that would be visible and are not windows of their own, which
        // excludes popup menus.
        for (QWidget *w : dlg->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (w->isVisibleTo(dlg.get()) && !w->isWindow())
                shown << w;
        for (QWidget *w : shown) {
            const std::string name = (shownText(w) + QStringLiteral(" #%1").arg(controlId(w))).toStdString();
            EXPECT_TRUE(dlg->rect().contains(w->geometry())) << name;
            // Text is never cut: a caption, button or check box is as wide as its text needs.
            if (!shownText(w).isEmpty())
                EXPECT_GE(w->width(), w->sizeHint().width()) << name;
            for (QWidget *other : shown)
                if (other != w)
                    EXPECT_FALSE(w->geometry().intersects(other->geometry())) << name << " and " << shownText(other).toStdString();
        }
        // What the row has no room for is in the overflow menu, under its own words.
        dlg->fillOverflowMenu();
        const QStringList more = menuTexts(dlg->overflowButton()->menu());
        for (QWidget *w : dlg->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            // Only top-row controls (those carrying kTopRowGroupProperty) that are hidden and have
            // text need an entry.
            if (!w->property(kTopRowGroupProperty).isValid() || w->isVisibleTo(dlg.get()) || shownText(w).isEmpty())
                continue;
            // The joined text is searched so that an entry inside a submenu counts too.
            EXPECT_TRUE(more.join(QLatin1Char('|')).contains(shownText(w)))
                << shownText(w).toStdString() << " in " << more.join(QLatin1Char('|')).toStdString();
        }
        // The overflow button is shown exactly when the menu has entries.
        EXPECT_EQ(dlg->overflowButton()->isVisibleTo(dlg.get()), !more.isEmpty());
        EXPECT_EQ(dlg->list()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    }
    // A panel as wide as a large window has room for all of them.
    EXPECT_FALSE(dlg->overflowButton()->isVisibleTo(dlg.get()));
    EXPECT_TRUE(at<QLabel>(ShopToolControls::kRatingId)->isVisibleTo(dlg.get()));
}

TEST_F(PanelShopToolsTest, TheOverflowMenuWorksTheControlsItStandsFor) {
    auto c = docked();
    aside.finishAll();
    dlg->show();
    dlg->resize(420, kPanelHeight);
    dlg->fillOverflowMenu();
    QMenu *more = dlg->overflowButton()->menu();
    QAction *autoSelect = nullptr;
    for (QAction *a : more->actions())
        autoSelect = a->text() == QStringLiteral("自动选择") ? a : autoSelect;
    ASSERT_NE(autoSelect, nullptr) << menuTexts(more).join(QLatin1Char('|')).toStdString();
    // Triggering the menu entry must change both the real check box and the panel's state.
    autoSelect->trigger();
    EXPECT_TRUE(dlg->autoSelectBox()->isChecked());
    EXPECT_TRUE(dlg->panel().state().autoSelect);
    (void)c;
}

TEST_F(PanelShopToolsTest, TheTickAsksForTheBuyerOnceAndShowsTheAnswer) {
    docked();
    // Docking queues exactly one lookup. Further ticks on the same buyer must not queue another.
    ASSERT_EQ(aside.jobs.size(), 1u);
    for (int i = 0; i < 3 * kTicksPerLook; ++i)
        dlg->panel().panelTick();
    EXPECT_EQ(aside.jobs.size(), 1u);
    aside.finishAll();
    // The fetch receives the query unencoded, with the shop as tbid and the buyer's name.
    EXPECT_EQ(urls, QStringList{kBase + QStringLiteral("/userinfo.jsp?tbid=小店&buyer=买家")});
    EXPECT_EQ(at<QLabel>(ShopToolControls::kRatingId)->text(), QStringLiteral("98%"));
    EXPECT_EQ(at<QPlainTextEdit>(ShopToolControls::kNoteId)->toPlainText(), QStringLiteral("老买家"));
}

TEST_F(PanelShopToolsTest, AButtonsReplyGoesIntoTheConversationsInputBoxUnsent) {
    auto c = docked();
    aside.finishAll();
    at<QPushButton>(ShopToolControls::kAddressId)->click();
    aside.finishAll();
    // The trimmed address is written unsent, and the panel records it as the last input text.
    EXPECT_EQ(written(c.input), QStringList{QStringLiteral("上海市 买家")});
    EXPECT_EQ(clicks(c.send), 0);
    EXPECT_EQ(dlg->panel().state().lastInputText, QStringLiteral("上海市 买家"));
}

} // namespace
