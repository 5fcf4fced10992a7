// The question editor, the emoticon picker, the topic editor, the move
// dialog and the progress window, on a real knowledge base file.
#include "GuiSupport.h"

#include "kb/KnowledgeBase.h"
#include "kb/StoredText.h"
#include "rtf/RtfCodec.h"
#include "testing/RecordingSinks.h"
#include "training/ui/AddQuestionDialog.h"
#include "training/ui/AddTopicDialog.h"
#include "training/ui/EmoteSelectDialog.h"
#include "training/ui/MoveDialog.h"
#include "widgets/RichTextEdit.h"
#include "widgets/DialogUnits.h"
#include "widgets/ProgressWindow.h"
#include "widgets/RichTextDocument.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QImage>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

using namespace sabeli;
using namespace sabeli::ui;

namespace {

// Accepts every record handed to the index and keeps its id. A test can then tell how many saves
// reached the index, and for which records. The question and answer arguments are ignored.
struct RecordingIndexer : RecordIndexer {
    QStringList ids;
    bool addToIndex(const QString &id, const QString &, const QString &) override {
        ids << id;
        return true;
    }
};

// Each test opens a knowledge base on a fresh data.db under its own temporary home, so records and
// topics inserted by one test never reach another. The dialogs under test share kb, index and
// messages with the fixture, which reads back what they wrote.
struct DialogFixture : ::testing::Test {
    testsupport::TempHome home;
    KnowledgeBase kb;
    RecordingIndexer index;
    testsupport::RecordingMessages messages;

    void SetUp() override { ASSERT_TRUE(kb.openLocal(home.file(QStringLiteral("data.db")))); }
    // Rows come back ordered by id, so at(0) is the oldest record and at(1) the one inserted after
    // it.
    RowSet records() { return kb.query(QStringLiteral("select * from t_qa order by id")); }
    // EXPECT rather than ASSERT: a failed insert is reported and the test goes on.
    int insertTopic(const QString &name, int base) {
        EXPECT_TRUE(kb.insertTopic(name, QString(), base));
        return int(kb.lastInsertId());
    }
};

// Delivers the text as a committed input-method event, so it goes through the widget's own input
// handling like typed text. setText, by contrast, sets the content directly.
void type(QWidget *w, const QString &text) {
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(w, &commit);
}

// A missing or disabled button fails the test before any click. ASSERT here returns only from this
// helper, and the streamed id names the button in the failure.
void click(QWidget *dialog, int id) {
    auto *button = control<QPushButton>(dialog, id);
    ASSERT_TRUE(button) << id;
    ASSERT_TRUE(button->isEnabled()) << id;
    button->click();
}

// A move carries no button. A press or release carries the left button, both as the cause and as
// held. The global position is mapped from the widget point, so the two agree.
void mouse(QWidget *w, QEvent::Type type, QPoint at) {
    QMouseEvent e(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// A rich answer as the knowledge base keeps it: bold red 您好, then plain text.
const QString kStoredRichAnswer = QStringLiteral(
    "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fnil\\fcharset134 /!cb/!ce/!cc/!e5;}}{\\colortbl ;\\red255\\green0\\blue0;}"
    "\\pard\\cf1\\b\\f0\\fs24 /!c4/!fa/!ba/!c3\\cf0\\b0 tea\\par}");

} // namespace

TEST_F(DialogFixture, EditorOpensANewRecord) {
    AddQuestionDialog dlg(kb, index, messages);
    // A dialog whose fields are all empty is a new record. It has no id, so Delete is off, and the
    // first of the five listed topics is preselected.
    dlg.initialise();
    const DialogUnits du(dialogFont());
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("添加问答"));
    // The expected size is given in dialog units of the dialog font, so the check holds whatever
    // the font's metrics are.
    EXPECT_EQ(dlg.size(), du.size(322, 201));
    auto *topics = control<QComboBox>(&dlg, AddQuestionDialog::kTopicListId);
    ASSERT_TRUE(topics);
    EXPECT_EQ(topics->currentIndex(), 0);
    EXPECT_EQ(topics->count(), 5);
    EXPECT_FALSE(control<QPushButton>(&dlg, AddQuestionDialog::kDeleteId)->isEnabled());
    // Before focus, the keywords box holds kKeywordPlaceholder as its actual text, which is why
    // text() returns it.
    EXPECT_EQ(control<QLineEdit>(&dlg, AddQuestionDialog::kKeywordsId)->text(), QString::fromUtf16(kKeywordPlaceholder));
    EXPECT_EQ(control<QComboBox>(&dlg, AddQuestionDialog::kFaceListId)->currentText(), QStringLiteral("宋体"));
    QStringList sizes;
    auto *sizeList = control<QComboBox>(&dlg, AddQuestionDialog::kSizeListId);
    for (int i = 0; i < sizeList->count(); ++i)
        sizes << sizeList->itemText(i);
    // The sizes are listed in this order, with 8 last, and 10 is preselected.
    EXPECT_EQ(sizes.join(','), QStringLiteral("10,12,14,18,24,36,8"));
    EXPECT_EQ(sizeList->currentText(), QStringLiteral("10"));
    // Each of these numeric ids must name a child control of the dialog.
    for (int id : {1004, 1000, 1098, 1003, 1005, 1095, 3, 1, 1009, 2, 1013})
        EXPECT_TRUE(findControl(&dlg, id)) << id;

    // The placeholder leaves the box when it gets the focus.
    auto *keywords = control<QLineEdit>(&dlg, AddQuestionDialog::kKeywordsId);
    // The focus event is sent directly, so the dialog need not be shown or active for the
    // placeholder to clear.
    QFocusEvent focus(QEvent::FocusIn);
    QApplication::sendEvent(keywords, &focus);
    EXPECT_TRUE(keywords->text().isEmpty());
}

TEST_F(DialogFixture, SaveAndAddKeepsTheTopicAndInsertsAgain) {
    // The topic is in the manual base, so the record saved under it should carry ku equal to
    // kManualBase.
    const int topic = insertTopic(QStringLiteral("包装"), kManualBase);
    AddQuestionDialog dlg(kb, index, messages);
    // parentId is set before initialise, which picks the topic list entry from it. The entry reads
    // as base name, hyphen, topic name.
    dlg.fields().parentId = QString::number(topic);
    dlg.initialise();
    auto *topics = control<QComboBox>(&dlg, AddQuestionDialog::kTopicListId);
    EXPECT_EQ(topics->currentText(), QStringLiteral("手动知识库-包装"));

    // The trailing apostrophe is typed so the test can check how it is stored.
    type(control<QLineEdit>(&dlg, AddQuestionDialog::kQuestionId), QStringLiteral("能送礼盒吗'"));
    control<QLineEdit>(&dlg, AddQuestionDialog::kKeywordsId)->setText(QStringLiteral("礼盒 包装"));
    dlg.answerEditor()->setPlainText(QStringLiteral("可以的"));
    click(&dlg, AddQuestionDialog::kSaveAndAddId);
    ASSERT_EQ(records().count(), 1);
    EXPECT_EQ(records().at(0).text(u"question"), QStringLiteral("能送礼盒吗\u275C||礼盒||包装"));
    EXPECT_EQ(records().at(0).integer(u"ku"), kManualBase);
    // The answer editor's content is also written, as RTF, into the rtf column.
    EXPECT_TRUE(records().at(0).text(u"rtf").startsWith(QStringLiteral("{\\rtf1")));
    // Question and keywords emptied, the topic kept, the answer still there.
    EXPECT_TRUE(control<QLineEdit>(&dlg, AddQuestionDialog::kQuestionId)->text().isEmpty());
    EXPECT_TRUE(control<QLineEdit>(&dlg, AddQuestionDialog::kKeywordsId)->text().isEmpty());
    EXPECT_EQ(topics->currentText(), QStringLiteral("手动知识库-包装"));
    EXPECT_EQ(dlg.answerEditor()->readPlainText(), QStringLiteral("可以的"));

    // There are no keywords this time, so the question is stored alone, with no || after it.
    type(control<QLineEdit>(&dlg, AddQuestionDialog::kQuestionId), QStringLiteral("有礼袋吗"));
    click(&dlg, AddQuestionDialog::kSaveAndCloseId);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    ASSERT_EQ(records().count(), 2);
    EXPECT_EQ(records().at(1).text(u"question"), QStringLiteral("有礼袋吗"));
    // Each of the two saves sent its record to the index, and neither raised a message.
    EXPECT_EQ(index.ids.size(), 2);
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join('\n').toStdString();
}

TEST_F(DialogFixture, ExistingRecordLoadsItsRichAnswer) {
    // The record is inserted under topic 3. Its answer is followed by a space, and
    // kStoredRichAnswer is its rtf.
    ASSERT_TRUE(kb.insertQuestion(QStringLiteral("q||k"), QStringLiteral("您好tea "), 3, 0, kStoredRichAnswer));
    const QString id = QString::number(kb.lastInsertId());
    AddQuestionDialog dlg(kb, index, messages);
    // Fields go in this order: record id, parent id, question, keywords, answer, stored RTF, batch
    // mode. A record id makes this an edit.
    dlg.fields() = {id, QStringLiteral("3"), QStringLiteral("q"), QStringLiteral("k"), QStringLiteral("您好tea"),
                    kStoredRichAnswer, false};
    dlg.initialise();
    // Parent 3 matches an automatic topic, so the list preselects it. With an id present, Delete
    // is enabled.
    EXPECT_EQ(control<QComboBox>(&dlg, AddQuestionDialog::kTopicListId)->currentText(), QStringLiteral("自动知识库-售后相关"));
    EXPECT_TRUE(control<QPushButton>(&dlg, AddQuestionDialog::kDeleteId)->isEnabled());
    // The editor's document is read back as runs. The stored RTF, not the plain answer field, is
    // what fills the editor.
    const RtfDocument content = rtfContent(*dlg.answerEditor()->document());
    ASSERT_EQ(content.paragraphs.size(), 1);
    ASSERT_EQ(content.paragraphs[0].runs.size(), 2);
    EXPECT_EQ(content.paragraphs[0].runs[0].text, QStringLiteral("您好"));
    EXPECT_TRUE(content.paragraphs[0].runs[0].format.bold);
    // The red from the stored colour table comes through as 0xFF0000.
    EXPECT_EQ(content.paragraphs[0].runs[0].format.colour, std::optional<quint32>(0xFF0000));

    // Saved unchanged, the record keeps its text and its formatting.
    click(&dlg, AddQuestionDialog::kSaveAndCloseId);
    ASSERT_EQ(records().count(), 1);
    // The plain answer column keeps the trailing space of the record as it was first written.
    EXPECT_EQ(records().at(0).text(u"answer"), QStringLiteral("您好tea "));
    // Decoding the stored rtf with fromStoredRtf and reading it gives the same runs the editor
    // showed. A save without changes therefore keeps every run and its format.
    EXPECT_EQ(readRtf(fromStoredRtf(records().at(0).text(u"rtf"))).document, content);
    // The update sends the same id to the index once and adds no other record.
    EXPECT_EQ(index.ids, QStringList{id});
}

TEST_F(DialogFixture, PlainAnswerOpensInTheDefaultFace) {
    AddQuestionDialog dlg(kb, index, messages);
    dlg.fields().answer = QStringLiteral("  plain answer ");
    // Without stored RTF, the plain answer fills the editor, trimmed of its outer spaces. It uses
    // 宋体 at 20 half-points, which is the 10-point size preselected in the size list.
    dlg.initialise();
    const RtfDocument content = rtfContent(*dlg.answerEditor()->document());
    ASSERT_EQ(content.paragraphs.value(0).runs.size(), 1);
    EXPECT_EQ(content.paragraphs[0].runs[0].text, QStringLiteral("plain answer"));
    EXPECT_EQ(content.paragraphs[0].runs[0].format.font, QStringLiteral("宋体"));
    EXPECT_EQ(content.paragraphs[0].runs[0].format.halfPoints, 20);
}

TEST_F(DialogFixture, AnAnswerTypedIntoANewRecordIsStoredInTheDefaultFace) {
    AddQuestionDialog dlg(kb, index, messages);
    dlg.fields().question = QStringLiteral("新问题");
    dlg.initialise();
    // The text goes to the answer editor as committed input, the way a user types into an empty
    // editor.
    dlg.answerEditor()->setFocus();
    QInputMethodEvent typed;
    typed.setCommitString(QStringLiteral("新答案"));
    QApplication::sendEvent(dlg.answerEditor(), &typed);
    click(&dlg, AddQuestionDialog::kSaveAndCloseId);
    ASSERT_EQ(records().count(), 1);
    // The answer is trimmed before comparing, so only the typed text is checked.
    EXPECT_EQ(records().at(0).text(u"answer").trimmed(), QStringLiteral("新答案"));
    // Text typed into a new record gets the same default face and size in the stored RTF that a
    // loaded plain answer shows in the editor.
    const RtfDocument stored = readRtf(fromStoredRtf(records().at(0).text(u"rtf"))).document;
    ASSERT_EQ(stored.paragraphs.value(0).runs.size(), 1);
    EXPECT_EQ(stored.paragraphs[0].runs[0].format.font, QStringLiteral("宋体"));
    EXPECT_EQ(stored.paragraphs[0].runs[0].format.halfPoints, 20);
}

TEST_F(DialogFixture, RefusedAndFailedSavesKeepTheDialogOpen) {
    // A self-learned record: no topic selected, so the save asks for one.
    AddQuestionDialog learned(kb, index, messages);
    // Parent 99999 matches no listed topic, so nothing is preselected and the save is refused with
    // kIncompleteQuestion.
    learned.fields() = {QStringLiteral("7"), QStringLiteral("99999"), QStringLiteral("q"), QString(),
                        QStringLiteral("a"), QString(), false};
    learned.initialise();
    EXPECT_EQ(control<QComboBox>(&learned, AddQuestionDialog::kTopicListId)->currentIndex(), -1);
    click(&learned, AddQuestionDialog::kSaveAndCloseId);
    EXPECT_EQ(messages.messages, QStringList{QString::fromUtf16(kIncompleteQuestion)});
    // A refused save leaves the dialog open: its result is not Accepted.
    EXPECT_NE(learned.result(), QDialog::Accepted);

    // The statement fails: "保存失败", nothing indexed, still open.
    messages.messages.clear();
    AddQuestionDialog dlg(kb, index, messages);
    dlg.fields().question = QStringLiteral("q");
    dlg.fields().answer = QStringLiteral("a");
    dlg.initialise();
    // The table is dropped after initialise, so loading succeeds and only the insert fails.
    ASSERT_TRUE(kb.executeSql(QStringLiteral("drop table t_qa")));
    click(&dlg, AddQuestionDialog::kSaveAndCloseId);
    EXPECT_EQ(messages.messages, QStringList{QString::fromUtf16(kSaveFailed)});
    EXPECT_TRUE(index.ids.isEmpty());
    EXPECT_NE(dlg.result(), QDialog::Accepted);
}

TEST_F(DialogFixture, BatchModeWritesNothing) {
    AddQuestionDialog dlg(kb, index, messages);
    // In batchMode the dialog only collects an answer for its caller. The test checks that neither
    // the table nor the index is touched.
    dlg.fields().batchMode = true;
    dlg.initialise();
    // Every control that would pick a topic, edit the question or delete a record is disabled.
    for (int id : {AddQuestionDialog::kTopicListId, AddQuestionDialog::kQuestionId, AddQuestionDialog::kKeywordsId,
                   AddQuestionDialog::kSaveAndAddId, AddQuestionDialog::kDeleteId})
        EXPECT_FALSE(findControl(&dlg, id)->isEnabled()) << id;
    click(&dlg, AddQuestionDialog::kSaveAndCloseId);
    // With an empty answer, even batch mode refuses to close.
    EXPECT_EQ(messages.messages, QStringList{QString::fromUtf16(kIncompleteAnswer)});

    dlg.answerEditor()->setPlainText(QStringLiteral("it's 好"));
    click(&dlg, AddQuestionDialog::kSaveAndCloseId);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // The caller reads the result from fields(), where the apostrophe has become U+275C in the
    // answer.
    EXPECT_EQ(dlg.fields().answer, QStringLiteral("it\u275Cs 好"));
    // The stored RTF uses the same /! form seen in kStoredRichAnswer and holds no
    // backslash-apostrophe escape.
    EXPECT_TRUE(dlg.fields().storedRtf.contains(QStringLiteral("/!ba/!c3")));
    EXPECT_FALSE(dlg.fields().storedRtf.contains(QStringLiteral("\\'")));
    // Nothing reached the table or the index.
    EXPECT_EQ(records().count(), 0);
    EXPECT_TRUE(index.ids.isEmpty());
}

TEST_F(DialogFixture, DeleteClosesWithCancelOrSaysItFailed) {
    // A plain record with no RTF, under topic 1.
    ASSERT_TRUE(kb.insertQuestion(QStringLiteral("q"), QStringLiteral("a "), 1, 0, QString()));
    const QString id = QString::number(kb.lastInsertId());
    {
        // This block is scoped so its dialog is destroyed before the second one opens on the same
        // record.
        AddQuestionDialog dlg(kb, index, messages);
        dlg.fields() = {id, QStringLiteral("1"), QStringLiteral("q"), QString(), QStringLiteral("a"), QString(), false};
        dlg.initialise();
        // The first "保存并添加" updates the record and forgets its id.
        click(&dlg, AddQuestionDialog::kSaveAndAddId);
        EXPECT_EQ(records().count(), 1);
        // Delete without a known id fails with kDeleteFailed, and the record stays.
        click(&dlg, AddQuestionDialog::kDeleteId);
        EXPECT_EQ(messages.messages, QStringList{QString::fromUtf16(kDeleteFailed)});
        EXPECT_EQ(records().count(), 1);
    }
    AddQuestionDialog dlg(kb, index, messages);
    dlg.fields() = {id, QStringLiteral("1"), QStringLiteral("q"), QString(), QStringLiteral("a"), QString(), false};
    dlg.initialise();
    // With the id still known, Delete removes the record and closes the dialog as Rejected, not
    // Accepted.
    click(&dlg, AddQuestionDialog::kDeleteId);
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(records().count(), 0);
}

TEST_F(DialogFixture, EmoticonGoesToTheCaret) {
    AddQuestionDialog dlg(kb, index, messages);
    dlg.fields().answer = QStringLiteral("ab");
    dlg.initialise();
    QTextCursor c = dlg.answerEditor()->textCursor();
    // The caret goes between a and b, at position 1.
    c.setPosition(1);
    dlg.answerEditor()->setTextCursor(c);
    // The chooser is injected, so no picker window opens. Whatever it returns is inserted at the
    // caret.
    dlg.setEmoticonChooser([](QWidget *) { return QStringLiteral("/:^_^"); });
    click(&dlg, AddQuestionDialog::kEmoticonId);
    EXPECT_EQ(dlg.answerEditor()->readPlainText(), QStringLiteral("a/:^_^b"));
    // An empty return, as from a cancelled picker, inserts nothing.
    dlg.setEmoticonChooser([](QWidget *) { return QString(); });
    click(&dlg, AddQuestionDialog::kEmoticonId);
    EXPECT_EQ(dlg.answerEditor()->readPlainText(), QStringLiteral("a/:^_^b"));
}

// Hovering sets the status to the row, the column and the code under the pointer. Cells start at 8
// pixels and repeat every 30, in rows of 11.
TEST(EmoticonPicker, StatusAndClicks) {
    EmoteSelectDialog dlg;
    dlg.show();
    struct Case {
        QPoint at;
        QString status;
    } cases[] = {
        {{8, 8}, QStringLiteral("第1行，第1列 表情 = /:^_^")},
        {{38, 8}, QStringLiteral("第1行，第2列 表情 = /:^$^")},
        {{8, 38}, QStringLiteral("第2行，第1列 表情 = /:806")},
        {{8, 290}, QStringLiteral("第10行，第1列 表情 = ")},
    };
    // The point at y 290 lies in the tenth row, below the 99 codes of the grid, so the code after
    // the = sign is empty.
    for (const Case &c : cases) {
        mouse(&dlg, QEvent::MouseMove, c.at);
        EXPECT_EQ(dlg.statusText(), c.status);
    }
    // Past the last code a click does nothing; on a code it ends with OK.
    mouse(&dlg, QEvent::MouseButtonPress, QPoint(8, 290));
    EXPECT_TRUE(dlg.isVisible());
    mouse(&dlg, QEvent::MouseButtonPress, QPoint(38, 8));
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // The chosen code is the one in the second cell of the first row.
    EXPECT_EQ(dlg.chosenCode(), QStringLiteral("/:^$^"));
}

TEST(EmoticonPicker, EveryCellShowsAPicture) {
    // gridPicture is static, so the grid is checked without showing a dialog.
    const QImage grid = EmoteSelectDialog::gridPicture().toImage();
    ASSERT_EQ(grid.size(), QSize(352, 288));
    for (int n = 0; n < 99; ++n) {
        // Each cell's 26-by-26 inside starts 2 pixels into its 30-pixel square. Cell 12, for
        // example, is row 1, column 1, so x0 = 8 + 30 + 2 = 40 and y0 = 40.
        const int x0 = 8 + (n % 11) * 30 + 2, y0 = 8 + (n / 11) * 30 + 2;
        int coloured = 0;
        for (int y = y0; y < y0 + 26; ++y)
            for (int x = x0; x < x0 + 26; ++x) {
                const QColor c = grid.pixelColor(x, y);
                // A pixel counts as coloured when the differences between its channels add up to
                // more than 60. Greys, white and black add nothing.
                coloured += qAbs(c.red() - c.green()) + qAbs(c.green() - c.blue()) > 60 ? 1 : 0;
            }
        // A colour picture, not an empty box or a black glyph of a missing font.
        EXPECT_GT(coloured, 20) << "cell " << n;
    }
}

TEST_F(DialogFixture, TopicEditorSavesIntoTheChosenBase) {
    struct Case {
        const char *what;
        int topicId;
        int base;
        int chosen;  // the entry chosen before "确定"; -1 keeps the preselection
        QString name;
        // This is the parent column of t_topic as read back: the index of the chosen base list
        // entry, 0 for automatic and 1 for manual.
        int storedParent;
    } cases[] = {
        {"new, automatic", 0, 0, -1, QStringLiteral("新品"), 0},
        {"new, manual chosen", 0, 0, 1, QStringLiteral("it's 售后"), 1},
    };
    for (const Case &c : cases) {
        // Each case opens its own dialog on the same knowledge base. A topicId of 0 makes a new
        // topic.
        AddTopicDialog dlg(kb, messages);
        dlg.fields().topicId = c.topicId;
        dlg.fields().knowledgeBase = c.base;
        dlg.initialise();
        auto *base = control<QComboBox>(&dlg, AddTopicDialog::kBaseListId);
        EXPECT_EQ(base->itemText(0), QStringLiteral("自动知识库"));
        EXPECT_EQ(base->itemText(1), QStringLiteral("手动知识库"));
        if (c.chosen >= 0)
            base->setCurrentIndex(c.chosen);
        // The apostrophe in a name is kept as it is. The name is found again with a bound
        // parameter.
        control<QLineEdit>(&dlg, AddTopicDialog::kNameId)->setText(c.name);
        control<QLineEdit>(&dlg, AddTopicDialog::kKeywordsId)->setText(QStringLiteral("a b"));
        click(&dlg, AddTopicDialog::kOkId);
        EXPECT_EQ(dlg.result(), QDialog::Accepted) << c.what;
        const RowSet r = kb.query(QStringLiteral("select * from t_topic where name=?"), {c.name});
        ASSERT_EQ(r.count(), 1) << c.what;
        EXPECT_EQ(r.at(0).integer(u"parent"), c.storedParent) << c.what;
        // Topic keywords are stored as typed, spaces included.
        EXPECT_EQ(r.at(0).text(u"keyword"), QStringLiteral("a b"));
    }

    // An existing manual topic: its base shown and locked, kept on save.
    const int manual = insertTopic(QStringLiteral("手动"), kManualBase);
    AddTopicDialog edit(kb, messages);
    // Fields go in this order: name, keywords, topic id, base. A nonzero id edits that topic.
    edit.fields() = {QStringLiteral("手动"), QString(), manual, 1};
    edit.initialise();
    auto *base = control<QComboBox>(&edit, AddTopicDialog::kBaseListId);
    EXPECT_EQ(base->currentText(), QStringLiteral("手动知识库"));
    // An existing topic's base cannot be changed in this dialog.
    EXPECT_FALSE(base->isEnabled());
    control<QLineEdit>(&edit, AddTopicDialog::kNameId)->setText(QStringLiteral("手动2"));
    click(&edit, AddTopicDialog::kOkId);
    const RowSet r = kb.selectTopic(manual);
    ASSERT_EQ(r.count(), 1);
    EXPECT_EQ(r.at(0).text(u"name"), QStringLiteral("手动2"));
    EXPECT_EQ(r.at(0).integer(u"parent"), 1);
    EXPECT_TRUE(messages.messages.isEmpty());

    // An empty name, then a statement that fails.
    AddTopicDialog bad(kb, messages);
    // With no fields set, this is a new topic with an empty name, refused on the first OK.
    bad.initialise();
    click(&bad, AddTopicDialog::kOkId);
    control<QLineEdit>(&bad, AddTopicDialog::kNameId)->setText(QStringLiteral("x"));
    ASSERT_TRUE(kb.executeSql(QStringLiteral("drop table t_topic")));
    click(&bad, AddTopicDialog::kOkId);
    // Both refusals are shown, in order, and neither one closes the dialog.
    EXPECT_EQ(messages.messages, QStringList({QStringLiteral("主题不能为空"), QStringLiteral("保存失败，主题可能已存在")}));
    EXPECT_NE(bad.result(), QDialog::Accepted);
}

TEST_F(DialogFixture, MoveDialogChoosesATopic) {
    // A manual topic is added to the seeded ones. Its name mentions the automatic base, yet its
    // entry must still sit under 手动知识库.
    const int manual = insertTopic(QStringLiteral("自动知识库的旧问题"), kManualBase);
    MoveDialog dlg(kb, messages);
    dlg.initialise();
    auto *list = control<QComboBox>(&dlg, MoveDialog::kTopicListId);
    // There are six entries: the new topic first and five more. Nothing is preselected.
    ASSERT_EQ(list->count(), 6);
    EXPECT_EQ(list->currentIndex(), -1);
    EXPECT_EQ(list->itemText(0), QStringLiteral("手动知识库-自动知识库的旧问题"));
    click(&dlg, MoveDialog::kOkId);
    EXPECT_EQ(messages.messages, QStringList{QStringLiteral("请选择分类")});
    EXPECT_NE(dlg.result(), QDialog::Accepted);

    list->setCurrentIndex(0);
    click(&dlg, MoveDialog::kOkId);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // The chosen topic comes back as its id, and its base as ku, both as strings.
    EXPECT_EQ(dlg.topicId(), QString::number(manual));
    EXPECT_EQ(dlg.ku(), QStringLiteral("1"));
}

// A rebuild reports every record; the window handles its events (and so
// repaints) once per percent of them, not once per record.
TEST(ProgressWindow, ARebuildIsRedrawnOncePerPercent) {
    ProgressWindow window(ProgressWindow::Work::IndexRebuild);
    int redraws = 0;
    // Counts every progressed signal, which is the test's measure of how often the window
    // repaints.
    QObject::connect(&window, &ProgressWindow::progressed, &window, [&redraws] { ++redraws; });
    window.start();
    window.begin(ProgressPhase::IndexRecords, 100000);
    // Each of the 100000 records is reported, one at a time.
    for (int i = 1; i <= 100000; ++i)
        window.advance({i});
    // The 100 percent steps give at least 100 signals. Up to two more are allowed on top, far
    // below one per record.
    EXPECT_LE(redraws, 2 + 100);
    EXPECT_GE(redraws, 100);
    EXPECT_EQ(window.bar()->value(), 100000);
    EXPECT_EQ(window.status(), QStringLiteral("正在重建全文索引：100000 / 100000 条（100%）"));
    // end hides the window.
    window.end();
    EXPECT_FALSE(window.isVisible());
}

TEST(ProgressWindow, LargeCountsStillMoveAndTheWindowFreesItself) {
    // The QPointer turns null once the window is deleted, which is how the test sees it free
    // itself.
    QPointer<ProgressWindow> window = new ProgressWindow(ProgressWindow::Work::IndexRebuild);
    // The window is deleted on close, so end has to close it for the deletion to follow.
    window->setAttribute(Qt::WA_DeleteOnClose);
    // The window is driven through its Progress interface, as the reporting work would drive it.
    Progress &progress = *window;
    progress.start();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("正在索引，请稍后..."));
    progress.begin(ProgressPhase::IndexRecords, 100000);
    for (int i = 1; i <= 70000; ++i)
        progress.advance({i});
    // 70000 of 100000 shows as value 70000 on a bar whose maximum is the count given to begin.
    EXPECT_EQ(window->bar()->value(), 70000);
    EXPECT_EQ(window->bar()->maximum(), 100000);
    // The window says what it does and how far it is, not only a bar.
    EXPECT_EQ(window->status(), QStringLiteral("正在重建全文索引：70000 / 100000 条（70%）"));
    // A second pass starts from its own beginning.
    progress.begin(ProgressPhase::IndexTopics, 3);
    // A new begin resets the bar: one of three gives value 1, not 70001.
    progress.advance({1});
    EXPECT_EQ(window->bar()->value(), 1);
    progress.end();
    // Runs the deferred deletion that closing queued, so the QPointer can be checked straight
    // away.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}
