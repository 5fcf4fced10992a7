// The learn dialog and the simulation window on a real knowledge base, word
// dictionary and full-text index.
#include "GuiSupport.h"
#include "../TextFixtures.h"

#include "answer/AnswerChoice.h"
#include "answer/AnswerCore.h"
#include "answer/AnswerEngine.h"
#include "answer/IndexBuilder.h"
#include "kb/KnowledgeBase.h"
#include "testing/RecordingSinks.h"
#include "training/LearnedQuestion.h"
#include "training/QuestionStore.h"
#include "training/ui/SendDialog.h"
#include "training/ui/TestQaDialog.h"
#include "training/ui/TrainingDialog.h"
#include "training/ui/TrainingWorkspace.h"
#include "widgets/DialogUnits.h"

#include <QApplication>
#include <QCheckBox>
#include <QTimer>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>

using namespace sabeli;
using namespace sabeli::ui;

namespace {

// Each test gets its own temporary home with a three-word dictionary copied in as dict.db, a core
// started with only the word step, and an empty index. The builder and indexer are made only once
// that index exists. The indexer is given the builder by reference, and is declared after it so
// that it is destroyed first.
struct RobotHome : ::testing::Test {
    testsupport::TempHome home;
    textfixtures::TinyDictionary dictionary{{QStringLiteral("礼盒"), QStringLiteral("包邮"), QStringLiteral("发货")}};
    testsupport::RecordingMessages messages;
    NullEvents events;
    AnswerCore core;
    std::unique_ptr<IndexBuilder> builder;
    std::unique_ptr<IndexBuilderIndexer> indexer;

    void SetUp() override {
        // QFile::copy refuses to overwrite an existing file, so the copy only succeeds into the
        // fresh home that each test gets; it is done before start so the dictionary is already in
        // the home when the core starts.
        ASSERT_TRUE(QFile::copy(dictionary.path(), home.file(QStringLiteral("dict.db"))));
        ASSERT_TRUE(core.start(home.path(), QString(), StartupSteps::Words, messages, events));
        QString error;
        // The index folder must hold an index before the builder is handed that folder; the error
        // text is printed only when creation fails.
        ASSERT_TRUE(createEmptyIndex(core.indexFolder(), error)) << error.toStdString();
        builder = std::make_unique<IndexBuilder>(core.knowledgeBase(), core.indexFolder(), messages, core.lexicon());
        indexer = std::make_unique<IndexBuilderIndexer>(*builder);
    }
    // Opens a new searcher on each call, so every answer is searched over the index folder as it
    // stands at that moment, whether after a learn or after a rebuild. The topic context is empty
    // and the buyer is always 买家. Only the plain-text out-parameter is returned.
    QString answerFor(const QString &message) {
        QaSearcher searcher(core.indexFolder(), core.textTools());
        TopicContext topics;
        QString plain;
        answerForMessage(searcher, topics, false, QStringLiteral("买家"), message, plain);
        return plain;
    }
    // The query must name its result column v. The rows are joined with commas, so no rows give an
    // empty string, which is what the cases below expect when nothing is stored.
    QString stored(const QString &sql) {
        QStringList values;
        for (const Row &row : core.knowledgeBase().query(sql))
            values << row.text(u"v");
        return values.join(QLatin1Char(','));
    }
    // Drives the dialog as a user would: it fills the answer box and clicks Learn. The outcome is
    // read afterwards from the recorded messages and from t_qa.
    void learn(SendDialog &dlg, const QString &answer) {
        control<QPlainTextEdit>(&dlg, SendDialog::kAnswerId)->setPlainText(answer);
        control<QPushButton>(&dlg, SendDialog::kLearnId)->click();
    }
};

} // namespace

TEST_F(RobotHome, ALearnedRecordIsAnsweredAtOnceAndAfterARebuild) {
    SendDialog dlg(core.knowledgeBase(), *indexer, messages);
    dlg.setPartner(QStringLiteral("买家甲"));
    dlg.setQuestion(QStringLiteral("有礼盒吗"));
    dlg.initialise();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("给买家甲发送消息"));
    EXPECT_EQ(control<QLineEdit>(&dlg, SendDialog::kQuestionId)->text(), QStringLiteral("有礼盒吗"));
    EXPECT_FALSE(control<QComboBox>(&dlg, SendDialog::kPartnerId)->isEnabled());
    auto *types = control<QComboBox>(&dlg, SendDialog::kTopicId);
    // The topic box must hold five entries. The choice 在售宝贝 is what the stored row shows as type,
    // with parent 4.
    ASSERT_EQ(types->count(), 5);
    types->setCurrentIndex(types->findText(QStringLiteral("在售宝贝")));

    learn(dlg, QStringLiteral("  有的，it's free  "));
    // Learning stores the record without accepting the dialog.
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join('|').toStdString();
    // Traced: "  有的，it's free  " is stored as "有的，it❜s free ". The leading blanks are dropped, the
    // two trailing blanks become one, and the straight apostrophe is replaced; ku is 0.
    EXPECT_EQ(stored(QStringLiteral("select question || '|' || answer || '|' || type || '|' || parent || '|' || ku as v "
                                    "from t_qa")),
              QStringLiteral("有礼盒吗|有的，it❜s free |在售宝贝|4|0"));
    // At once the index holds the record as stored, as a rebuild makes it.
    EXPECT_EQ(answerFor(QStringLiteral("有礼盒吗")), QStringLiteral("有的，it❜s free "));

    NullProgress progress;
    // A full rebuild over the knowledge base gives the same answer as the record added at learn
    // time.
    ASSERT_TRUE(builder->rebuildIndex(progress));
    EXPECT_EQ(answerFor(QStringLiteral("有礼盒吗")), QStringLiteral("有的，it❜s free "));
}

TEST_F(RobotHome, LearnRefusesAnEmptyAnswerAndStoresNothingWithoutAQuestion) {
    struct Case {
        const char *question;
        const char *answer;
        const char *typed;  // a text typed into the topic box instead of a choice
        const char *message;
        const char *stored;
    };
    // Cases traced: a blank answer brings the prompt and stores nothing; an empty question stores
    // nothing and says nothing; a question of blanks is not trimmed away and is stored with parent
    // 1; text typed over the chosen topic also gives parent 1.
    const Case cases[] = {
        {"包邮吗", "   ", nullptr, "请输入发送内容", ""},
        {"", "包邮", nullptr, "", ""},
        {"   ", "包邮", nullptr, "", "   |1"},          // blanks are a question
        {"发货吗", "今天", "随便写的", "", "发货吗|1"},  // a typed topic names none
    };
    for (const Case &c : cases) {
        // The table and the recorded messages are cleared for each case, so each case's message
        // and stored rows are its own.
        ASSERT_TRUE(core.knowledgeBase().executeSql(QStringLiteral("delete from t_qa")));
        messages.messages.clear();
        SendDialog dlg(core.knowledgeBase(), *indexer, messages);
        dlg.setQuestion(QString::fromUtf8(c.question));
        dlg.initialise();
        auto *types = control<QComboBox>(&dlg, SendDialog::kTopicId);
        // 日常问答 is chosen first, so the fourth case shows that typed text replaces a real choice.
        types->setCurrentIndex(types->findText(QStringLiteral("日常问答")));
        if (c.typed)
            types->setEditText(QString::fromUtf8(c.typed));
        learn(dlg, QString::fromUtf8(c.answer));
        EXPECT_EQ(messages.messages.join('|'), QString::fromUtf8(c.message)) << c.question;
        EXPECT_EQ(stored(QStringLiteral("select question || '|' || parent as v from t_qa")), QString::fromUtf8(c.stored))
            << c.question;
    }
}

// The name at position i maps to i + 1, so the first seeded name gives 1, and an empty or unknown
// name falls back to 1 as well.
TEST(LearnedType, NamesTheSeededTopicByTheUpgradeRule) {
    const QStringList names = seededTopicNames();
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(seededTopicOfType(names[i]), i + 1) << names[i].toStdString();
    EXPECT_EQ(seededTopicOfType(QString()), 1);
    EXPECT_EQ(seededTopicOfType(QStringLiteral("别的")), 1);
}

// The window answers with the engine the settings put in force: the classic
// engine as the robot of old, the ranked engine with its confidence and
// threshold (shown here as "…"), each over the same four exchanges.
TEST_F(RobotHome, TheSimulationShowsWordsAndAnswersAndKeepsItsTopic) {
    // The two records differ only in their fourth argument; the last step below shows that 包邮 is
    // no longer found once auto-send is on.
    ASSERT_TRUE(core.knowledgeBase().insertQuestion(QStringLiteral("礼盒"), QStringLiteral("有礼盒"), 1, 0, QString()));
    ASSERT_TRUE(core.knowledgeBase().insertQuestion(QStringLiteral("包邮"), QStringLiteral("手动包邮"), 1, 1, QString()));
    NullProgress progress;
    // The index is rebuilt after the inserts, so the searches below run over both records.
    ASSERT_TRUE(builder->rebuildIndex(progress));
    AnswerEngine engine(core.knowledgeBase(), core.indexFolder(), core.textTools());

    struct Step {
        const char *message;
        bool autoSend;
        const char *classic;
        const char *ranked;
    };
    const Step steps[] = {
        {"", false, "没找到答案", "没找到答案"},
        {"礼盒", false, "有礼盒", "有礼盒\n（把握 …）"},
        {"包邮", false, "手动包邮", "手动包邮\n（把握 …）"},
        // The manual knowledge base is not the robot's.
        {"包邮", true, "没找到答案", "没找到答案"},
    };
    // Matches the suffix with the ranked engine's confidence and threshold and turns it into a
    // placeholder, so the comparison does not hang on the scores' digits.
    const QRegularExpression measure(QStringLiteral("（把握 [0-9.]+，门槛 [0-9.]+）"));
    for (const EngineKind kind : {EngineKind::Classic, EngineKind::Ranked}) {
        const bool ranked = kind == EngineKind::Ranked;
        // A QPointer, so that the window's deletion after Exit can be observed.
        QPointer<TestQaDialog> window = openSimulation(engine, AnswerSettings{.engine = kind, .fontColor = false, .threshold = std::nullopt});
        EXPECT_EQ(window->windowTitle(), QStringLiteral("模拟对话"));
        EXPECT_FALSE(control<QCheckBox>(window, TestQaDialog::kAutoSendId)->isChecked());
        auto *message = control<QLineEdit>(window, TestQaDialog::kMessageId);
        QString expected;
        for (const Step &s : steps) {
            message->setText(QString::fromUtf8(s.message));
            control<QCheckBox>(window, TestQaDialog::kAutoSendId)->setChecked(s.autoSend);
            control<QPushButton>(window, TestQaDialog::kSendId)->click();
            const QString said = QString::fromUtf8(s.message);
            // Each exchange adds the message twice, then the answer. For 礼盒 with the classic
            // engine: "您说：\n礼盒 (礼盒)\n\n机器人：\n有礼盒\n\n". An empty message still adds an exchange,
            // with " ()" as its first line.
            expected += QStringLiteral("您说：\n") + said + QStringLiteral(" (") + said + QStringLiteral(")\n\n机器人：\n") +
                        QString::fromUtf8(ranked ? s.ranked : s.classic) + QStringLiteral("\n\n");
            // The message box is cleared after every send, even an empty one.
            EXPECT_TRUE(message->text().isEmpty());
        }
        QString shown = control<QPlainTextEdit>(window, TestQaDialog::kTranscriptId)->toPlainText();
        shown.replace(measure, QStringLiteral("（把握 …）"));
        EXPECT_EQ(shown, expected) << (ranked ? "ranked" : "classic");

        control<QPushButton>(window, TestQaDialog::kExitId)->click();
        // Flushes pending deferred deletes, so a window that scheduled its own deletion on Exit is
        // gone and the QPointer reads null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(window.isNull());
    }
}

TEST_F(RobotHome, TheWorkspaceAndTheSimulationAreModelessOneOfEachAtATime) {
    ASSERT_TRUE(core.knowledgeBase().insertQuestion(QStringLiteral("礼盒"), QStringLiteral("有礼盒"), 1, 0, QString()));
    NullProgress progress;
    ASSERT_TRUE(builder->rebuildIndex(progress));
    AnswerEngine engine(core.knowledgeBase(), core.indexFolder(), core.textTools());
    // The settings come from a callback, here always the defaults.
    TrainingWorkspace windows(core, engine, [] { return AnswerSettings{}; }, messages);

    TrainingDialog *workspace = windows.openWorkspace();
    ASSERT_NE(workspace, nullptr);
    EXPECT_TRUE(workspace->isVisible());
    EXPECT_EQ(workspace->windowModality(), Qt::NonModal);
    // Nothing is held by it: the answer panel and the main window take clicks.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // A second open returns the same workspace rather than another one.
    EXPECT_EQ(windows.openWorkspace(), workspace);

    // Its "模拟对话" opens the one simulation, which answers while the
    // workspace stays open.
    control<QPushButton>(workspace, TrainingDialog::kSimulationId)->click();
    QPointer<TestQaDialog> simulation = windows.simulation();
    ASSERT_FALSE(simulation.isNull());
    // A second click on 模拟对话 must not make a second simulation: open returns the one already held.
    control<QPushButton>(workspace, TrainingDialog::kSimulationId)->click();
    EXPECT_EQ(windows.openSimulation(), simulation.data());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    control<QLineEdit>(simulation, TestQaDialog::kMessageId)->setText(QStringLiteral("礼盒"));
    control<QPushButton>(simulation, TestQaDialog::kSendId)->click();
    EXPECT_TRUE(simulation->transcript().contains(QStringLiteral("有礼盒"))) << simulation->transcript().toStdString();

    // An editor the workspace opens holds the workspace only.
    Qt::WindowModality editorModality = Qt::NonModal;
    QWidget *editorParent = nullptr;
    // A zero-delay timer fires inside the editor's own modal loop started by onAddRecord. It
    // records the editor's modality and parent, then rejects it so that onAddRecord can return.
    QTimer::singleShot(0, [&] {
        QWidget *editor = QApplication::activeModalWidget();
        ASSERT_NE(editor, nullptr);
        editorModality = editor->windowModality();
        editorParent = editor->parentWidget();
        static_cast<QDialog *>(editor)->reject();
    });
    workspace->onAddRecord();
    EXPECT_EQ(editorModality, Qt::WindowModal);
    EXPECT_EQ(editorParent, workspace);

    // Closed, it goes; the simulation stays, and a new workspace can open.
    control<QPushButton>(workspace, TrainingDialog::kExitId)->click();
    EXPECT_EQ(windows.workspace(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Deferred deletes are flushed and pending events run before checking that the simulation
    // outlived the closed workspace.
    QCoreApplication::processEvents();
    EXPECT_FALSE(simulation.isNull());
    TrainingDialog *again = windows.openWorkspace();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->isVisible());
}
