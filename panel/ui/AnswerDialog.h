#pragma once
// Dialog 149: the answer panel, a borderless strip that stays on top, docked
// under the conversation window or workbench the seller has in front. Its
// 100 ms timer drives AnswerPanel; clicks, the hot keys Alt+1 to Alt+5 and
// the arrow keys choose candidates. The shop tools put their controls on it
// (toolParent) and lay them out from its resize hook, in the look of
// panel/ui/PanelLook.h.
#include "panel/AnswerPanel.h"

#include <QDialog>
#include <QTimer>

#include <functional>
#include <memory>

class QCheckBox;
class QMenu;
class QListWidget;
class QPushButton;
class QToolButton;

namespace sabeli {
class GlobalKeys;
}

namespace sabeli::ui {

class AnswerDialog : public QDialog, public PanelWindow {
    Q_OBJECT
public:
    static constexpr int kDialogId = 149;
    static constexpr int kMenuId = 169;
    static constexpr int kListId = 1074;
    static constexpr int kAutoSelectId = 1081;
    static constexpr int kAddId = 1082;
    static constexpr int kDeleteMenuId = 1083;
    static constexpr int kFavouriteId = 1080;
    static constexpr int kTimerId = 1000;
    static constexpr int kFirstHotKeyId = 1001;

    // `owner`: the main window, stepped aside while the panel is docked; the
    // panel is deleted with it.
    AnswerDialog(AnswerPanel::Parts parts, QWidget *owner);
    ~AnswerDialog() override;

    AnswerPanel &panel() { return *m_panel; }

    // Where the shop tools create their controls, and what lays them out
    // whenever the panel's size changes (the client area's size).
    QWidget *toolParent() { return this; }
    void setResizeHook(std::function<void(const QSize &client)> hook);

    // What the panel does with the main window: steps it aside while docked,
    // brings it back and opens the training workspace from its own menu.
    struct MainWindowCommands {
        std::function<void()> stepAside;
        std::function<void()> show;
        std::function<void()> training;
    };
    void setMainWindowCommands(MainWindowCommands commands) { m_main = std::move(commands); }
    // The panel's own menu (a right click on its face): the main window and
    // the training workspace, always within reach while the panel is docked.
    QMenu *panelMenu() const { return m_panelMenu; }
    // The button that holds the top row's controls the width leaves no room
    // for; hidden when everything fits.
    QToolButton *overflowButton() const { return m_overflow; }
    // The menu of the overflow button as it is when opened.
    void fillOverflowMenu();

    // The timer; stopped in tests that tick by hand.
    QTimer &timer() { return m_timer; }
    // Puts the panel behind a window of the chat client.
    void setPlaceBehind(std::function<void(WindowId)> place) { m_placeBehind = std::move(place); }
    // The keys of the whole display: Alt+1 to Alt+5 and the arrows reach the
    // panel from any program. Without them one event line says so, and the
    // panel's own Alt+1 to Alt+5 and the list's arrows remain.
    void useGlobalKeys(std::unique_ptr<GlobalKeys> keys, EventSink *events);

    QListWidget *list() const { return m_list; }
    QCheckBox *autoSelectBox() const { return m_autoSelect; }
    QToolButton *deleteMenuButton() const { return m_deleteMenu; }

    // PanelWindow
    bool isPanel(WindowId window) override;
    void dock(const QRect &rect) override;
    void placeBehind(WindowId window) override;
    void hidePanel() override;
    void showLines(const QStringList &lines) override;
    void showSelection(int line) override;
    void hideMainWindow() override;
    void placeInFront() override;
    QRect screenArea(const QRect &rect) override;

    // Esc and Enter do nothing: the panel is never closed by the seller.
    void reject() override {}
    void accept() override {}

protected:
    bool event(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createControls();
    void layOut(const QSize &client);
    // The top row between the left edge and `right`, above `below`.
    void layOutTopRow(int right, int below);

    std::unique_ptr<AnswerPanel> m_panel;
    QWidget *m_owner;
    QTimer m_timer;
    std::function<void(const QSize &)> m_resizeHook;
    std::function<void(WindowId)> m_placeBehind;
    std::unique_ptr<GlobalKeys> m_keys;
    QListWidget *m_list = nullptr;
    QCheckBox *m_autoSelect = nullptr;
    QPushButton *m_add = nullptr;
    QToolButton *m_deleteMenu = nullptr;
    QPushButton *m_favourite = nullptr;
    QToolButton *m_overflow = nullptr;
    QMenu *m_panelMenu = nullptr;
    MainWindowCommands m_main;
};

} // namespace sabeli::ui
