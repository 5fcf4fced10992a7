/*
 * The answer panel as a frameless tool window that stays on top, owned by the main window. The
 * constructor builds its controls in dialog units, then creates AnswerPanel with this window as
 * its PanelWindow and starts a timer that calls PanelTick every kPanelTickMs. The check box, the
 * add button, the delete menu, the list and Alt+1 to Alt+5 forward to AnswerPanel's handlers, and
 * global keys, when given, feed the same hot-key and arrow handlers. AnswerPanel drives the window
 * back through the PanelWindow methods: docking, hiding, filling the list, selecting a line and
 * hiding the main window.
 */
#include "panel/ui/CAnswerDlg.h"

#include "panel/ui/PanelLook.h"
#include "platform/GlobalKeys.h"
#include "widgets/DialogKeys.h"
#include "widgets/DialogUnits.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QToolButton>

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

CAnswerDlg::CAnswerDlg(AnswerPanel::Parts parts, QWidget *owner)
    : QDialog(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_owner(owner) {
    setProperty("dialogId", kDialogId);
    // Showing or docking the panel does not take the focus from the window the seller is typing
    // in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFont(panelFont());
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(kPanelFace));
    setPalette(p);
    const DialogUnits du(font());
    // The template size of 458 by 60 dialog units, turned into pixels by the panel font's metrics.
    resize(du.size(458, 60));
    // The controls come first: AnswerPanel is handed this window, whose methods use the list, and
    // the check box is read right after initialise.
    createControls();

    m_panel = std::make_unique<AnswerPanel>(parts, *this);
    m_panel->initialise();
    // Takes the state AnswerPanel loaded; setChecked does not emit clicked, so onAutoSelect is not
    // called back.
    m_autoSelect->setChecked(m_panel->state().autoSelect);
    m_timer.setInterval(kPanelTickMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { m_panel->PanelTick(); });
    m_timer.start();
}

CAnswerDlg::~CAnswerDlg() {
    // No tick reaches the panel while the dialog is being torn down.
    m_timer.stop();
}

void CAnswerDlg::useGlobalKeys(std::unique_ptr<GlobalKeys> keys, EventSink *events) {
    m_keys = std::move(keys);
    // Without global keys only the shortcuts below and the list's own arrow keys remain.
    if (!m_keys)
        return;
    connect(m_keys.get(), &GlobalKeys::hotKey, this, [this](int index) { m_panel->onHotKey(index); });
    connect(m_keys.get(), &GlobalKeys::arrowKey, this, [this](int key) { m_panel->onArrowKey(key); });
    // Reported only when keys were given but are not usable and there is a sink to tell.
    if (!m_keys->available() && events)
        events->reportEvent(QStringLiteral("系统热键不可用（%1），回答面板的Alt+1至Alt+5和上下键只在面板里有效")
                                .arg(m_keys->unavailableReason()));
}

bool CAnswerDlg::eventFilter(QObject *watched, QEvent *event) {
    // With the arrows seen everywhere, the list does not move by them as
    // well: each press moves the selection once.
    if (watched == m_list && event->type() == QEvent::KeyPress && m_keys && m_keys->available()) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void CAnswerDlg::createControls() {
    const DialogUnits du(font());

    m_autoSelect = new QCheckBox(QStringLiteral("自动选择"), this);
    setControlId(m_autoSelect, kAutoSelectId);
    m_autoSelect->setGeometry(du.rect(194, 3, 48, 10));
    stylePanelStatic(m_autoSelect);
    connect(m_autoSelect, &QCheckBox::clicked, this, [this](bool on) { m_panel->onAutoSelect(on); });

    m_add = new QPushButton(QStringLiteral("添加"), this);
    setControlId(m_add, kAddId);
    m_add->setGeometry(du.rect(245, 1, 23, 11));
    m_add->setToolTip(QStringLiteral("快速添加问答"));
    stylePanelButton(m_add);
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
    // One action per delete command; the action's data is the command handed to onDeleteCommand.
    for (int line = 0; line < int(std::size(kDeleteLineCommands)); ++line) {
        QAction *action = menu->addAction(QString::fromUtf8(kDeleteLineTexts[line]));
        action->setData(kDeleteLineCommands[line]);
    }
    connect(menu, &QMenu::triggered, this, [this](QAction *a) { m_panel->onDeleteCommand(a->data().toInt()); });
    m_deleteMenu->setMenu(menu);
    // Placed by dialog units and sized to its text, not to a template width.
    m_deleteMenu->move(du.x(269), du.y(0));
    m_deleteMenu->adjustSize();

    // Takes Enter and does nothing with it.
    m_favourite = new QPushButton(QStringLiteral("收藏"), this);
    setControlId(m_favourite, kFavouriteId);
    m_favourite->setGeometry(du.rect(297, 0, 23, 11));
    m_favourite->setDefault(true);
    m_favourite->hide();

    m_list = new QListWidget(this);
    setControlId(m_list, kListId);
    m_list->setGeometry(du.rect(7, 13, 286, 41));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Lets eventFilter drop Up and Down on the list while global keys handle them.
    m_list->installEventFilter(this);
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) { m_panel->onLineSelected(row); });
    connect(m_list, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { m_panel->onLineDoubleClicked(m_list->row(item)); });

    // The panel's own hot keys, for when the window system has no
    // system-wide ones: Alt+1 to Alt+5 while the panel has the focus.
    for (int i = 0; i < 5; ++i) {
        // For i from 0 to 4 this is Alt+1 to Alt+5, and onHotKey gets the zero-based index.
        auto *key = new QShortcut(QKeySequence(Qt::ALT | Qt::Key(Qt::Key_1 + i)), this);
        key->setProperty("hotKeyId", kFirstHotKeyId + i);
        connect(key, &QShortcut::activated, this, [this, i] { m_panel->onHotKey(i); });
    }
}

void CAnswerDlg::setResizeHook(std::function<void(const QSize &)> hook) {
    m_resizeHook = std::move(hook);
    if (m_resizeHook)
        m_resizeHook(size());
}

void CAnswerDlg::layOut(const QSize &client) {
    // In pixels: 10 from the left and 24 from the top, leaving 155 to the right and 10 below; a
    // 700 by 90 client gives a list 545 wide and 56 high.
    m_list->setGeometry(10, 24, client.width() - 155, client.height() - 34);
    if (m_list->isHidden())
        m_list->show();
    // Called after the list is placed, with the same client size.
    if (m_resizeHook)
        m_resizeHook(client);
}

void CAnswerDlg::resizeEvent(QResizeEvent *event) {
    QDialog::resizeEvent(event);
    layOut(size());
}

void CAnswerDlg::keyPressEvent(QKeyEvent *event) {
    if (!swallowDialogKey(event))
        QDialog::keyPressEvent(event);
}

bool CAnswerDlg::isPanel(WindowId window) {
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

void CAnswerDlg::dock(const QRect &rect) {
    // A dock with an unchanged rect does nothing; a hidden panel is shown only after it has been
    // placed.
    if (geometry() != rect)
        setGeometry(rect);
    if (isHidden())
        show();
}

void CAnswerDlg::placeBehind(WindowId window) {
    if (m_placeBehind)
        m_placeBehind(window);
}

void CAnswerDlg::hidePanel() {
    if (!isHidden())
        hide();
}

void CAnswerDlg::showLines(const QStringList &lines) {
    // Refilling and clearing the selection must not reach onLineSelected as a seller's choice.
    const QSignalBlocker quiet(m_list);
    m_list->clear();
    m_list->addItems(lines);
    // Row -1 leaves no line selected.
    m_list->setCurrentRow(-1);
}

void CAnswerDlg::showSelection(int line) {
    const QSignalBlocker quiet(m_list);
    m_list->setCurrentRow(line);
}

void CAnswerDlg::hideMainWindow() {
    // Only a shown main window is hidden.
    if (m_owner && m_owner->isVisible())
        m_owner->hide();
}

} // namespace sabeli::ui
