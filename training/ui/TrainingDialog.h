#pragma once
// Dialog 153: the seller's workspace for the knowledge base. The topic tree
// (the two knowledge bases, their topics, the self-learned records) on the
// left, the records of the selected item narrowed by a filter on the right,
// and the commands that add, edit, delete, move and batch-edit records and
// topics. Everything shown is read afresh from the knowledge base.
#include "answer/RankedAnswerEngine.h"
#include "kb/KbStatistics.h"
#include "training/QuestionStore.h"
#include "training/TrainingRecords.h"

#include <QDialog>

#include <functional>
#include <vector>

class QCheckBox;
class QLineEdit;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;

namespace sabeli {
class KnowledgeBase;
class MessageSink;
}

namespace sabeli::ui {

class TrainingListModel;

class TrainingDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 153;
    static constexpr int kAddTopicId = 1088;
    static constexpr int kDeleteTopicId = 1090;
    static constexpr int kRefreshId = 1079;
    static constexpr int kTreeId = 1085;
    static constexpr int kReverseId = 1066;
    static constexpr int kFilterId = 1030;
    static constexpr int kQueryId = 1078;
    static constexpr int kAddRecordId = 1010;
    static constexpr int kDeleteRecordsId = 1009;
    static constexpr int kBatchEditId = 1073;
    static constexpr int kMoveId = 1011;
    static constexpr int kListId = 1001;
    static constexpr int kSimulationId = 1000;
    static constexpr int kImportExportId = 1092;
    static constexpr int kRebuildId = 1016;
    static constexpr int kExitId = 2;

    // The windows this one opens that live elsewhere. Anything left empty
    // is skipped.
    struct Services {
        std::function<void()> openSimulation;               // modeless, outlives this dialog
        std::function<void(QWidget *parent)> openImportExport;  // modal
        std::function<bool()> rebuildIndex;                 // with its progress window
        // The record ids of the best answers the ranked engine finds for a
        // question, best first.
        std::function<QList<int>(const QString &question)> rankedAnswers;
        // The pairs of answers the last calibration kept confusing.
        std::function<std::vector<ConfusablePair>()> confusablePairs;
    };
    // The tree value of the node that lists the questions the robot could not answer.
    static constexpr int kUnansweredNode = -2;
    // The tree value of the node that lists the records never used.
    static constexpr int kNeverUsedNode = -3;
    // The tree value of the node that lists the answers that compete.
    static constexpr int kConfusableNode = -4;
    // Runs a modal dialog and returns its result; exec() by default. Tests
    // answer the dialogs through it.
    using DialogRunner = std::function<int(QDialog &)>;

    TrainingDialog(KnowledgeBase &kb, RecordIndexer &index, MessageSink &messages, Services services = {},
                 QWidget *parent = nullptr);
    ~TrainingDialog() override;

    // The opening steps: the schema upgrade, the tree; exec() does it first.
    void initialise();
    int exec() override;

    void setDialogRunner(DialogRunner runner) { m_runDialog = std::move(runner); }

    QTreeWidget *tree() const { return m_tree; }
    QTableView *list() const { return m_list; }
    TrainingListModel *model() const { return m_model; }
    QTreeWidgetItem *automaticRoot() const { return m_automaticRoot; }
    QTreeWidgetItem *manualRoot() const { return m_manualRoot; }
    QTreeWidgetItem *unansweredNode() const { return m_unansweredNode; }
    QTreeWidgetItem *neverUsedNode() const { return m_neverUsedNode; }
    QTreeWidgetItem *confusableNode() const { return m_confusableNode; }
    // The pairs of answers that compete, in the record list's place while
    // their node is selected; a double-click edits the record of its side.
    QTableView *confusableList() const { return m_confusableList; }
    // The list of unanswered questions, shown in the record list's place
    // while its node is selected; sorted by the header.
    QTableView *unansweredList() const { return m_unansweredList; }

    // The commands.
    void fillTree();
    void fillList();
    void onReverseChecks();
    void onAddRecord();
    void onEditRecord();
    void onDeleteRecords();
    void onBatchEdit();
    void onMoveRecords();
    void onAddTopic();
    void onEditTopic();
    void onDeleteTopic();
    void onSimulation();
    void onImportExport();
    void onRebuildIndex();
    // On the selected row of the unanswered list: the question editor
    // prefilled with the question, or a choice among the closest answers to
    // add it to. Either way the row leaves the list once it is answered.
    void onAnswerUnanswered();
    void onAttachUnanswered();
    // Opens the question editor on the record of the selected pair that the
    // current cell belongs to.
    void onEditConfusable();

private:
    void createControls();
    bool isRoot(const QTreeWidgetItem *item) const;
    bool isTopic(const QTreeWidgetItem *item) const;
    void fillUnanswered();
    void fillConfusable();
    bool editRecord(const TrainingRecord &record);
    const UnansweredGroup *selectedUnanswered() const;
    void forgetUnanswered(const UnansweredGroup &group);

    KnowledgeBase &m_kb;
    RecordIndexer &m_index;
    MessageSink &m_messages;
    Services m_services;
    DialogRunner m_runDialog;

    QTreeWidget *m_tree = nullptr;
    QTreeWidgetItem *m_automaticRoot = nullptr;
    QTreeWidgetItem *m_manualRoot = nullptr;
    QCheckBox *m_reverse = nullptr;
    QLineEdit *m_filter = nullptr;
    QTableView *m_list = nullptr;
    TrainingListModel *m_model = nullptr;
    QTreeWidgetItem *m_unansweredNode = nullptr;
    QTreeWidgetItem *m_neverUsedNode = nullptr;
    QTreeWidgetItem *m_confusableNode = nullptr;
    QTableView *m_confusableList = nullptr;
    QStandardItemModel *m_confusableModel = nullptr;
    QTableView *m_unansweredList = nullptr;
    QStandardItemModel *m_unansweredModel = nullptr;
    QSortFilterProxyModel *m_unansweredSorted = nullptr;
    std::vector<UnansweredGroup> m_unanswered;
};

// The texts of the workspace's questions and messages.
inline constexpr const char16_t *kConfirmDeleteRecords = u"确定要删除所选择记录吗？";
inline constexpr const char16_t *kConfirmDeleteTopic = u"确定要删除所选择主题吗？\r\n删除主题同时会删除此主题下的所有内容。";
inline constexpr const char16_t *kCannotDelete = u"不能删除";
inline constexpr const char16_t *kTopicDeleteFailed = u"删除失败";

} // namespace sabeli::ui
