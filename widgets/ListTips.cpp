/*
 * Installs a filter on a list's viewport that answers tooltip events itself. It shows an item's
 * own tooltip, or the item's full text when that text runs past the viewport's right edge.
 */
#include "widgets/ListTips.h"

#include <QHelpEvent>
#include <QListWidget>
#include <QToolTip>

namespace sabeli::ui {

namespace {

// Answers the viewport's tooltip requests; a child of the list.
class CutLineTips : public QObject {
public:
    explicit CutLineTips(QListWidget *list) : QObject(list), m_list(list) {}

    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() != QEvent::ToolTip)
            return false;
        auto *help = static_cast<QHelpEvent *>(event);
        const QListWidgetItem *item = m_list->itemAt(help->pos());
        // Returning true takes the event, so the list's own tooltip handling never runs, even when
        // no tip is shown.
        if (!item) {
            QToolTip::hideText();
            return true;
        }
        const QRect cell = m_list->visualItemRect(item);
        // A line counts as cut when its text width plus 8 pixels exceeds the room from the cell's
        // left edge to the viewport's right edge.
        const int needed = m_list->fontMetrics().horizontalAdvance(item->text()) + 8;
        // An item with a tooltip of its own always shows it, even when its text fits.
        if (needed <= m_list->viewport()->width() - cell.left() && item->toolTip().isEmpty()) {
            QToolTip::hideText();
            return true;
        }
        const QString text = item->toolTip().isEmpty() ? item->text() : item->toolTip();
        // Passing the cell hides the tip once the mouse leaves that line.
        QToolTip::showText(help->globalPos(), text, m_list->viewport(), cell);
        return true;
    }

private:
    QListWidget *m_list;
};

} // namespace

void showCutLinesAsTooltips(QListWidget *list) {
    list->viewport()->installEventFilter(new CutLineTips(list));
}

} // namespace sabeli::ui
