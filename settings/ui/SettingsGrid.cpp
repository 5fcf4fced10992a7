/*
 * Shows the settings as a two-column property grid built on QTreeWidget. Group items sit at the
 * top level and setting rows under them, with the name in column 0 and the value in column 1. Each
 * row's kind, check value, label, description and choice lists are kept in item data roles, which
 * GridDelegate reads to paint rows and to create editors. The tree's own edit triggers are
 * switched off, and SettingsGrid's event filter handles clicks and keys itself, either flipping a
 * check box or opening an editor. Every change leaves through propertyChanged(name, value).
 * m_building silences itemChanged while the code changes items itself, so only the user's edits
 * are reported.
 */
#include "settings/ui/SettingsGrid.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace sabeli::ui {

namespace {

// The roles start at Qt::UserRole, so they never collide with Qt's own roles. KindRole and
// DescriptionRole live on column 0, and the others on column 1.
enum Role {
    KindRole = Qt::UserRole,  // -1 group, else SettingKind
    ValueRole,
    LabelRole,
    DescriptionRole,
    ChoicesShownRole,   // choice rows: the names offered
    ChoicesStoredRole,  // choice rows: the value stored for each name
};
constexpr int kGroupKind = -1;

// A null item counts as a group, so the row tests below give false for it.
int kindOf(const QTreeWidgetItem *item) {
    return item ? item->data(0, KindRole).toInt() : kGroupKind;
}
bool isCheckRow(const QTreeWidgetItem *item) {
    return item && kindOf(item) == int(SettingKind::CheckBox);
}
bool isTextRow(const QTreeWidgetItem *item) {
    return item && kindOf(item) == int(SettingKind::Text);
}
bool isChoiceRow(const QTreeWidgetItem *item) {
    return item && kindOf(item) == int(SettingKind::Choice);
}
// A row whose value is edited in place: typed, or picked from a list.
bool isEditedRow(const QTreeWidgetItem *item) {
    return isTextRow(item) || isChoiceRow(item);
}

class GridDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        // Only column 0 carries KindRole, so both cells of a row read the kind from there.
        const int kind = index.sibling(index.row(), 0).data(KindRole).toInt();
        painter->save();
        // A group row spans both columns and is painted by hand: a filled band with bold text
        // inset 4 pixels.
        if (kind == kGroupKind) {
            painter->fillRect(option.rect, GridColours::groupBackground);
            QFont bold = option.font;
            bold.setBold(true);
            painter->setFont(bold);
            painter->setPen(GridColours::groupText);
            painter->drawText(option.rect.adjusted(4, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft,
                              index.data(Qt::DisplayRole).toString());
        } else if (index.column() == 1 && kind == int(SettingKind::CheckBox)) {
            painter->fillRect(option.rect, GridColours::background);
            // The box is drawn at the cell's left edge and the label 2 pixels to its right, taking
            // the rest of the cell.
            const QRect box = checkBoxRect(option.rect);
            const QRect labelRect(box.right() + 2, option.rect.top(),
                                  option.rect.right() - box.right() - 2, option.rect.height());
            painter->setPen(GridColours::text);
            painter->drawText(labelRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                              index.data(LabelRole).toString());
            QStyleOptionButton check;
            check.rect = box;
            check.state = (option.state & QStyle::State_Enabled) ? QStyle::State_Enabled
                                                                  : QStyle::State_None;
            // Any non-zero value shows as checked, just as SettingRow::checked does.
            check.state |= index.data(ValueRole).toInt() != 0 ? QStyle::State_On : QStyle::State_Off;
            const QWidget *w = option.widget;
            // Without a widget the application's style draws the box.
            QStyle *style = w ? w->style() : QApplication::style();
            style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &check, painter, w);
        } else {
            // Names, texts and choice values get the default painting, in the grid's colours.
            QStyleOptionViewItem opt(option);
            initStyleOption(&opt, index);
            opt.palette.setColor(QPalette::Text, GridColours::text);
            opt.backgroundBrush = GridColours::background;
            QStyledItemDelegate::paint(painter, opt, index);
        }
        // Every cell gets a bottom line. Name cells also get a right line as the column divider,
        // except on group rows, which span both columns.
        painter->setPen(GridColours::lines);
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        if (index.column() == 0 && kind != kGroupKind)
            painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->restore();
    }

    // Check rows get no editor, because the event filter flips them. A text row gets the default
    // line edit.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override {
        const int kind = index.sibling(index.row(), 0).data(KindRole).toInt();
        if (index.column() != 1)
            return nullptr;
        if (kind == int(SettingKind::Choice)) {
            auto *box = new QComboBox(parent);
            box->addItems(index.data(ChoicesShownRole).toStringList());
            // A pick is a change: committed at once, as a check box is.
            connect(box, &QComboBox::activated, this, [this, box] {
                // Signals cannot be emitted through a const pointer, and createEditor is const.
                auto *self = const_cast<GridDelegate *>(this);
                emit self->commitData(box);
                emit self->closeEditor(box);
            });
            return box;
        }
        if (kind != int(SettingKind::Text))
            return nullptr;
        return QStyledItemDelegate::createEditor(parent, option, index);
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override {
        if (auto *box = qobject_cast<QComboBox *>(editor)) {
            // Selects the entry whose shown name the cell currently displays.
            box->setCurrentText(index.data(Qt::DisplayRole).toString());
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override {
        if (auto *box = qobject_cast<QComboBox *>(editor)) {
            // The shown name goes into the cell, and onItemChanged maps it to the stored value.
            model->setData(index, box->currentText(), Qt::DisplayRole);
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }
};

} // namespace

QRect checkBoxRect(const QRect &valueCell) {
    // For example, a cell at (0,0) sized 100x20 gives an inner rect at (1,1) sized 98x18, and so a
    // box at (1,1) sized 18x18.
    const QRect inner = valueCell.adjusted(1, 1, -1, -1);
    return QRect(inner.left(), inner.top(), inner.height(), inner.height());
}

SettingsGrid::SettingsGrid(QWidget *parent) : QFrame(parent) {
    setFrameShape(QFrame::Box);
    setFocusPolicy(Qt::NoFocus);
    m_tree = new QTreeWidget(this);
    m_tree->setColumnCount(2);
    m_tree->setHeaderLabels({QStringLiteral("属性"), QStringLiteral("取值")});
    m_tree->header()->setSectionsMovable(false);
    m_tree->header()->setStretchLastSection(true);
    m_tree->setRootIsDecorated(true);
    m_tree->setIndentation(12);
    m_tree->setUniformRowHeights(true);
    m_tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With no edit triggers, editors open only through the event filter below.
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setItemDelegate(new GridDelegate(m_tree));
    m_tree->setFrameShape(QFrame::NoFrame);
    QPalette pal = m_tree->palette();
    pal.setColor(QPalette::Base, GridColours::background);
    pal.setColor(QPalette::Window, GridColours::background);
    pal.setColor(QPalette::Text, GridColours::text);
    m_tree->setPalette(pal);
    // The viewport receives the mouse presses and resizes, and the tree itself receives the key
    // presses.
    m_tree->viewport()->installEventFilter(this);
    m_tree->installEventFilter(this);

    m_description = new QLabel(this);
    m_description->setTextFormat(Qt::RichText);
    m_description->setWordWrap(true);
    m_description->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_description->setAutoFillBackground(true);
    m_description->setMargin(3);
    // Room for three lines of text plus the margins.
    m_description->setMinimumHeight(3 * m_description->fontMetrics().height() + 8);
    QPalette dpal = m_description->palette();
    dpal.setColor(QPalette::Window, GridColours::descriptionBackground);
    dpal.setColor(QPalette::WindowText, GridColours::descriptionText);
    m_description->setPalette(dpal);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(1);
    layout->addWidget(m_tree, 1);
    layout->addWidget(m_description);

    // The description below the grid always follows the current row.
    connect(m_tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current) { showDescription(current); });
    connect(m_tree, &QTreeWidget::itemChanged, this, &SettingsGrid::onItemChanged);
}

void SettingsGrid::build(const QList<SettingGroup> &groups) {
    // While building, setText and setData must not be reported as user changes.
    m_building = true;
    m_tree->clear();
    for (const SettingGroup &g : groups) {
        auto *groupItem = new QTreeWidgetItem(m_tree, {g.title});
        groupItem->setData(0, KindRole, kGroupKind);
        // Enabled but neither selectable nor editable.
        groupItem->setFlags(Qt::ItemIsEnabled);
        groupItem->setFirstColumnSpanned(true);
        for (const SettingRow &r : g.rows) {
            auto *item = new QTreeWidgetItem(groupItem, {r.name});
            item->setData(0, KindRole, int(r.kind));
            item->setData(0, DescriptionRole,
                          r.range.isEmpty() ? r.description
                                            : r.description + QStringLiteral("\n范围：") + r.range);
            item->setToolTip(0, r.name);
            // Check rows keep their value only in roles and show no text. The other rows show
            // their text and may be edited.
            if (r.kind == SettingKind::CheckBox) {
                item->setData(1, ValueRole, r.value);
                item->setData(1, LabelRole, r.label);
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            } else {
                item->setText(1, r.text);
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
                QStringList shown, stored;
                for (const SettingChoice &c : r.choices) {
                    shown << c.shown;
                    stored << c.stored;
                }
                item->setData(1, ChoicesShownRole, shown);
                item->setData(1, ChoicesStoredRole, stored);
            }
        }
        groupItem->setExpanded(true);
    }
    m_building = false;
    // The divider is placed only after the rows exist, and no row is current yet, so the
    // description is cleared.
    placeDivider();
    showDescription(nullptr);
}

void SettingsGrid::showText(const QString &name, const QString &text) {
    QTreeWidgetItem *item = rowOf(name);
    // A missing row, a check row or unchanged text does nothing, which avoids a needless
    // itemChanged.
    if (!item || !isEditedRow(item) || item->text(1) == text)
        return;
    // The previous flag is restored, not simply set to false, so this also works when called
    // during a build.
    const bool building = m_building;
    m_building = true;
    item->setText(1, text);
    m_building = building;
}

QTreeWidgetItem *SettingsGrid::rowOf(const QString &name) const {
    // Only rows under a group are searched, and the first match in any group wins. Group titles
    // never match.
    for (int g = 0; g < m_tree->topLevelItemCount(); ++g) {
        QTreeWidgetItem *groupItem = m_tree->topLevelItem(g);
        for (int i = 0; i < groupItem->childCount(); ++i)
            if (groupItem->child(i)->text(0) == name)
                return groupItem->child(i);
    }
    return nullptr;
}

QTreeWidgetItem *SettingsGrid::group(const QString &title) const {
    for (int g = 0; g < m_tree->topLevelItemCount(); ++g)
        if (m_tree->topLevelItem(g)->text(0) == title)
            return m_tree->topLevelItem(g);
    return nullptr;
}

int SettingsGrid::value(const QString &name) const {
    const QTreeWidgetItem *item = rowOf(name);
    // A missing row reads as 0.
    return item ? item->data(1, ValueRole).toInt() : 0;
}

QString SettingsGrid::text(const QString &name) const {
    const QTreeWidgetItem *item = rowOf(name);
    return item ? item->text(1) : QString();
}

QRect SettingsGrid::valueCell(const QString &name) const {
    QTreeWidgetItem *item = rowOf(name);
    // The row's rectangle cut to column 1's horizontal span, in viewport coordinates. A missing
    // row gives an empty rect.
    return item ? m_tree->visualItemRect(item).intersected(
                      QRect(m_tree->header()->sectionViewportPosition(1), 0,
                            m_tree->header()->sectionSize(1), m_tree->viewport()->height()))
                : QRect();
}

QRect SettingsGrid::nameCell(const QString &name) const {
    QTreeWidgetItem *item = rowOf(name);
    if (!item)
        return QRect();
    const QModelIndex index = m_tree->indexFromItem(item, 0);
    return m_tree->visualRect(index);
}

void SettingsGrid::flip(QTreeWidgetItem *item) {
    if (!isCheckRow(item))
        return;
    const int v = flippedValue(item->data(1, ValueRole).toInt());
    m_building = true;  // a flip is reported below, not through itemChanged
    item->setData(1, ValueRole, v);
    m_building = false;
    // The value goes out as decimal text, the form SettingsSaver::apply reads for check rows.
    emit propertyChanged(item->text(0), QString::number(v));
}

void SettingsGrid::onItemChanged(QTreeWidgetItem *item, int column) {
    // Changes during a build, changes in column 0 and changes on check rows are not reported here.
    if (m_building || column != 1 || !isEditedRow(item))
        return;
    QString value = item->text(1);
    if (isChoiceRow(item)) {
        // The value stored for the name picked.
        const QStringList shown = item->data(1, ChoicesShownRole).toStringList();
        const QStringList stored = item->data(1, ChoicesStoredRole).toStringList();
        // For example, with shown names [ranked name, classic name] and stored values [ranked,
        // classic], picking the second gives "classic". A text not in the list gives index -1, and
        // value() then returns the text unchanged.
        value = stored.value(shown.indexOf(value), value);
    }
    emit propertyChanged(item->text(0), value);
}

QStringList SettingsGrid::choices(const QString &name) const {
    const QTreeWidgetItem *item = rowOf(name);
    return isChoiceRow(item) ? item->data(1, ChoicesShownRole).toStringList() : QStringList();
}

bool SettingsGrid::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_tree->viewport()) {
        // A resize of the viewport moves the divider back to its place.
        if (event->type() == QEvent::Resize)
            placeDivider();
        if (event->type() == QEvent::MouseButtonPress) {
            auto *me = static_cast<QMouseEvent *>(event);
            if (me->button() != Qt::LeftButton)
                return false;
            const QModelIndex index = m_tree->indexAt(me->position().toPoint());
            QTreeWidgetItem *item = m_tree->itemFromIndex(index.sibling(index.row(), 0));
            // Clicks in the name column, or outside any row, get the tree's usual handling.
            if (index.column() != 1 || !item)
                return false;
            // The press is consumed, so the row has to be made current by hand.
            m_tree->setCurrentItem(item);
            if (isCheckRow(item)) {
                flip(item);
                // A press anywhere in a check row's value cell flips it, not only a press on the
                // box.
                return true;
            }
            if (isEditedRow(item)) {
                m_tree->editItem(item, 1);
                return true;
            }
            return false;
        }
        if (event->type() == QEvent::MouseButtonDblClick) {
            auto *me = static_cast<QMouseEvent *>(event);
            const QPoint pos = me->position().toPoint();
            const QModelIndex index = m_tree->indexAt(pos);
            QTreeWidgetItem *item = m_tree->itemFromIndex(index.sibling(index.row(), 0));
            // A double-click in a check row's name cell flips it once. A double-click inside the
            // box is only swallowed.
            if (!isCheckRow(item))
                return false;
            // Inside the box the first click of the pair has flipped it already.
            const QRect cell = m_tree->visualRect(index.sibling(index.row(), 1));
            if (!(index.column() == 1 && checkBoxRect(cell).contains(pos)))
                flip(item);
            return true;
        }
    } else if (watched == m_tree && event->type() == QEvent::KeyPress
               && QApplication::focusWidget() == m_tree) {
        // Keys that reach the tree from an open editor are the editor's.
        auto *ke = static_cast<QKeyEvent *>(event);
        QTreeWidgetItem *item = m_tree->currentItem();
        if (isCheckRow(item)) {
            // Space flips the current check row.
            if (ke->key() == Qt::Key_Space) {
                flip(item);
                return true;
            }
            // Typed characters have no meaning for a check box.
            if (!ke->text().isEmpty() && ke->text().at(0).isPrint())
                return true;
        } else if (isEditedRow(item) && (ke->key() == Qt::Key_F2 || ke->key() == Qt::Key_Return
                                       || ke->key() == Qt::Key_Enter)) {
            // F2, Return or Enter opens the editor of a text or choice row.
            m_tree->editItem(item, 1);
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void SettingsGrid::resizeEvent(QResizeEvent *event) {
    // The divider depends on the viewport's width, so it is placed again after every resize.
    QFrame::resizeEvent(event);
    placeDivider();
}

void SettingsGrid::placeDivider() {
    // The name column ends 40 pixels right of the middle.
    m_tree->setColumnWidth(0, m_tree->viewport()->width() / 2 + 40);
}

void SettingsGrid::showDescription(QTreeWidgetItem *item) {
    // A group shows only its bold title, and no row shows nothing.
    if (!item || kindOf(item) == kGroupKind) {
        m_description->setText(item ? QStringLiteral("<b>%1</b>").arg(item->text(0).toHtmlEscaped())
                                     : QString());
        return;
    }
    // The label shows rich text, so the name and the description are escaped first, and only then
    // are newlines turned into <br>.
    m_description->setText(QStringLiteral("<b>%1</b><br>%2")
                               .arg(item->text(0).toHtmlEscaped(),
                                    item->data(0, DescriptionRole).toString().toHtmlEscaped().replace(
                                        QLatin1Char('\n'), QLatin1String("<br>"))));
}

} // namespace sabeli::ui
