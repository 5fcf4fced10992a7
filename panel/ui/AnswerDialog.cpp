#include "panel/ui/AnswerDialog.h"

#include "panel/ui/PanelLook.h"
#include "platform/GlobalKeys.h"
#include "widgets/DialogKeys.h"
#include "widgets/DialogBuilder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>
#include <QToolButton>

#include <algorithm>

namespace sabeli::ui {

namespace {

// The panel's template font: 9 points.
QFont panelFont() {
    QFont font = dialogFont();
    font.setPointSize(9);
    return font;
}

const char *const kDeleteLineTexts[] = {"删除第一条", "删除第二条", "删除第三条", "删除第四条", "删除第五条"};

} // namespace

AnswerDialog::AnswerDialog(AnswerPanel::Parts parts, QWidget *owner)
    // Not a child of the main window: a window manager keeps a child window
    // with its parent, and showing the panel would bring the main window back
    // over the chat client each time. It goes with the main window all the same.
    : QDialog(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_owner(owner) {
    if (owner)
        connect(owner, &QObject::destroyed, this, [this] { delete this; });
    setProperty("dialogId", kDialogId);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The seller points at the panel while the chat client has the focus.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setFont(panelFont());
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(kPanelFace));
    setPalette(p);
    const DialogUnits du(font());
    resize(du.size(458, 60));
    createControls();

    m_panel = std::make_unique<AnswerPanel>(parts, *this);
    m_panel->initialise();
    m_autoSelect->setChecked(m_panel->state().autoSelect);
    m_timer.setInterval(kPanelTickMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { m_panel->panelTick(); });
    m_timer.start();
}

AnswerDialog::~AnswerDialog() {
    m_timer.stop();
}

void AnswerDialog::useGlobalKeys(std::unique_ptr<GlobalKeys> keys, EventSink *events) {
    m_keys = std::move(keys);
    if (!m_keys)
        return;
    connect(m_keys.get(), &GlobalKeys::hotKey, this, [this](int index) { m_panel->onHotKey(index); });
    connect(m_keys.get(), &GlobalKeys::arrowKey, this, [this](int key) { m_panel->onArrowKey(key); });
    if (!m_keys->available() && events)
        events->reportEvent(QStringLiteral("系统热键不可用（%1），回答面板的Alt+1至Alt+5和上下键只在面板里有效")
                                .arg(m_keys->unavailableReason()));
}

bool AnswerDialog::eventFilter(QObject *watched, QEvent *event) {
    // With the arrows seen everywhere, the list does not move by them as
    // well: each press moves the selection once.
    if (watched == m_list && event->type() == QEvent::KeyPress && m_keys && m_keys->available()) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void AnswerDialog::createControls() {
    DialogBuilder b(this);
    const DialogUnits &du = b.units();

    m_autoSelect = b.control<QCheckBox>(kAutoSelectId, {194, 3, 48, 10}, QStringLiteral("自动选择"));
    m_autoSelect->setFocusPolicy(Qt::NoFocus);
    stylePanelStatic(m_autoSelect);
    markTopRowControl(m_autoSelect, kRowAutoSelect);
    connect(m_autoSelect, &QCheckBox::clicked, this, [this](bool on) { m_panel->onAutoSelect(on); });

    m_add = b.button(kAddId, QStringLiteral("添加"), {245, 1, 23, 11});
    m_add->setToolTip(QStringLiteral("快速添加问答"));
    m_add->setFocusPolicy(Qt::NoFocus);
    stylePanelButton(m_add);
    markTopRowControl(m_add, kRowAdd);
    connect(m_add, &QPushButton::clicked, this, [this] { m_panel->onAdd(); });

    m_deleteMenu = new QToolButton(this);
    setControlId(m_deleteMenu, kDeleteMenuId);
    m_deleteMenu->setText(QStringLiteral("删除"));
    m_deleteMenu->setToolTip(QStringLiteral("快速添加问答"));
    m_deleteMenu->setPopupMode(QToolButton::InstantPopup);
    m_deleteMenu->setAutoRaise(true);
    QPalette menuLook = m_deleteMenu->palette();
    menuLook.setColor(QPalette::ButtonText, QColor(kPanelText));
    menuLook.setColor(QPalette::Button, QColor(kPanelFace));
    m_deleteMenu->setPalette(menuLook);
    auto *menu = new QMenu(m_deleteMenu);
    menu->setProperty("menuId", kMenuId);
    for (int line = 0; line < int(std::size(kDeleteLineCommands)); ++line) {
        QAction *action = menu->addAction(QString::fromUtf8(kDeleteLineTexts[line]));
        action->setData(kDeleteLineCommands[line]);
    }
    connect(menu, &QMenu::triggered, this, [this](QAction *a) { m_panel->onDeleteCommand(a->data().toInt()); });
    m_deleteMenu->setMenu(menu);
    m_deleteMenu->move(du.x(269), du.y(0));
    m_deleteMenu->adjustSize();
    m_deleteMenu->setFocusPolicy(Qt::NoFocus);
    markTopRowControl(m_deleteMenu, kRowDelete);

    m_overflow = new QToolButton(this);
    m_overflow->setText(QStringLiteral("»"));
    m_overflow->setToolTip(QStringLiteral("更多"));
    m_overflow->setPopupMode(QToolButton::InstantPopup);
    m_overflow->setAutoRaise(true);
    m_overflow->setFocusPolicy(Qt::NoFocus);
    m_overflow->setPalette(menuLook);
    auto *more = new QMenu(m_overflow);
    connect(more, &QMenu::aboutToShow, this, &AnswerDialog::fillOverflowMenu);
    m_overflow->setMenu(more);
    m_overflow->hide();

    m_panelMenu = new QMenu(this);
    QAction *showMain = m_panelMenu->addAction(QStringLiteral("显示主窗口(&S)"));
    connect(showMain, &QAction::triggered, this, [this] {
        if (m_main.show)
            m_main.show();
        else if (m_owner)
            m_owner->showNormal();
    });
    QAction *training = m_panelMenu->addAction(QStringLiteral("培训客服(&T)"));
    connect(training, &QAction::triggered, this, [this] {
        if (m_main.training)
            m_main.training();
    });

    // Takes Enter and does nothing with it.
    m_favourite = b.button(kFavouriteId, QStringLiteral("收藏"), {297, 0, 23, 11}, ButtonKey::Default);
    m_favourite->hide();

    m_list = b.control<QListWidget>(kListId, {7, 13, 286, 41});
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // One line per candidate, cut with "…" at the list's width (the whole
    // answer in its tooltip), so that the n-th line is the n-th candidate.
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setTextElideMode(Qt::ElideRight);
    m_list->setWordWrap(false);
    m_list->setUniformItemSizes(true);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->installEventFilter(this);
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) { m_panel->onLineSelected(row); });
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        m_panel->onLineDoubleClicked(m_list->row(item));
        m_panel->returnFocus();
    });
    // A candidate taken with the mouse: the seller goes on typing in the
    // conversation, not in the panel.
    connect(m_list, &QListWidget::itemClicked, this, [this] { m_panel->returnFocus(); });

    // The panel's own hot keys, for when the window system has no
    // system-wide ones: Alt+1 to Alt+5 while the panel has the focus.
    for (int i = 0; i < 5; ++i) {
        auto *key = new QShortcut(QKeySequence(Qt::ALT | Qt::Key(Qt::Key_1 + i)), this);
        key->setProperty("hotKeyId", kFirstHotKeyId + i);
        connect(key, &QShortcut::activated, this, [this, i] { m_panel->onHotKey(i); });
    }
}

void AnswerDialog::setResizeHook(std::function<void(const QSize &)> hook) {
    m_resizeHook = std::move(hook);
    if (m_resizeHook)
        m_resizeHook(size());
}

void AnswerDialog::layOut(const QSize &client) {
    m_list->setGeometry(10, 24, client.width() - 155, client.height() - 34);
    if (m_list->isHidden())
        m_list->show();
    if (m_resizeHook)
        m_resizeHook(client);
    // The top row ends where the list does; the note and its flag and
    // button stand above the note box to the right.
    layOutTopRow(m_list->geometry().right(), m_list->geometry().top());
}

namespace {

struct RowGroup {
    int number = 0;
    QList<QWidget *> controls;  // left to right
};

QList<RowGroup> topRowGroups(const QWidget *panel) {
    QMap<int, RowGroup> groups;
    for (QWidget *w : panel->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        const QVariant group = w->property(kTopRowGroupProperty);
        if (!group.isValid())
            continue;
        RowGroup &g = groups[group.toInt()];
        g.number = group.toInt();
        g.controls << w;
    }
    for (RowGroup &g : groups)
        std::sort(g.controls.begin(), g.controls.end(), [](QWidget *a, QWidget *b) {
            return a->property(kTemplateRectProperty).toRect().x() < b->property(kTemplateRectProperty).toRect().x();
        });
    return groups.values();
}

// A control's place in the row: its template place, moved right of the
// control before it and widened to what its text needs.
QRect rowPlace(QWidget *w, int after, int below) {
    const QRect at = w->property(kTemplateRectProperty).toRect();
    constexpr int gap = 2;
    const int left = std::max(at.x(), after + gap);
    // A box's template width is what it needs; a caption, button or check
    // box needs its whole text.
    const int width = qobject_cast<QLineEdit *>(w) ? at.width() : std::max(at.width(), w->sizeHint().width());
    // Above the list, never over its first line.
    return QRect(left, at.y(), width, std::min(at.height(), below - at.y()));
}

} // namespace

void AnswerDialog::layOutTopRow(int right, int below) {
    const QList<RowGroup> groups = topRowGroups(this);
    const int overflowWidth = m_overflow->sizeHint().width();
    int after = 0;
    bool overflowing = false;
    for (qsizetype i = 0; i < groups.size(); ++i) {
        QList<QRect> places;
        int end = after;
        for (QWidget *w : groups[i].controls) {
            places << rowPlace(w, end, below);
            end = places.last().right();
        }
        // The last group may use the overflow button's room.
        const int limit = i + 1 == groups.size() ? right : right - overflowWidth - 2;
        overflowing = overflowing || end > limit;
        for (qsizetype n = 0; n < groups[i].controls.size(); ++n) {
            QWidget *w = groups[i].controls[n];
            if (!overflowing)
                w->setGeometry(places[n]);
            w->setVisible(!overflowing);
        }
        if (!overflowing)
            after = end;
    }
    m_overflow->setVisible(overflowing);
    if (overflowing)
        m_overflow->setGeometry(after + 2, 1, overflowWidth, std::min(m_add->height(), below - 1));
}

void AnswerDialog::fillOverflowMenu() {
    QMenu *menu = m_overflow->menu();
    menu->clear();
    for (const RowGroup &g : topRowGroups(this)) {
        if (g.controls.isEmpty() || !g.controls.first()->isHidden())
            continue;
        QStringList captions;
        QLineEdit *box = nullptr;
        QPushButton *apply = nullptr;
        for (QWidget *w : g.controls) {
            if (auto *label = qobject_cast<QLabel *>(w); label && !label->text().isEmpty())
                captions << label->text();
            else if (auto *edit = qobject_cast<QLineEdit *>(w))
                box = edit;
            else if (auto *button = qobject_cast<QPushButton *>(w))
                apply = button;
        }
        const QString caption = captions.join(QLatin1Char(' '));
        if (box) {
            // A caption, its box and the button that applies it: asked for
            // in a small window, then applied as the button would.
            // "修改总运费：6...": the button's word, the caption, the value.
            QAction *a = menu->addAction(
                QStringLiteral("%1%2：%3...").arg(apply ? apply->text() : QString(), caption, box->text()));
            a->setToolTip(apply ? apply->toolTip() : QString());
            connect(a, &QAction::triggered, this, [this, box, apply, caption] {
                bool ok = false;
                const QString value =
                    QInputDialog::getText(this, caption, caption, QLineEdit::Normal, box->text(), &ok);
                if (!ok)
                    return;
                box->setText(value);
                if (apply)
                    apply->click();
            });
            continue;
        }
        if (!captions.isEmpty() && !apply) {
            menu->addAction(caption)->setEnabled(false);
            continue;
        }
        for (QWidget *w : g.controls) {
            if (auto *check = qobject_cast<QCheckBox *>(w)) {
                QAction *a = menu->addAction(check->text());
                a->setCheckable(true);
                a->setChecked(check->isChecked());
                connect(a, &QAction::triggered, check, &QCheckBox::click);
            } else if (auto *tool = qobject_cast<QToolButton *>(w); tool && tool->menu()) {
                tool->menu()->setTitle(tool->text());
                menu->addMenu(tool->menu());
            } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
                QAction *a = menu->addAction(button->text());
                a->setToolTip(button->toolTip());
                a->setEnabled(button->isEnabled());
                connect(a, &QAction::triggered, button, &QAbstractButton::click);
            }
        }
    }
    menu->setToolTipsVisible(true);
}

void AnswerDialog::resizeEvent(QResizeEvent *event) {
    QDialog::resizeEvent(event);
    layOut(size());
}

bool AnswerDialog::event(QEvent *event) {
    // A control of the top row changed what it needs (the rating arrived).
    if (event->type() == QEvent::LayoutRequest && m_list)
        layOut(size());
    return QDialog::event(event);
}

void AnswerDialog::contextMenuEvent(QContextMenuEvent *event) {
    m_panelMenu->popup(event->globalPos());
}

void AnswerDialog::keyPressEvent(QKeyEvent *event) {
    if (!swallowDialogKey(event))
        QDialog::keyPressEvent(event);
}

bool AnswerDialog::isPanel(WindowId window) {
    // The window system names only the chat client's windows, so the panel
    // knows itself by its own activation: the panel, its menu, its message
    // boxes and the question editor, whose parent it is.
    const auto ownWindow = [this](QWidget *w) {
        for (; w; w = w->parentWidget())
            if (w == this)
                return true;
        return false;
    };
    return ownWindow(QApplication::activeWindow()) || ownWindow(QApplication::activePopupWidget());
}

void AnswerDialog::dock(const QRect &rect) {
    if (geometry() != rect)
        setGeometry(rect);
    if (isHidden())
        show();
}

void AnswerDialog::placeBehind(WindowId window) {
    if (m_placeBehind)
        m_placeBehind(window);
}

void AnswerDialog::hidePanel() {
    if (!isHidden())
        hide();
}

void AnswerDialog::showLines(const QStringList &lines) {
    const QSignalBlocker quiet(m_list);
    m_list->clear();
    static const QRegularExpression breaks(QStringLiteral("\\s*[\\r\\n]+\\s*"));
    for (const QString &line : lines) {
        auto *item = new QListWidgetItem(QString(line).replace(breaks, QStringLiteral(" ")), m_list);
        item->setToolTip(line);
    }
    m_list->setCurrentRow(-1);
}

void AnswerDialog::showSelection(int line) {
    const QSignalBlocker quiet(m_list);
    m_list->setCurrentRow(line);
}

void AnswerDialog::hideMainWindow() {
    if (m_main.stepAside)
        m_main.stepAside();
    else if (m_owner && m_owner->isVisible() && !m_owner->isMinimized())
        m_owner->showMinimized();
}

void AnswerDialog::placeInFront() {
    raise();
}

QRect AnswerDialog::screenArea(const QRect &rect) {
    const QScreen *screen = QGuiApplication::screenAt(rect.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

} // namespace sabeli::ui
