// The training workspace on a real knowledge base file: the tree, the record
// list and its filter, and the commands on checked rows and on topics.
#include "GuiSupport.h"

#include "kb/KnowledgeBase.h"
#include "kb/KbStatistics.h"
#include "testing/RecordingSinks.h"
#include "training/QuestionStore.h"
#include "training/ui/AddQuestionDialog.h"
#include "training/ui/AddTopicDialog.h"
#include "training/ui/AttachQuestionDialog.h"
#include "training/ui/MoveDialog.h"
#include "training/ui/TrainingDialog.h"
#include "training/ui/TrainingListModel.h"
#include "widgets/RichTextEdit.h"
#include "widgets/DialogUnits.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QListWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTreeWidget>

using namespace sabeli;
using namespace sabeli::ui;

namespace {

// Accepts every record and keeps nothing. These tests look at the database and the lists, not at
// the index.
struct NoIndex : RecordIndexer {
    bool addToIndex(const QString &, const QString &, const QString &) override { return true; }
};

// Seeds two topics and six records, then opens the workspace on them. The first topic is automatic
// with two keywords. The second is manual, with a NULL keyword written by raw SQL. One of the
// first topic's records carries || keywords in its question, and one record sits in
// kSelfLearnedTopic with ku 1.
struct WorkspaceFixture : ::testing::Test {
    testsupport::TempHome home;
    KnowledgeBase kb;
    NoIndex index;
    testsupport::RecordingMessages messages{true};
    int autoTopic = 0;    // "茶叶 (龙井 碧螺春)", automatic
    int manualTopic = 0;  // "包装", manual, keyword NULL
    std::unique_ptr<TrainingDialog> dlg;
    // What the sub-dialogs do when the workspace opens them.
    std::function<int(QDialog &)> answer = [](QDialog &) { return int(QDialog::Rejected); };

    void SetUp() override {
        ASSERT_TRUE(kb.openLocal(home.file(QStringLiteral("data.db"))));
        ASSERT_TRUE(kb.insertTopic(QStringLiteral("茶叶"), QStringLiteral("龙井 碧螺春"), kAutomaticBase));
        autoTopic = int(kb.lastInsertId());
        // Parent 1 puts the topic in the manual base, the same value the topic editor stores when
        // manual is chosen.
        ASSERT_TRUE(kb.executeSql(QStringLiteral("insert into t_topic(name, keyword, parent) values('包装', NULL, 1)")));
        manualTopic = int(kb.lastInsertId());
        // Sorted by answer, descending, each list these records fall into has the fixed order the
        // tests spell out.
        record("龙井多少钱||价格||龙井", "一百元", autoTopic, 0);
        record("发货吗", "今天发货", autoTopic, 0);
        record("能送礼盒吗", "可以送礼盒", manualTopic, 1);
        record("老板's店", "店主's答复", manualTopic, 1);
        record("学来的", "学来的答案", kSelfLearnedTopic, 1);
        record("百分比", "打9_5折", autoTopic, 0);
        dlg = std::make_unique<TrainingDialog>(kb, index, messages);
        // Every sub-dialog is passed to answer() at the moment it opens. A test may therefore
        // replace answer after setUp, before each click.
        dlg->setDialogRunner([this](QDialog &d) { return answer(d); });
        dlg->initialise();
    }
    // Imported records take the question and its || keywords as one string.
    void record(const char *question, const char *answer, int parent, int ku) {
        ASSERT_TRUE(kb.insertImportedQuestion(QString::fromUtf8(question), QString::fromUtf8(answer), parent, ku));
    }
    // Looks only at direct children and matches the topic id kept under Qt::UserRole. It returns
    // null when no child has that id, which is how a deletion is checked.
    QTreeWidgetItem *topicItem(QTreeWidgetItem *root, int value) {
        for (int i = 0; i < root->childCount(); ++i)
            if (root->child(i)->data(0, Qt::UserRole).toInt() == value)
                return root->child(i);
        return nullptr;
    }
    void select(QTreeWidgetItem *item) { dlg->tree()->setCurrentItem(item); }
    // Joins one column's display text over all rows with commas, so both row order and empty cells
    // show. Two empty cells and then a value read as ,,value.
    QString column(int column) const {
        QStringList cells;
        for (int row = 0; row < dlg->model()->rowCount(); ++row)
            cells << dlg->model()->index(row, column).data().toString();
        return cells.join(QLatin1Char(','));
    }
    QString answers() const { return column(TrainingListModel::AnswerColumn); }
    // Checks each row whose answer is listed and unchecks nothing, so marks add up across calls.
    // Rows that share an answer are all checked.
    void check(const QStringList &answersToCheck) {
        for (int row = 0; row < dlg->model()->rowCount(); ++row)
            if (answersToCheck.contains(dlg->model()->record(row).answer))
                dlg->model()->setData(dlg->model()->index(row, 0), Qt::Checked, Qt::CheckStateRole);
    }
    // Every query here names its value v. The values of all rows are joined with commas, in the
    // order the query returns them.
    QString stored(const QString &sql) {
        QStringList values;
        for (const Row &row : kb.query(sql))
            values << row.text(u"v");
        return values.join(QLatin1Char(','));
    }
    // Fails only when the id names no button. It clicks without checking that the button is
    // enabled.
    void click(int id) {
        auto *button = control<QAbstractButton>(dlg.get(), id);
        ASSERT_TRUE(button) << id;
        button->click();
    }
};

} // namespace

TEST_F(WorkspaceFixture, OpensWithTheTwoRootsTheirTopicsAndAnEmptyList) {
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("培训客服"));
    EXPECT_EQ(dlg->size(), DialogUnits(dialogFont()).size(531, 330));
    QTreeWidget *tree = dlg->tree();
    // Five top-level items: the two bases, then the nodes for unanswered questions, answers never
    // used and answers easily confused.
    ASSERT_EQ(tree->topLevelItemCount(), 5);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("自动知识库"));
    EXPECT_EQ(tree->topLevelItem(1)->text(0), QStringLiteral("手动知识库"));
    EXPECT_EQ(tree->topLevelItem(2)->text(0), QStringLiteral("未回答的问题"));
    EXPECT_EQ(tree->topLevelItem(3)->text(0), QStringLiteral("从未使用的答案"));
    EXPECT_EQ(tree->topLevelItem(4)->text(0), QStringLiteral("容易混淆的答案"));
    // An automatic topic shows its keywords in parentheses after its name. The manual topic, whose
    // keyword is NULL, shows its name alone.
    EXPECT_EQ(topicItem(dlg->automaticRoot(), autoTopic)->text(0), QStringLiteral("茶叶 (龙井 碧螺春)"));
    EXPECT_EQ(topicItem(dlg->manualRoot(), manualTopic)->text(0), QStringLiteral("包装"));
    QTreeWidgetItem *manual = dlg->manualRoot();
    // 自学内容 is the last child under the manual root.
    EXPECT_EQ(manual->child(manual->childCount() - 1)->text(0), QStringLiteral("自学内容"));
    EXPECT_EQ(dlg->automaticRoot()->childCount(), 6);  // the five seeded topics and 茶叶
    // The workspace opens with nothing selected and an empty list. Query without a selection still
    // lists nothing.
    EXPECT_TRUE(tree->selectedItems().isEmpty());
    EXPECT_EQ(dlg->model()->rowCount(), 0);
    click(TrainingDialog::kQueryId);
    EXPECT_EQ(dlg->model()->rowCount(), 0);
    QStringList titles;
    for (int c = 0; c < TrainingListModel::ColumnCount; ++c)
        titles << dlg->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    // Nine column titles, in model column order.
    EXPECT_EQ(titles.join(','), QStringLiteral("选择,问题,关键词,回复内容,类型,RTF,自动发送,面板选用,最近使用"));
}

TEST_F(WorkspaceFixture, EachItemListsItsRecordsByAnswerDescending) {
    struct Case {
        const char *item;
        std::function<QTreeWidgetItem *()> find;
        const char *answers;
    };
    // A root lists the records of all its topics, so the manual root includes the self-learned
    // record with ku 1. Each list is ordered by answer, descending.
    const Case cases[] = {
        {"automatic root", [&] { return dlg->automaticRoot(); }, "打9_5折,今天发货,一百元"},
        {"manual root", [&] { return dlg->manualRoot(); }, "店主's答复,学来的答案,可以送礼盒"},
        {"自学内容", [&] { return topicItem(dlg->manualRoot(), kSelfLearnedTopic); }, "学来的答案"},
        {"topic 包装", [&] { return topicItem(dlg->manualRoot(), manualTopic); }, "店主's答复,可以送礼盒"},
    };
    for (const Case &c : cases) {
        select(c.find());
        EXPECT_EQ(answers(), QString::fromUtf8(c.answers)) << c.item;
    }
}

TEST_F(WorkspaceFixture, RowsShowQuestionKeywordsParentAndAnEmptyRtf) {
    // One record gets RTF, so RtfColumn shows it and leaves the other cells empty.
    ASSERT_TRUE(kb.executeSql(QStringLiteral("update t_qa set rtf='{\\rtf1 x}' where answer='今天发货'")));
    select(topicItem(dlg->automaticRoot(), autoTopic));
    ASSERT_EQ(answers(), QStringLiteral("打9_5折,今天发货,一百元"));
    // Question shows the text before the first ||, and Keywords shows what follows it, still
    // joined by ||. A record without keywords has an empty cell.
    EXPECT_EQ(column(TrainingListModel::QuestionColumn), QStringLiteral("百分比,发货吗,龙井多少钱"));
    EXPECT_EQ(column(TrainingListModel::KeywordsColumn), QStringLiteral(",,价格||龙井"));
    // Each row's parent column holds its topic id.
    EXPECT_EQ(column(TrainingListModel::ParentColumn), QStringList(3, QString::number(autoTopic)).join(','));
    EXPECT_EQ(column(TrainingListModel::RtfColumn), QStringLiteral(",{\\rtf1 x},"));
    // Rows start unchecked.
    EXPECT_EQ(dlg->model()->index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
}

TEST_F(WorkspaceFixture, TheFilterIsTextWithLikeWildcards) {
    struct Case {
        const char *filter;
        const char *answers;
    };
    // Each filter is matched with LIKE against the question, keywords included, and the answer.
    // 9_5 matches both literally and through the wildcard.
    const Case cases[] = {
        {"", "店主's答复,学来的答案,可以送礼盒,打9_5折,今天发货,一百元"},
        {"'s", "店主's答复"},                 // an apostrophe is an apostrophe
        {"' or '1'='1", ""},                   // and cannot end the text
        {"礼盒", "可以送礼盒"},               // question or answer
        {"价格", "一百元"},                   // keywords are part of the question
        {"9_5", "打9_5折"},
        {"打_", "打9_5折"},                   // "_" stands for any one character
        {"送%盒", "可以送礼盒"},              // "%" for any run
    };
    // Both calls are needed so there is neither a current item nor a selected one.
    select(nullptr);
    dlg->tree()->clearSelection();
    auto *filter = control<QLineEdit>(dlg.get(), TrainingDialog::kFilterId);
    // With no item selected, the list stays empty whatever the filter holds.
    for (const Case &c : cases) {
        filter->setText(QString::fromUtf8(c.filter));
        EXPECT_EQ(dlg->model()->rowCount(), 0) << "nothing selected: " << c.filter;
    }
    // Both roots' rows together, by reading each root in turn.
    for (const Case &c : cases) {
        filter->setText(QString::fromUtf8(c.filter));
        select(dlg->manualRoot());
        QString got = answers();
        select(dlg->automaticRoot());
        const QString automatic = answers();
        if (!automatic.isEmpty())
            got = got.isEmpty() ? automatic : got + ',' + automatic;
        EXPECT_EQ(got, QString::fromUtf8(c.answers)) << c.filter;
    }
}

TEST_F(WorkspaceFixture, ReverseTurnsEveryMarkOver) {
    select(dlg->automaticRoot());
    // One of three rows is checked. Reversing checks the other two and unchecks this one.
    check({QStringLiteral("一百元")});
    click(TrainingDialog::kReverseId);
    QStringList checked;
    for (const TrainingRecord &r : dlg->model()->checkedRecords())
        checked << r.answer;
    EXPECT_EQ(checked.join(','), QStringLiteral("打9_5折,今天发货"));
}

TEST_F(WorkspaceFixture, DeleteAsksAndRemovesExactlyTheCheckedRows) {
    select(dlg->automaticRoot());
    click(TrainingDialog::kDeleteRecordsId);  // nothing checked
    // The workspace still asks once, with kConfirmDeleteRecords, and the list is unchanged.
    EXPECT_EQ(messages.questions, QStringList{QString::fromUtf16(kConfirmDeleteRecords)});
    EXPECT_EQ(answers(), QStringLiteral("打9_5折,今天发货,一百元"));

    check({QStringLiteral("今天发货")});
    // Answering No to the question leaves the checked row in place.
    messages.answer = false;
    click(TrainingDialog::kDeleteRecordsId);
    EXPECT_EQ(answers(), QStringLiteral("打9_5折,今天发货,一百元"));

    // 今天发货 is still checked from before, so checking it again changes nothing.
    check({QStringLiteral("今天发货"), QStringLiteral("一百元")});
    messages.answer = true;
    click(TrainingDialog::kDeleteRecordsId);
    EXPECT_EQ(answers(), QStringLiteral("打9_5折"));
    // Two of the six records are deleted, leaving four.
    EXPECT_EQ(stored(QStringLiteral("select count(*) as v from t_qa")), QStringLiteral("4"));
}

TEST_F(WorkspaceFixture, BatchEditAndMoveChangeExactlyTheCheckedRows) {
    select(dlg->manualRoot());
    check({QStringLiteral("可以送礼盒"), QStringLiteral("学来的答案")});
    // The editor opened for a batch edit is driven here: batch mode is on, an answer with an
    // apostrophe is set, then Save and close runs.
    answer = [](QDialog &d) {
        auto &editor = dynamic_cast<AddQuestionDialog &>(d);
        editor.initialise();
        EXPECT_TRUE(editor.fields().batchMode);
        editor.answerEditor()->setPlainText(QStringLiteral("统一回复'"));
        editor.onSaveAndClose();
        return d.result();
    };
    click(TrainingDialog::kBatchEditId);
    // Ordered by id, the manual records are 能送礼盒吗, 老板's店 and 学来的. The two checked ones get the new
    // answer with U+275C for the apostrophe. The unchecked one keeps its straight apostrophe.
    EXPECT_EQ(stored(QStringLiteral("select answer as v from t_qa where ku=1 order by id")),
              QStringLiteral("统一回复❜,店主's答复,统一回复❜"));
    // Only the two edited records gained RTF.
    EXPECT_EQ(stored(QStringLiteral("select count(*) as v from t_qa where rtf like '{\\rtf%'")), QStringLiteral("2"));

    // A cancelled batch edit changes nothing.
    check({QStringLiteral("店主's答复")});
    answer = [](QDialog &) { return int(QDialog::Rejected); };
    click(TrainingDialog::kBatchEditId);
    EXPECT_EQ(stored(QStringLiteral("select answer as v from t_qa where ku=1 order by id")),
              QStringLiteral("统一回复❜,店主's答复,统一回复❜"));

    // The move takes the marks of the list as it is now: only 店主's答复.
    answer = [](QDialog &d) {
        auto &move = dynamic_cast<MoveDialog &>(d);
        move.initialise();
        auto *topics = control<QComboBox>(&move, MoveDialog::kTopicListId);
        // Entries read as base name, hyphen, topic name.
        topics->setCurrentIndex(topics->findText(QStringLiteral("自动知识库-茶叶")));
        move.onOk();
        return d.result();
    };
    click(TrainingDialog::kMoveId);
    // The moved record takes the topic's id as parent and the automatic base's ku, 0.
    EXPECT_EQ(stored(QStringLiteral("select answer || ':' || parent || ':' || ku as v from t_qa where answer like '店主%'")),
              QStringLiteral("店主's答复:%1:0").arg(autoTopic));
    // The moved record leaves the manual root's list.
    EXPECT_EQ(answers(), QStringLiteral("统一回复❜,统一回复❜"));
}

TEST_F(WorkspaceFixture, EditingARecordHandsItsFieldsToTheEditor) {
    select(topicItem(dlg->automaticRoot(), autoTopic));
    // The runner fills this with whatever fields the workspace hands to the editor.
    AddQuestionDialog::Fields seen;
    answer = [&seen](QDialog &d) {
        seen = dynamic_cast<AddQuestionDialog &>(d).fields();
        return int(QDialog::Rejected);
    };
    dlg->onEditRecord();  // nothing selected: nothing opens
    EXPECT_TRUE(seen.recordId.isEmpty());
    // Row 2 of 打9_5折, 今天发货, 一百元 is the price record.
    dlg->list()->selectRow(2);
    dlg->onEditRecord();
    EXPECT_EQ(seen.question, QStringLiteral("龙井多少钱"));
    // The stored 龙井多少钱||价格||龙井 splits into the question and its keywords. Each keyword is followed
    // by one space, giving 价格 龙井 with a trailing space.
    EXPECT_EQ(seen.keywords, QStringLiteral("价格 龙井 "));
    EXPECT_EQ(seen.answer, QStringLiteral("一百元"));
    EXPECT_EQ(seen.parentId, QString::number(autoTopic));
    EXPECT_FALSE(seen.recordId.isEmpty());

    struct Case {
        QTreeWidgetItem *item;
        QString parentId;
    };
    // Adding under a root leaves parentId empty. Adding under a topic passes that topic's id.
    const Case adds[] = {
        {dlg->automaticRoot(), QString()},
        {topicItem(dlg->manualRoot(), kSelfLearnedTopic), QString::number(kSelfLearnedTopic)},
        {topicItem(dlg->manualRoot(), manualTopic), QString::number(manualTopic)},
    };
    for (const Case &c : adds) {
        select(c.item);
        seen = {};
        // The marker stays put if no editor opens, so a missed open cannot pass for an empty
        // parentId.
        seen.parentId = QStringLiteral("unset");
        click(TrainingDialog::kAddRecordId);
        EXPECT_EQ(seen.parentId, c.parentId) << c.item->text(0).toStdString();
    }
}

TEST_F(WorkspaceFixture, TopicsAreEditedAndDeletedButNeverARootOrTheSelfLearnedItem) {
    bool opened = false;
    answer = [&opened](QDialog &) {
        opened = true;
        return int(QDialog::Rejected);
    };
    // Neither a root nor 自学内容 opens the topic editor. Each delete shows kCannotDelete, two
    // messages in all, and editing adds none.
    for (QTreeWidgetItem *item : {dlg->automaticRoot(), topicItem(dlg->manualRoot(), kSelfLearnedTopic)}) {
        select(item);
        dlg->onEditTopic();
        click(TrainingDialog::kDeleteTopicId);
    }
    EXPECT_FALSE(opened);
    EXPECT_EQ(messages.messages, QStringList(2, QString::fromUtf16(kCannotDelete)));

    QTreeWidgetItem *tea = topicItem(dlg->automaticRoot(), autoTopic);
    select(tea);
    AddTopicDialog::Fields given;
    // Records the fields handed in, then clears the keywords and saves.
    answer = [&given](QDialog &d) {
        auto &topic = dynamic_cast<AddTopicDialog &>(d);
        given = topic.fields();
        topic.initialise();
        control<QLineEdit>(&topic, AddTopicDialog::kKeywordsId)->clear();
        topic.onOk();
        return d.result();
    };
    dlg->onEditTopic();
    EXPECT_EQ(given.name, QStringLiteral("茶叶"));
    EXPECT_EQ(given.keywords, QStringLiteral("龙井 碧螺春"));
    EXPECT_EQ(given.topicId, autoTopic);
    EXPECT_EQ(given.knowledgeBase, kAutomaticBase);
    // The tree item is relabelled at once: empty keywords give empty parentheses.
    EXPECT_EQ(tea->text(0), QStringLiteral("茶叶 ()"));

    // Deleting the topic takes its records along.
    messages.messages.clear();
    // A confirmed delete asks with kConfirmDeleteTopic, then removes the topic, its tree item and
    // every record under it.
    click(TrainingDialog::kDeleteTopicId);
    EXPECT_EQ(messages.questions.last(), QString::fromUtf16(kConfirmDeleteTopic));
    EXPECT_FALSE(topicItem(dlg->automaticRoot(), autoTopic));
    EXPECT_EQ(stored(QStringLiteral("select count(*) as v from t_qa where parent=%1").arg(autoTopic)), QStringLiteral("0"));
    EXPECT_EQ(stored(QStringLiteral("select count(*) as v from t_topic where id=%1").arg(autoTopic)), QStringLiteral("0"));
    EXPECT_TRUE(messages.messages.isEmpty());
}

TEST_F(WorkspaceFixture, AFailedTopicDeletionSaysSoAndKeepsTopicAndRecords) {
    // A trigger that aborts any delete from t_topic makes the topic deletion fail.
    ASSERT_TRUE(kb.executeSql(QStringLiteral(
        "create trigger keep_topics before delete on t_topic begin select raise(abort, 'kept'); end")));
    QTreeWidgetItem *box = topicItem(dlg->manualRoot(), manualTopic);
    select(box);
    click(TrainingDialog::kDeleteTopicId);
    EXPECT_EQ(messages.messages, QStringList{QString::fromUtf16(kTopicDeleteFailed)});
    // The same tree item stays, and its two records are still there. When the topic cannot be
    // removed, its records are not removed either.
    EXPECT_EQ(topicItem(dlg->manualRoot(), manualTopic), box);
    EXPECT_EQ(stored(QStringLiteral("select count(*) as v from t_qa where parent=%1").arg(manualTopic)), QStringLiteral("2"));

    // A cancelled deletion asks and leaves everything.
    messages.messages.clear();
    // Answering No ends the command without any message.
    messages.answer = false;
    click(TrainingDialog::kDeleteTopicId);
    EXPECT_TRUE(messages.messages.isEmpty());
    EXPECT_EQ(topicItem(dlg->manualRoot(), manualTopic), box);
}

TEST_F(WorkspaceFixture, RefreshShowsATopicAddedMeanwhile) {
    answer = [](QDialog &d) {
        auto &topic = dynamic_cast<AddTopicDialog &>(d);
        // Add topic opens the editor on a new topic, with id 0. Left at its default base, the
        // topic lands under the automatic root.
        EXPECT_EQ(topic.fields().topicId, 0);
        topic.initialise();
        control<QLineEdit>(&topic, AddTopicDialog::kNameId)->setText(QStringLiteral("新主题"));
        topic.onOk();
        return d.result();
    };
    const int before = dlg->automaticRoot()->childCount();
    click(TrainingDialog::kAddTopicId);
    // The tree does not show the new topic until Refresh rebuilds it.
    EXPECT_EQ(dlg->automaticRoot()->childCount(), before);
    click(TrainingDialog::kRefreshId);
    EXPECT_EQ(dlg->automaticRoot()->childCount(), before + 1);
    // Refresh leaves nothing selected.
    EXPECT_TRUE(dlg->tree()->selectedItems().isEmpty());
}

TEST_F(WorkspaceFixture, AnUnsureQuestionIsListedUntilTheSellerAttachesItToAnAnswer) {
    const int price = stored(QStringLiteral("select id as v from t_qa where answer='一百元'")).toInt();
    const int shipping = stored(QStringLiteral("select id as v from t_qa where answer='今天发货'")).toInt();
    KbStatistics statistics(kb);
    // Two askings of the same key, at 1000 and 3000, make one row with a count of 2. The record id
    // passed here is the one whose answer the row shows.
    ASSERT_TRUE(statistics.countUnanswered(QStringLiteral("龙井怎么卖"), QStringLiteral("龙井怎么卖？"), price, 1000));
    ASSERT_TRUE(statistics.countUnanswered(QStringLiteral("龙井怎么卖"), QStringLiteral("龙井怎么卖？"), price, 3000));
    ASSERT_TRUE(statistics.countUnanswered(QStringLiteral("什么时候到货"), QStringLiteral("什么时候到货"), shipping, 2000));
    select(dlg->unansweredNode());
    QTableView *list = dlg->unansweredList();
    // Selecting the unanswered node swaps the record list for the unanswered table.
    ASSERT_TRUE(list->isVisibleTo(dlg.get()));
    EXPECT_FALSE(dlg->list()->isVisibleTo(dlg.get()));
    QAbstractItemModel *rows = list->model();
    ASSERT_EQ(rows->rowCount(), 2);
    // The newest first: the price question was last asked at 3000.
    EXPECT_EQ(rows->index(0, 0).data().toString(), QStringLiteral("龙井怎么卖？"));
    EXPECT_EQ(rows->index(0, 1).data().toString(), QStringLiteral("2"));
    // Column 0 is the text as asked, column 1 the count, and column 4 the answer of the record
    // given with it.
    EXPECT_EQ(rows->index(0, 4).data().toString(), QStringLiteral("一百元"));
    EXPECT_EQ(rows->index(1, 4).data().toString(), QStringLiteral("今天发货"));

    // The chooser offers the closest answer; cancelled, the row stays, then
    // chosen, the question becomes one of that answer's, in its topic, and
    // leaves the list.
    struct Step {
        const char *what;
        bool choose;
        int rowsAfter;
        const char *firstRowAfter;
        const char *topicAfter;
    };
    const Step steps[] = {
        {"cancelled", false, 2, "龙井怎么卖？", "打9_5折,今天发货,一百元"},
        {"attached", true, 1, "什么时候到货", "打9_5折,今天发货,一百元,一百元"},
    };
    for (const Step &step : steps) {
        select(dlg->unansweredNode());
        list->selectRow(0);
        QStringList offered;
        // Any other dialog is rejected. The chooser's candidates are collected, then the chooser
        // is accepted or cancelled.
        answer = [&](QDialog &d) {
            auto *chooser = dynamic_cast<AttachQuestionDialog *>(&d);
            if (!chooser)
                return int(QDialog::Rejected);
            for (int i = 0; i < chooser->candidates()->count(); ++i)
                offered << chooser->candidates()->item(i)->text();
            return int(step.choose ? QDialog::Accepted : QDialog::Rejected);
        };
        // Attaching adds a record with the asked question under the answer's topic. 一百元 then
        // appears twice under 茶叶, while 自学内容 is unchanged.
        dlg->onAttachUnanswered();
        ASSERT_EQ(offered.size(), 1) << step.what;
        EXPECT_TRUE(offered.first().contains(QStringLiteral("一百元"))) << step.what;
        EXPECT_EQ(rows->rowCount(), step.rowsAfter) << step.what;
        // The statistics drop the row too, so it is gone from the store and not only from the
        // view.
        EXPECT_EQ(int(statistics.unanswered().size()), step.rowsAfter) << step.what;
        EXPECT_EQ(rows->index(0, 0).data().toString(), QString::fromUtf8(step.firstRowAfter)) << step.what;
        select(topicItem(dlg->manualRoot(), kSelfLearnedTopic));
        EXPECT_EQ(answers(), QStringLiteral("学来的答案")) << step.what;
        select(topicItem(dlg->automaticRoot(), autoTopic));
        EXPECT_EQ(answers(), QString::fromUtf8(step.topicAfter)) << step.what;
    }
}

// A double-click on a row opens the question editor with the question
// filled in; the row leaves the list only when the editor saved a record.
TEST_F(WorkspaceFixture, AnUnansweredQuestionTheSellerWritesAnAnswerForLeavesTheList) {
    const int price = stored(QStringLiteral("select id as v from t_qa where answer='一百元'")).toInt();
    KbStatistics statistics(kb);
    ASSERT_TRUE(statistics.countUnanswered(QStringLiteral("龙井怎么卖"), QStringLiteral("龙井怎么卖？"), price, 3000));
    // The second question has no matching record, so its id is 0.
    ASSERT_TRUE(statistics.countUnanswered(QStringLiteral("什么时候到货"), QStringLiteral("什么时候到货"), 0, 2000));
    struct Step {
        const char *what;
        QString answerText;  // typed into the editor; empty: nothing typed
        bool save;           // the seller saves, or leaves the editor
        int rowsAfter;
        int recordsWithTheQuestion;
    };
    const Step steps[] = {
        {"left without saving", QStringLiteral("八十元一两"), false, 2, 0},
        {"saved without an answer: the editor refuses", QString(), true, 2, 0},
        {"saved", QStringLiteral("八十元一两"), true, 1, 1},
    };
    for (const Step &step : steps) {
        select(dlg->unansweredNode());
        QTableView *list = dlg->unansweredList();
        // Row 0 is the price question, last asked at 3000.
        list->selectRow(0);
        QString prefilled;
        answer = [&](QDialog &d) {
            auto *editor = dynamic_cast<AddQuestionDialog *>(&d);
            if (!editor)
                return int(QDialog::Rejected);
            editor->initialise();
            // The editor opens prefilled with the text as asked, question mark included, not the
            // key.
            prefilled = control<QLineEdit>(editor, AddQuestionDialog::kQuestionId)->text();
            editor->answerEditor()->setPlainText(step.answerText);
            // Leaving without saving keeps the row and writes no record.
            if (!step.save)
                return int(QDialog::Rejected);
            editor->onSaveAndClose();
            return d.result();
        };
        dlg->onAnswerUnanswered();
        EXPECT_EQ(prefilled, QStringLiteral("龙井怎么卖？")) << step.what;
        EXPECT_EQ(list->model()->rowCount(), step.rowsAfter) << step.what;
        EXPECT_EQ(int(statistics.unanswered().size()), step.rowsAfter) << step.what;
        // LIKE with % matches the new question whether or not keywords follow it.
        EXPECT_EQ(stored(QStringLiteral("select count(*) as v from t_qa where question like '龙井怎么卖%'")).toInt(),
                  step.recordsWithTheQuestion)
            << step.what;
    }
    // After the saved step, only the other question remains.
    EXPECT_EQ(dlg->unansweredList()->model()->index(0, 0).data().toString(), QStringLiteral("什么时候到货"));
}

TEST_F(WorkspaceFixture, UsageColumnsSortAndTheRecordsNeverUsedHaveTheirNode) {
    const int price = stored(QStringLiteral("select id as v from t_qa where answer='一百元'")).toInt();
    const int shipping = stored(QStringLiteral("select id as v from t_qa where answer='今天发货'")).toInt();
    KbStatistics statistics(kb);
    // Three automatic sends go to the price record, and one panel choice goes to the shipping
    // record at 5000.
    for (qint64 at : {100, 200, 300})
        ASSERT_TRUE(statistics.countAutomaticSend(price, at));
    ASSERT_TRUE(statistics.countPanelChoice(shipping, 5000));
    select(topicItem(dlg->automaticRoot(), autoTopic));
    ASSERT_EQ(answers(), QStringLiteral("打9_5折,今天发货,一百元"));
    EXPECT_EQ(column(TrainingListModel::AutoSendsColumn), QStringLiteral("0,0,3"));
    EXPECT_EQ(column(TrainingListModel::PanelChoicesColumn), QStringLiteral("0,1,0"));
    // A record never used shows - as its last-used value. 打9_5折 comes first.
    EXPECT_EQ(column(TrainingListModel::LastUsedColumn).section(',', 0, 0), QStringLiteral("-"));

    struct Case {
        int column;
        Qt::SortOrder order;
        const char *answers;
    };
    // Last used, descending, gives 今天发货 at 5000, then 一百元 at 300, then 打9_5折, never used.
    // Ascending puts the never-used record first.
    const Case cases[] = {
        {TrainingListModel::AutoSendsColumn, Qt::DescendingOrder, "一百元,打9_5折,今天发货"},
        {TrainingListModel::PanelChoicesColumn, Qt::DescendingOrder, "今天发货,打9_5折,一百元"},
        {TrainingListModel::LastUsedColumn, Qt::DescendingOrder, "今天发货,一百元,打9_5折"},
        {TrainingListModel::LastUsedColumn, Qt::AscendingOrder, "打9_5折,一百元,今天发货"},
    };
    for (const Case &c : cases) {
        select(topicItem(dlg->automaticRoot(), autoTopic));
        dlg->fillList();  // read afresh: the rows in the order they are stored
        // The row is checked again on each pass, and the mark must follow 一百元 to its sorted row.
        check({QStringLiteral("一百元")});
        // Setting the header's sort indicator is enough to reorder the rows.
        dlg->list()->horizontalHeader()->setSortIndicator(c.column, c.order);
        EXPECT_EQ(answers(), QString::fromUtf8(c.answers)) << c.column << c.order;
        // The check mark stays with its record.
        ASSERT_EQ(dlg->model()->checkedRecords().size(), 1);
        EXPECT_EQ(dlg->model()->checkedRecords().first().answer, QStringLiteral("一百元"));
    }

    select(dlg->neverUsedNode());
    // The never-used node lists records from both bases that have no automatic send and no panel
    // choice, so 一百元 and 今天发货 are left out.
    EXPECT_EQ(answers(), QStringLiteral("打9_5折,店主's答复,学来的答案,可以送礼盒"));
}

// At the window's size every column of the record list shows without
// scrolling sideways, and no title is cut (the rich-text column is hidden on
// purpose). Long cells are elided, whole in their tooltips.
TEST_F(WorkspaceFixture, EveryColumnOfTheRecordListShowsAtTheWindowsSizeWithItsWholeTitle) {
    KbStatistics statistics(kb);
    const int price = stored(QStringLiteral("select id as v from t_qa where answer='一百元'")).toInt();
    // The price record gets a last-used value, so that column has a non-empty cell to fit.
    ASSERT_TRUE(statistics.countAutomaticSend(price, 1'800'000'000));
    // An answer of 120 identical characters, far wider than its column.
    const QString longAnswer(120, QChar(0x957f));
    ASSERT_TRUE(kb.insertImportedQuestion(QStringLiteral("很长的答案吗"), longAnswer, autoTopic, 0));
    // Showing the dialog and processing events lets the header lay out its sections at the real
    // size.
    dlg->show();
    select(topicItem(dlg->automaticRoot(), autoTopic));
    QApplication::processEvents();
    QTableView *list = dlg->list();
    QHeaderView *titles = list->horizontalHeader();
    // A maximum of 0 means the list cannot scroll sideways.
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
    for (int c = 0; c < TrainingListModel::ColumnCount; ++c) {
        if (c == TrainingListModel::RtfColumn)
            continue;
        // Each visible column ends inside the viewport and is at least as wide as its title needs.
        const int right = titles->sectionViewportPosition(c) + titles->sectionSize(c);
        EXPECT_LE(right, list->viewport()->width()) << TrainingListModel::title(c).toStdString();
        EXPECT_GE(titles->sectionSize(c), titles->sectionSizeHint(c)) << TrainingListModel::title(c).toStdString();
    }
    QStringList tips;
    for (int row = 0; row < dlg->model()->rowCount(); ++row)
        tips << dlg->model()->index(row, TrainingListModel::AnswerColumn).data(Qt::ToolTipRole).toString();
    // The elided cell's tooltip carries the whole answer.
    EXPECT_TRUE(tips.contains(longAnswer));
    EXPECT_EQ(list->textElideMode(), Qt::ElideRight);
}

TEST_F(WorkspaceFixture, CompetingAnswersAreListedAndEachSideOpensItsRecord) {
    const int price = stored(QStringLiteral("select id as v from t_qa where answer='一百元'")).toInt();
    const int shipping = stored(QStringLiteral("select id as v from t_qa where answer='今天发货'")).toInt();
    // Services are passed to the constructor, so the fixture's dialog is replaced by one built
    // with them.
    TrainingDialog::Services services;
    // The second pair names a record deleted since the calibration.
    services.confusablePairs = [&] {
        // Each pair gives two record ids and a number shown in the last column. The pair naming a
        // missing record is not listed, leaving a single row.
        return std::vector<ConfusablePair>{{price, shipping, 4}, {shipping, 987654, 1}};
    };
    dlg = std::make_unique<TrainingDialog>(kb, index, messages, services);
    QString edited;
    // Every sub-dialog is rejected. An editor leaves its question and answer behind for the test
    // to check.
    dlg->setDialogRunner([&](QDialog &d) {
        if (auto *editor = dynamic_cast<AddQuestionDialog *>(&d))
            edited = editor->fields().question + QLatin1Char('/') + editor->fields().answer;
        return int(QDialog::Rejected);
    });
    dlg->initialise();
    select(dlg->confusableNode());
    QTableView *list = dlg->confusableList();
    ASSERT_TRUE(list->isVisibleTo(dlg.get()));
    QAbstractItemModel *rows = list->model();
    ASSERT_EQ(rows->rowCount(), 1);
    QStringList cells;
    for (int c = 0; c < rows->columnCount(); ++c)
        cells << rows->index(0, c).data().toString();
    // The cells are the first record's question and answer, then the second record's, then the
    // number.
    EXPECT_EQ(cells.join(','), QStringLiteral("龙井多少钱,一百元,发货吗,今天发货,4"));

    struct Case {
        int column;
        const char *edited;
    };
    // Columns 0, 1 and 4 open the first record; columns 2 and 3 open the second.
    const Case cases[] = {{0, "龙井多少钱/一百元"}, {1, "龙井多少钱/一百元"}, {2, "发货吗/今天发货"},
                          {3, "发货吗/今天发货"}, {4, "龙井多少钱/一百元"}};
    for (const Case &c : cases) {
        edited.clear();
        list->setCurrentIndex(rows->index(0, c.column));
        // The current cell's column decides which side is edited.
        dlg->onEditConfusable();
        EXPECT_EQ(edited, QString::fromUtf8(c.edited)) << c.column;
    }
}
