/*
 * The knowledge-base training window. On the left a tree holds the automatic and manual bases,
 * their topics and three statistics nodes. On the right, fillList shows either the record list or
 * one of two statistics tables, depending on the tree's selection. exec upgrades the legacy
 * schema, with a backup first when needed, and builds the tree. Every editor runs through
 * m_runDialog, and the record handlers refresh the list after they write. The checked rows of the
 * record model are what delete, batch edit and move act on. Simulation, import/export, index
 * rebuild, ranked answers and confusable pairs come from Services callbacks, each checked before
 * use.
 */
#include "training/ui/TrainingDialog.h"

#include "answer/ChoiceLearning.h"
#include "base/Interfaces.h"
#include "kb/Backup.h"
#include "kb/KnowledgeBase.h"
#include "training/TrainingRecords.h"
#include "training/ui/AddQuestionDialog.h"
#include "training/ui/AttachQuestionDialog.h"
#include "training/ui/AddTopicDialog.h"
#include "training/ui/MoveDialog.h"
#include "training/ui/TrainingListModel.h"
#include "widgets/DialogBuilder.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QDateTime>
#include <QHash>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>
#include <QTreeWidget>

namespace sabeli::ui {
namespace {

// The item-data role holding each tree node's value: a base constant, a topic id or a special
// node's constant.
constexpr int kValueRole = Qt::UserRole;

// A read-only table of whole rows in the record list's place, hidden until
// its tree node is chosen.
QTableView *statisticsTable(QWidget *parent, QAbstractItemModel *model, const QRect &geometry) {
    // A table shown in the record list's place. It is not editable, selects one whole row, and its
    // last column stretches to fill the view.
    auto *table = new QTableView(parent);
    table->setGeometry(geometry);
    table->setModel(model);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setWordWrap(false);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    table->horizontalHeader()->setStretchLastSection(true);
    table->hide();
    return table;
}

// The record list's columns fitted to its view, so that none hides behind
// the horizontal scroll bar at the window's size: every column is at least
// as wide as its title (with the sort mark) needs, the usage columns as
// their values need too, the rich-text column stays practically hidden, and
// the question, keywords and answer share the rest in the proportions of
// their usual widths. Long texts are elided; a cell's tooltip holds all of
// it. A font too large for that leaves every title whole and the scroll bar
// does the rest.
void fitRecordColumns(QTableView *list) {
    using Model = TrainingListModel;
    QHeaderView *titles = list->horizontalHeader();
    const QFontMetrics metrics = list->fontMetrics();
    // The padding is twice the style's focus-frame margin plus 8 pixels, so a sample value is not
    // clipped by the focus frame.
    const int cellPadding = 2 * list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 8;
    const auto fitted = [&](int column, const QString &widestValue) {
        // The larger of the title's size hint and the sample's width plus padding. Example: a
        // title hint of 40 px and a 35 px sample plus 12 px padding give 47.
        return std::max(titles->sectionSizeHint(column), metrics.horizontalAdvance(widestValue) + cellPadding);
    };
    // Zero-initialised: question, keywords and answer are still 0 when `shared` is computed, so
    // `shared` is exactly the room left for those three.
    int widths[Model::ColumnCount] = {};
    for (int c : {Model::IdColumn, Model::ParentColumn})
        widths[c] = std::max(Model::width(c), titles->sectionSizeHint(c));
    // The rich-text column keeps the model's own narrow width.
    widths[Model::RtfColumn] = Model::width(Model::RtfColumn);
    widths[Model::AutoSendsColumn] = fitted(Model::AutoSendsColumn, QStringLiteral("00000"));
    widths[Model::PanelChoicesColumn] = fitted(Model::PanelChoicesColumn, QStringLiteral("00000"));
    widths[Model::LastUsedColumn] = fitted(Model::LastUsedColumn, QStringLiteral("0000-00-00 00:00"));
    // The view's width less the frame on both sides and one vertical scroll bar, reserved whether
    // or not the bar shows.
    const int view = list->width() - 2 * list->frameWidth() -
                     list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
    int shared = view;
    for (int w : widths)
        shared -= w;
    // The answer, the longest text, takes what the question and keywords leave.
    const int usual = Model::width(Model::QuestionColumn) + Model::width(Model::KeywordsColumn) +
                      Model::width(Model::AnswerColumn);
    int left = shared;
    for (int c : {Model::QuestionColumn, Model::KeywordsColumn}) {
        // Proportional share. Example: with shared = 600 and usual widths question 100, keywords
        // 50, answer 150, the question gets 600 * 100 / 300 = 200. A negative share leaves the
        // title hint in force.
        widths[c] = std::max(titles->sectionSizeHint(c), shared * Model::width(c) / usual);
        left -= widths[c];
    }
    // The answer takes the remainder, including what integer division lost.
    widths[Model::AnswerColumn] = std::max(titles->sectionSizeHint(Model::AnswerColumn), left);
    // The minimum section size is lowered to the rich-text width so that this column may be that
    // narrow.
    titles->setMinimumSectionSize(Model::width(Model::RtfColumn));
    for (int c = 0; c < Model::ColumnCount; ++c)
        list->setColumnWidth(c, widths[c]);
}

// Reads the value stored by treeItem; a node without one converts to 0.
int itemValue(const QTreeWidgetItem *item) {
    return item->data(0, kValueRole).toInt();
}

// An item under `parent`: the tree itself for a top-level node, or a node.
template <typename Parent>
QTreeWidgetItem *treeItem(Parent *parent, const QString &text, int value, const QIcon &icon) {
    auto *item = new QTreeWidgetItem(parent, {text});
    item->setData(0, kValueRole, value);
    item->setIcon(0, icon);
    return item;
}

// The value that sorts each unanswered row: counts and seconds sort as numbers, not as their shown
// text.
constexpr int kSortRole = Qt::UserRole + 1;
// On unanswered rows this holds the index into m_unanswered; on confusable rows it holds the
// side's record id.
constexpr int kGroupRole = Qt::UserRole + 2;

// Seconds of 0 or less mean never and show as "-"; other values are shown in local time.
QString shownTime(qint64 seconds) {
    return seconds > 0 ? QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                       : QStringLiteral("-");
}

QStandardItem *cell(const QString &text, const QVariant &sortValue) {
    auto *item = new QStandardItem(text);
    item->setData(sortValue, kSortRole);
    // The tooltip holds the whole text, because the cells elide long values.
    item->setToolTip(text);
    item->setEditable(false);
    return item;
}

} // namespace

TrainingDialog::TrainingDialog(KnowledgeBase &kb, RecordIndexer &index, MessageSink &messages, Services services,
                           QWidget *parent)
    : QDialog(parent), m_kb(kb), m_index(index), m_messages(messages), m_services(std::move(services)),
      m_runDialog([](QDialog &d) {
          // An editor holds this window only: the panel, the main window
          // and the simulation go on while it is open.
          d.setWindowModality(Qt::WindowModal);
          // exec blocks here until the editor closes, and its result becomes m_runDialog's return
          // value, which the handlers compare with QDialog::Accepted.
          return d.exec();
      }) {
    setProperty("dialogId", kDialogId);
    setWindowTitle(QStringLiteral("培训客服"));
    setFont(dialogFont());
    createControls();
}

TrainingDialog::~TrainingDialog() = default;

void TrainingDialog::createControls() {
    DialogBuilder b(this);
    const DialogUnits &du = b.units();
    setFixedSize(du.size(531, 330));

    struct Button {
        int id;
        const char *text;
        UnitRect at;
        void (TrainingDialog::*handler)();
        QStyle::StandardPixmap image;  // NoIcon for the flat buttons at the top
    };
    // SP_CustomBase stands for no icon in the table below; such buttons become flat.
    constexpr auto none = QStyle::SP_CustomBase;
    const Button buttons[] = {
        {kAddTopicId, "添加主题", {8, 8, 41, 11}, &TrainingDialog::onAddTopic, none},
        {kDeleteTopicId, "删除主题", {50, 8, 41, 11}, &TrainingDialog::onDeleteTopic, none},
        {kRefreshId, "刷新", {92, 8, 29, 11}, &TrainingDialog::fillTree, none},
        {kQueryId, "查询", {363, 9, 29, 11}, &TrainingDialog::fillList, none},
        {kAddRecordId, "添加", {393, 9, 29, 11}, &TrainingDialog::onAddRecord, none},
        {kDeleteRecordsId, "删除", {423, 9, 29, 11}, &TrainingDialog::onDeleteRecords, none},
        {kBatchEditId, "批量修改", {453, 9, 41, 11}, &TrainingDialog::onBatchEdit, none},
        {kMoveId, "转移", {495, 9, 29, 11}, &TrainingDialog::onMoveRecords, none},
        {kSimulationId, "模拟对话", {127, 309, 65, 14}, &TrainingDialog::onSimulation,
         QStyle::SP_MessageBoxQuestion},
        {kImportExportId, "导入导出", {311, 309, 65, 14}, &TrainingDialog::onImportExport,
         QStyle::SP_DialogSaveButton},
        {kRebuildId, "重建索引", {384, 309, 65, 14}, &TrainingDialog::onRebuildIndex,
         QStyle::SP_BrowserReload},
        {kExitId, "退出", {457, 309, 65, 14}, nullptr, QStyle::SP_DialogCloseButton},
    };
    // Exit is the one entry without a handler; it is wired to reject().
    for (const Button &kind : buttons) {
        QPushButton *button = kind.handler
                                  ? b.button(kind.id, QString::fromUtf8(kind.text), kind.at, this, kind.handler,
                                             ButtonKey::None)
                                  : b.button(kind.id, QString::fromUtf8(kind.text), kind.at, this, &QDialog::reject,
                                             ButtonKey::None);
        if (kind.image == none)
            button->setFlat(true);
        else
            button->setIcon(style()->standardIcon(kind.image));
    }

    m_tree = b.control<QTreeWidget>(kTreeId, {7, 21, 115, 304});
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(true);
    // Each selection change refills the right side; fillTree blocks these signals while it
    // rebuilds and calls fillList once at the end.
    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, &TrainingDialog::fillList);
    // Double-clicking any node calls onEditTopic, which ignores top-level nodes, unselected items
    // and the self-learned node.
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this] { onEditTopic(); });

    m_reverse = b.control<QCheckBox>(kReverseId, {131, 10, 32, 10}, QStringLiteral("反选"));
    // Each click inverts every row's check, whatever state the box shows.
    connect(m_reverse, &QCheckBox::clicked, this, &TrainingDialog::onReverseChecks);

    m_filter = b.control<QLineEdit>(kFilterId, {163, 8, 195, 12});
    // The filter refreshes the list on every keystroke.
    connect(m_filter, &QLineEdit::textChanged, this, &TrainingDialog::fillList);

    m_model = new TrainingListModel(this);
    m_list = b.control<QTableView>(kListId, {127, 23, 397, 282});
    m_list->setModel(m_model);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setShowGrid(true);
    m_list->setWordWrap(false);
    m_list->verticalHeader()->hide();
    // Rows of one height, drawn only where they show: the list stays quick
    // with tens of thousands of records.
    m_list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Four pixels above the font height, the same as the unanswered table below.
    m_list->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    m_list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_list->setTextElideMode(Qt::ElideRight);
    connect(m_list, &QTableView::doubleClicked, this, [this] { onEditRecord(); });
    // A click on a title sorts by that column; until then the rows stay in
    // the order they are read.
    QHeaderView *titles = m_list->horizontalHeader();
    titles->setSectionsClickable(true);
    titles->setSortIndicatorShown(true);
    // Column -1 means no column is sorted yet.
    titles->setSortIndicator(-1, Qt::AscendingOrder);
    // The model sorts itself; no proxy sits between it and the view.
    connect(titles, &QHeaderView::sortIndicatorChanged, m_model, &TrainingListModel::sort);
    // Fitted once, against the view's fixed geometry at creation.
    fitRecordColumns(m_list);

    m_unansweredModel = new QStandardItemModel(0, 5, this);
    m_unansweredModel->setHorizontalHeaderLabels({QStringLiteral("问题"), QStringLiteral("次数"),
                                                  QStringLiteral("首次"), QStringLiteral("最近"),
                                                  QStringLiteral("最接近的答案")});
    m_unansweredSorted = new QSortFilterProxyModel(this);
    m_unansweredSorted->setSourceModel(m_unansweredModel);
    // The proxy sorts by kSortRole, so the time columns order by seconds and the counts
    // numerically.
    m_unansweredSorted->setSortRole(kSortRole);
    // Same geometry as the record list: fillList shows exactly one of the three.
    m_unansweredList = statisticsTable(this, m_unansweredSorted, m_list->geometry());
    m_unansweredList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_unansweredList->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    const int timeWidth = fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00 00:00")) + 12;
    // The question column is 120 dialog units wide, the count and the two time columns fit their
    // sample texts plus 12 px, and the closest-answer column stretches.
    const int widths[] = {du.rect(0, 0, 120, 0).width(), fontMetrics().horizontalAdvance(QStringLiteral("次数0000")) + 12,
                          timeWidth, timeWidth};
    for (int c = 0; c < 4; ++c)
        m_unansweredList->setColumnWidth(c, widths[c]);
    m_unansweredList->setSortingEnabled(true);
    m_unansweredList->sortByColumn(3, Qt::DescendingOrder);  // the newest first
    m_unansweredList->setContextMenuPolicy(Qt::CustomContextMenu);

    m_confusableModel = new QStandardItemModel(0, 5, this);
    m_confusableModel->setHorizontalHeaderLabels({QStringLiteral("问题甲"), QStringLiteral("答案甲"),
                                                  QStringLiteral("问题乙"), QStringLiteral("答案乙"),
                                                  QStringLiteral("次数")});
    // Placed without a proxy and without sorting enabled: rows stay in the order confusablePairs
    // returns them.
    m_confusableList = statisticsTable(this, m_confusableModel, m_list->geometry());
    for (int c = 0; c < 4; ++c)
        m_confusableList->setColumnWidth(c, du.rect(0, 0, 85, 0).width());
    connect(m_confusableList, &QTableView::doubleClicked, this, [this] { onEditConfusable(); });
    connect(m_unansweredList, &QTableView::doubleClicked, this, [this] { onAnswerUnanswered(); });
    // A right-click offers the two actions only while a row is selected.
    connect(m_unansweredList, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        if (!selectedUnanswered())
            return;
        QMenu menu(this);
        menu.addAction(QStringLiteral("写答案…"), this, &TrainingDialog::onAnswerUnanswered);
        menu.addAction(QStringLiteral("归入已有答案…"), this, &TrainingDialog::onAttachUnanswered);
        menu.exec(m_unansweredList->viewport()->mapToGlobal(at));
    });
}

void TrainingDialog::initialise() {
    // An upgrade that changes the file is preceded by a copy of it.
    if (m_kb.isOpen() && m_kb.dialect() == Dialect::SQLite && legacyUpgradePending(m_kb.store())) {
        bool failed = false;
        const QString note = backupBeforeStep(m_kb, BackupReason::Upgrade, QDateTime::currentDateTime(), &failed);
        if (failed)
            m_messages.message(note);
    }
    m_kb.upgradeLegacySchema();
    fillTree();
}

int TrainingDialog::exec() {
    initialise();
    return QDialog::exec();
}

bool TrainingDialog::isRoot(const QTreeWidgetItem *item) const {
    // A null item is neither a root nor a topic.
    return item && (item == m_automaticRoot || item == m_manualRoot);
}

bool TrainingDialog::isTopic(const QTreeWidgetItem *item) const {
    // Any node with a parent counts as a topic, the fixed 自学内容 node included; roots and statistics
    // nodes are top-level.
    return item && item->parent();
}

void TrainingDialog::fillTree() {
    // Blocked so that clearing and rebuilding do not fire itemSelectionChanged and run fillList
    // once per step.
    const QSignalBlocker quiet(m_tree);
    m_tree->clear();
    const QIcon rootIcon = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon topicIcon = style()->standardIcon(QStyle::SP_FileIcon);
    m_automaticRoot = treeItem(m_tree, QStringLiteral("自动知识库"), kAutomaticBase, rootIcon);
    m_manualRoot = treeItem(m_tree, QStringLiteral("手动知识库"), kManualBase, rootIcon);
    for (const TopicNode &node : readTopicNodes(m_kb))
        treeItem(node.base == kAutomaticBase ? m_automaticRoot : m_manualRoot, node.text, node.id, topicIcon);
    // Added last under the manual root, with a fixed value instead of one read from a topic row.
    treeItem(m_manualRoot, QStringLiteral("自学内容"), kSelfLearnedTopic, topicIcon);
    m_manualRoot->setExpanded(true);
    m_automaticRoot->setExpanded(true);
    m_unansweredNode = treeItem(m_tree, QStringLiteral("未回答的问题"), kUnansweredNode,
                                style()->standardIcon(QStyle::SP_MessageBoxQuestion));
    m_neverUsedNode = treeItem(m_tree, QStringLiteral("从未使用的答案"), kNeverUsedNode, topicIcon);
    m_confusableNode = treeItem(m_tree, QStringLiteral("容易混淆的答案"), kConfusableNode, topicIcon);
    // Nothing selected, so the right side starts empty.
    m_tree->setCurrentItem(nullptr);
    m_tree->clearSelection();
    fillList();
}

void TrainingDialog::fillList() {
    const QList<QTreeWidgetItem *> selected = m_tree->selectedItems();
    const bool unanswered = !selected.isEmpty() && selected.first() == m_unansweredNode;
    const bool confusable = !selected.isEmpty() && selected.first() == m_confusableNode;
    m_unansweredList->setVisible(unanswered);
    m_confusableList->setVisible(confusable);
    // Exactly one of the three views is visible.
    m_list->setVisible(!unanswered && !confusable);
    if (confusable) {
        // The record model is emptied while a statistics table shows.
        m_model->clear();
        fillConfusable();
        return;
    }
    if (unanswered) {
        m_model->clear();
        fillUnanswered();
        return;
    }
    if (selected.isEmpty()) {
        m_model->clear();
        return;
    }
    const QTreeWidgetItem *item = selected.first();
    QHash<int, RecordUsage> usage;
    // Usage for every record is reread on each refresh, keyed by record id.
    for (const RecordUsage &u : KbStatistics(m_kb).usage())
        usage.insert(u.record, u);
    m_model->setUsage(usage);
    // Resetting the indicator keeps the freshly read rows in read order.
    m_list->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // The never-used node lists the records, from all bases and matching the filter, that have no
    // usage entry.
    if (item == m_neverUsedNode) {
        QList<TrainingRecord> never;
        for (const TrainingRecord &r : readTrainingRecords(m_kb, m_filter->text(), QaScope::everything()))
            if (!usage.contains(r.id))
                never.append(r);
        m_model->setRecords(never);
        return;
    }
    const int value = itemValue(item);
    // A root reads a whole base; any other node, 自学内容 included, reads one topic by its value.
    const QaScope scope = isRoot(item) ? QaScope::base(value) : QaScope::topic(value);
    m_model->setRecords(readTrainingRecords(m_kb, m_filter->text(), scope));
}

void TrainingDialog::fillUnanswered() {
    KbStatistics statistics(m_kb);
    // Kept as a member because each row stores an index into it; a refill replaces list and rows
    // together, so the indexes stay in step.
    m_unanswered = groupUnanswered(statistics.unanswered(), UnansweredOrder::Newest);
    const QHash<int, TrainingRecord> records = recordsById(m_kb);
    m_unansweredModel->removeRows(0, m_unansweredModel->rowCount());
    for (size_t i = 0; i < m_unanswered.size(); ++i) {
        const UnansweredGroup &g = m_unanswered[i];
        const auto best = records.constFind(g.head.bestRecord);
        // The closest answer is blank when its record no longer exists.
        const QString closest = best == records.cend() ? QString() : best->answer.trimmed();
        QList<QStandardItem *> row{cell(g.head.question, g.head.question),
                                   cell(QString::number(g.times), g.times),
                                   cell(shownTime(g.firstAt), g.firstAt),
                                   cell(shownTime(g.lastAt), g.lastAt),
                                   cell(closest, closest)};
        // Stored on column 0 only, the cell that selectedRows() returns.
        row.first()->setData(int(i), kGroupRole);
        // For a group of two wordings asked 3 and 1 times, the tooltip has two lines of the form
        // "wording（3次）".
        if (g.members.size() > 1) {
            QStringList wordings;
            for (const UnansweredQuestion &m : g.members)
                wordings << QStringLiteral("%1（%2次）").arg(m.question).arg(m.times);
            row.first()->setToolTip(wordings.join(QLatin1Char('\n')));
        }
        m_unansweredModel->appendRow(row);
    }
}

const UnansweredGroup *TrainingDialog::selectedUnanswered() const {
    const QModelIndexList rows = m_unansweredList->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return nullptr;
    const int group = rows.first().data(kGroupRole).toInt();
    // An index outside the current list gives null instead of a stale group.
    return group >= 0 && size_t(group) < m_unanswered.size() ? &m_unanswered[size_t(group)] : nullptr;
}

void TrainingDialog::forgetUnanswered(const UnansweredGroup &group) {
    KbStatistics statistics(m_kb);
    // Every member's key is forgotten, not only the head's, so all wordings of the group leave the
    // list.
    for (const UnansweredQuestion &q : group.members)
        statistics.forgetUnanswered(q.key);
}

void TrainingDialog::onAnswerUnanswered() {
    const UnansweredGroup *group = selectedUnanswered();
    if (!group)
        return;
    // Kept by value because the pointer points into m_unanswered, which the next fillList
    // replaces.
    const UnansweredGroup answered = *group;
    AddQuestionDialog editor(m_kb, m_index, m_messages, this);
    editor.fields().question = answered.head.question;
    // A rejected editor leaves the question listed.
    if (m_runDialog(editor) != QDialog::Accepted)
        return;
    forgetUnanswered(answered);
    fillList();
}

void TrainingDialog::onAttachUnanswered() {
    const UnansweredGroup *group = selectedUnanswered();
    if (!group)
        return;
    const UnansweredGroup attached = *group;
    // The closest record when it was asked, then the ranked engine's best
    // answers now; one entry per answer text.
    QList<int> ids{attached.head.bestRecord};
    if (m_services.rankedAnswers)
        ids += m_services.rankedAnswers(attached.head.question);
    const QList<TrainingRecord> candidates = attachCandidates(recordsById(m_kb), ids);
    if (candidates.isEmpty()) {
        m_messages.message(QStringLiteral("没有可以归入的答案，请写一个答案。"));
        return;
    }
    AttachQuestionDialog chooser(attached.head.question, candidates, this);
    // Record 0 means the chooser returned without a choice.
    if (m_runDialog(chooser) != QDialog::Accepted || chooser.chosenRecord() == 0)
        return;
    const ChoiceLearned learned = attachQuestion(m_kb, chooser.chosenRecord(), attached.head.question);
    // Nothing is treated like Failed: the question stays listed.
    if (learned == ChoiceLearned::Failed || learned == ChoiceLearned::Nothing) {
        m_messages.message(QString::fromUtf16(kSaveFailed));
        return;
    }
    forgetUnanswered(attached);
    fillList();
}

void TrainingDialog::fillConfusable() {
    m_confusableModel->removeRows(0, m_confusableModel->rowCount());
    // Without the callback the table stays empty.
    if (!m_services.confusablePairs)
        return;
    const QHash<int, TrainingRecord> records = recordsById(m_kb);
    for (const ConfusablePair &p : m_services.confusablePairs()) {
        const auto a = records.constFind(p.recordA);
        const auto b = records.constFind(p.recordB);
        if (a == records.cend() || b == records.cend())
            continue;  // deleted since the calibration
        QList<QStandardItem *> row{cell(a->question, a->id), cell(a->answer.trimmed(), a->id),
                                   cell(b->question, b->id), cell(b->answer.trimmed(), b->id),
                                   cell(QString::number(p.times), p.times)};
        // The first four cells carry their side's record id for onEditConfusable; the count cell
        // carries none.
        for (int c = 0; c < 4; ++c)
            row[c]->setData(c < 2 ? a->id : b->id, kGroupRole);
        m_confusableModel->appendRow(row);
    }
}

void TrainingDialog::onEditConfusable() {
    const QModelIndex current = m_confusableList->currentIndex();
    if (!current.isValid())
        return;
    // The count column belongs to neither side: it opens the first.
    const QModelIndex side = current.column() < 4 ? current : current.siblingAtColumn(0);
    // The record is read fresh from the knowledge base, not from the table; an id of 0 opens no
    // editor.
    const TrainingRecord record = recordsById(m_kb).value(side.data(kGroupRole).toInt());
    if (record.id != 0 && editRecord(record))
        fillList();
}

void TrainingDialog::onReverseChecks() {
    m_model->invertChecks();
}

void TrainingDialog::onAddRecord() {
    AddQuestionDialog editor(m_kb, m_index, m_messages, this);
    const QList<QTreeWidgetItem *> selected = m_tree->selectedItems();
    // The new record's parent is preset only when a topic node is selected; roots and statistics
    // nodes leave it blank.
    if (!selected.isEmpty() && isTopic(selected.first()))
        editor.fields().parentId = QString::number(itemValue(selected.first()));
    // The result is ignored: the list is refreshed either way.
    m_runDialog(editor);
    fillList();
}

void TrainingDialog::onEditRecord() {
    const QModelIndexList rows = m_list->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    // Under SingleSelection there is one row, and the loop takes the lowest row regardless.
    int first = rows.first().row();
    for (const QModelIndex &r : rows)
        first = qMin(first, r.row());
    if (editRecord(m_model->record(first)))
        fillList();
}

bool TrainingDialog::editRecord(const TrainingRecord &record) {
    AddQuestionDialog editor(m_kb, m_index, m_messages, this);
    AddQuestionDialog::Fields &f = editor.fields();
    f.recordId = QString::number(record.id);
    f.question = record.question;
    f.answer = record.answer;
    f.storedRtf = record.rtf;
    f.parentId = QString::number(record.parent);
    f.keywords = editorKeywords(record.keywords);
    return m_runDialog(editor) == QDialog::Accepted;
}

void TrainingDialog::onDeleteRecords() {
    // The checked rows are deleted, not the selected one, and the list refreshes even when the
    // prompt is declined.
    if (m_messages.confirm(QString::fromUtf16(kConfirmDeleteRecords)))
        for (const TrainingRecord &r : m_model->checkedRecords())
            m_kb.deleteQuestion(r.id);
    fillList();
}

void TrainingDialog::onBatchEdit() {
    AddQuestionDialog editor(m_kb, m_index, m_messages, this);
    editor.fields().batchMode = true;
    if (m_runDialog(editor) != QDialog::Accepted)
        return;
    // Only the editor's answer and stored rich text are applied to each checked record.
    for (const TrainingRecord &r : m_model->checkedRecords())
        m_kb.updateAnswer(r.id, editor.fields().answer, editor.fields().storedRtf);
    fillList();
}

void TrainingDialog::onMoveRecords() {
    MoveDialog move(m_kb, m_messages, this);
    if (m_runDialog(move) != QDialog::Accepted)
        return;
    // The dialog's strings are converted back to the ids moveQuestion takes.
    const int topic = move.topicId().toInt();
    const int ku = move.ku().toInt();
    for (const TrainingRecord &r : m_model->checkedRecords())
        m_kb.moveQuestion(r.id, topic, ku);
    fillList();
}

void TrainingDialog::onAddTopic() {
    AddTopicDialog topic(m_kb, m_messages, this);
    // A new topic starts with id 0 in the automatic base; the tree shows it after the next
    // fillTree.
    topic.fields().topicId = 0;
    topic.fields().knowledgeBase = kAutomaticBase;
    m_runDialog(topic);
}

void TrainingDialog::onEditTopic() {
    QTreeWidgetItem *item = m_tree->currentItem();
    // Only a selected node with a parent qualifies; the fixed 自学内容 node has no topic row to edit.
    if (!item || !item->isSelected() || !item->parent() || itemValue(item) == kSelfLearnedTopic)
        return;
    // splitTopicItemText takes the name and the keywords back from the node's shown text.
    const TopicText text = splitTopicItemText(item->text(0));
    AddTopicDialog topic(m_kb, m_messages, this);
    // In order: name, keywords, the topic's id, and its root's base value.
    topic.fields() = {text.name, text.keywords, itemValue(item), itemValue(item->parent())};
    if (m_runDialog(topic) == QDialog::Accepted)
        item->setText(0, editedTopicItemText(topic.fields().name, topic.fields().keywords));
}

void TrainingDialog::onDeleteTopic() {
    const QList<QTreeWidgetItem *> selected = m_tree->selectedItems();
    QTreeWidgetItem *item = selected.isEmpty() ? nullptr : selected.first();
    // Roots and statistics nodes have no parent, and 自学内容 is refused as well.
    if (!item || !item->parent() || itemValue(item) == kSelfLearnedTopic) {
        m_messages.message(QString::fromUtf16(kCannotDelete));
        return;
    }
    if (!m_messages.confirm(QString::fromUtf16(kConfirmDeleteTopic)))
        return;
    // The item goes only with its row: a topic the database kept stays in view.
    if (!m_kb.deleteTopic(itemValue(item))) {
        m_messages.message(QString::fromUtf16(kTopicDeleteFailed));
        return;
    }
    delete item;
    // After the node is removed, the right side is refilled for whatever selection remains.
    fillList();
}

void TrainingDialog::onSimulation() {
    // Each service is optional; an unset one makes its button do nothing.
    if (m_services.openSimulation)
        m_services.openSimulation();
}

void TrainingDialog::onImportExport() {
    if (m_services.openImportExport)
        m_services.openImportExport(this);
}

void TrainingDialog::onRebuildIndex() {
    if (m_services.rebuildIndex)
        m_services.rebuildIndex();
}

} // namespace sabeli::ui
