/*
 * Builds each window the desktop program can show on its own, filled from the home's knowledge
 * base or with sample text so that it can be looked at or captured. Each factory receives a
 * ShowContext holding the started AnswerCore, an IndexBuilder and a message sink, and returns the
 * window as a QWidget. Where a window's base class takes an indexer, transfer or engine by
 * reference, a subclass here owns that object alongside the window. shownWindows pairs each name
 * and description with its factory; shownWindowNames puts the main window's name before them.
 */
#include "ShownWindows.h"

#include "answer/AnswerCore.h"
#include "app/ui/AboutDialog.h"
#include "answer/AnswerEngine.h"
#include "app/AppLogging.h"
#include "kb/Keywords.h"
#include "kb/KnowledgeBase.h"
#include "panel/ui/AnswerDialog.h"
#include "panel/ui/PanelShopTools.h"
#include "panel/ui/ShopToolControls.h"
#include "platform/ChatsimDesktop.h"
#include "settings/SabeliApp.h"
#include "training/QuestionStore.h"
#include "training/ui/AddQuestionDialog.h"
#include "training/ui/AddTopicDialog.h"
#include "training/ui/EmoteSelectDialog.h"
#include "training/ui/ImportExportDialog.h"
#include "training/ui/SendDialog.h"
#include "training/ui/TestQaDialog.h"
#include "training/ui/TrainingDialog.h"
#include "widgets/DialogUnits.h"
#include "widgets/ProgressWindow.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <QMouseEvent>
#include <QProgressBar>

namespace {

using namespace sabeli;
using namespace sabeli::ui;

// The editor keeps its indexer for as long as it lives.
class ShownEditor : public AddQuestionDialog {
public:
    // The base is constructed before the member, so it is given *indexer while the parameter still
    // holds the object; moving the unique_ptr afterwards leaves the pointee where it is, so the
    // reference stays valid.
    ShownEditor(ShowContext &ctx, std::unique_ptr<RecordIndexer> indexer)
        : AddQuestionDialog(ctx.core.knowledgeBase(), *indexer, ctx.messages), m_indexer(std::move(indexer)) {}

private:
    std::unique_ptr<RecordIndexer> m_indexer;
};

// The first record with a rich answer, else a new record.
std::unique_ptr<QWidget> makeEditor(ShowContext &ctx) {
    auto dlg = std::make_unique<ShownEditor>(ctx, std::make_unique<IndexBuilderIndexer>(ctx.index));
    const RowSet rows = ctx.core.knowledgeBase().selectQuestionsForIndex();
    try {
        for (const Row &row : rows) {
            const std::optional<QString> rtf = row.optionalText(u"rtf");
            // Records with no rtf column, an empty rtf or the self-learned topic as parent are
            // skipped; the first remaining record fills the fields and ends the loop, and if none
            // remains the fields stay those of a new record.
            if (!rtf || rtf->isEmpty() || row.integer(u"parent") == kSelfLearnedTopic)
                continue;
            // splitQuestion separates the stored question text from its keywords, which the field
            // holds joined by single spaces.
            const QuestionParts parts = splitQuestion(row.text(u"question"));
            AddQuestionDialog::Fields &f = dlg->fields();
            f.recordId = QString::number(row.integer(u"id"));
            f.parentId = QString::number(row.integer(u"parent"));
            f.question = parts.question;
            f.keywords = parts.keywords.join(QLatin1Char(' '));
            f.answer = row.text(u"answer");
            f.storedRtf = *rtf;
            break;
        }
    } catch (const DbError &e) {
        // Shown as a new record.
        qCWarning(lcApp) << "the record to edit cannot be read:" << e.description();
    }
    // initialise runs only after the fields are set, whether or not a record was found.
    dlg->initialise();
    return dlg;
}

std::unique_ptr<QWidget> makeEmoticons(ShowContext &) {
    auto dlg = std::make_unique<EmoteSelectDialog>();
    // The mouse over the second emoticon, so that the status line shows it.
    QMouseEvent move(QEvent::MouseMove, QPointF(45, 20), QPointF(45, 20), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers the move at once, before the dialog is shown; (45, 20) is in the dialog's
    // own coordinates.
    QCoreApplication::sendEvent(dlg.get(), &move);
    return dlg;
}

// The first topic that has keywords, else a new topic.
std::unique_ptr<QWidget> makeTopic(ShowContext &ctx) {
    auto dlg = std::make_unique<AddTopicDialog>(ctx.core.knowledgeBase(), ctx.messages);
    const RowSet rows = ctx.core.knowledgeBase().selectTopicsOrdered();
    try {
        for (const Row &row : rows) {
            // A missing keyword column counts as empty, as does one holding only spaces.
            const QString keywords = row.optionalText(u"keyword").value_or(QString());
            if (keywords.trimmed().isEmpty())
                continue;
            // The fields are assigned in the order name, keywords, id and parent.
            dlg->fields() = {row.text(u"name"), keywords, row.integer(u"id"), row.integer(u"parent")};
            break;
        }
    } catch (const DbError &e) {
        qCWarning(lcApp) << "the topic to edit cannot be read:" << e.description();
    }
    dlg->initialise();
    return dlg;
}

// A rebuild of the home's records, caught two thirds of the way through.
std::unique_ptr<QWidget> makeProgress(ShowContext &ctx) {
    auto dlg = std::make_unique<ProgressWindow>(ProgressWindow::Work::IndexRebuild);
    // qMax keeps the range at least 1: 30 records advance to 20, while an empty knowledge base
    // gets a range of 1 and advances to 1 * 2 / 3 = 0.
    const int records = qMax(1, ctx.core.knowledgeBase().selectQuestionsForIndex().count());
    dlg->begin(ProgressPhase::IndexRecords, records);
    dlg->advance({records * 2 / 3});
    return dlg;
}

// The workspace with the automatic knowledge base selected.
std::unique_ptr<QWidget> makeTraining(ShowContext &ctx) {
    auto indexer = std::make_unique<IndexBuilderIndexer>(ctx.index);
    KnowledgeBase &kb = ctx.core.knowledgeBase();
    // Owns the indexer that TrainingDialog borrows, as ShownEditor does.
    struct Training : TrainingDialog {
        Training(KnowledgeBase &kb, std::unique_ptr<IndexBuilderIndexer> indexer, MessageSink &messages)
            : TrainingDialog(kb, *indexer, messages), m_indexer(std::move(indexer)) {}
        std::unique_ptr<IndexBuilderIndexer> m_indexer;
    };
    auto dlg = std::make_unique<Training>(kb, std::move(indexer), ctx.messages);
    dlg->initialise();
    dlg->tree()->setCurrentItem(dlg->automaticRoot());
    return dlg;
}

std::unique_ptr<QWidget> makeUnanswered(ShowContext &ctx) {
    std::unique_ptr<QWidget> window = makeTraining(ctx);
    // The static_cast holds because makeTraining always returns a Training, which derives from
    // TrainingDialog.
    auto *dlg = static_cast<TrainingDialog *>(window.get());
    dlg->tree()->setCurrentItem(dlg->unansweredNode());
    return window;
}

std::unique_ptr<QWidget> makeImportExport(ShowContext &ctx) {
    struct ImportExport : ImportExportDialog {
        ImportExport(KnowledgeBase &kb, std::unique_ptr<ExchangeTransfer> transfer, MessageSink &messages)
            : ImportExportDialog(kb, *transfer, messages), m_transfer(std::move(transfer)) {}
        std::unique_ptr<ExchangeTransfer> m_transfer;
    };
    KnowledgeBase &kb = ctx.core.knowledgeBase();
    auto dlg = std::make_unique<ImportExport>(kb, std::make_unique<ExchangeTransfer>(kb), ctx.messages);
    dlg->initialise();
    // Sample file names only fill the path fields; index 1 selects the second entry of the scope
    // box.
    control<QLineEdit>(dlg.get(), ImportExportDialog::kImportPathId)->setText(QStringLiteral("旺旺聊天记录.txt"));
    control<QLineEdit>(dlg.get(), ImportExportDialog::kExportPathId)->setText(QStringLiteral("export.txt"));
    control<QComboBox>(dlg.get(), ImportExportDialog::kScopeId)->setCurrentIndex(1);
    return dlg;
}

// The simulation after one exchange, over the home's words and index, with
// the default engine.
std::unique_ptr<QWidget> makeSimulation(ShowContext &ctx) {
    NullEvents events;
    // Words are loaded into the core, with their events discarded, before the engine is built over
    // the core's text tools.
    ctx.core.loadWords(ctx.messages, events);
    struct Simulation : TestQaDialog {
        explicit Simulation(std::unique_ptr<AnswerEngine> engine)
            : TestQaDialog(*engine, AnswerSettings{}), m_engine(std::move(engine)) {}
        std::unique_ptr<AnswerEngine> m_engine;
    };
    auto dlg = std::make_unique<Simulation>(
        std::make_unique<AnswerEngine>(ctx.core.knowledgeBase(), ctx.core.indexFolder(), ctx.core.textTools()));
    // The unique_ptr owns the window; with delete-on-close, Qt would also delete it when it is
    // closed.
    dlg->setAttribute(Qt::WA_DeleteOnClose, false);
    control<QLineEdit>(dlg.get(), TestQaDialog::kMessageId)->setText(QStringLiteral("龙井多少钱"));
    // Sends the typed message, so that the window shows one question and its answer.
    dlg->onSend();
    return dlg;
}

// The learn dialog for a buyer's question, with an answer typed.
std::unique_ptr<QWidget> makeLearn(ShowContext &ctx) {
    struct Learn : SendDialog {
        Learn(KnowledgeBase &kb, std::unique_ptr<IndexBuilderIndexer> indexer, MessageSink &messages)
            : SendDialog(kb, *indexer, messages), m_indexer(std::move(indexer)) {}
        std::unique_ptr<IndexBuilderIndexer> m_indexer;
    };
    auto dlg = std::make_unique<Learn>(ctx.core.knowledgeBase(), std::make_unique<IndexBuilderIndexer>(ctx.index),
                                       ctx.messages);
    // The partner and question are set before initialise, and the answer is typed after it.
    dlg->setPartner(QStringLiteral("买家甲"));
    dlg->setQuestion(QStringLiteral("可以开发票吗"));
    dlg->initialise();
    control<QPlainTextEdit>(dlg.get(), SendDialog::kAnswerId)->setPlainText(QStringLiteral("可以的，下单时备注抬头即可。"));
    return dlg;
}

// What the shown panel runs on: the home's knowledge base and its engine;
// its timer is stopped, so it neither follows nor writes to a chat client.
struct PanelGround {
    explicit PanelGround(ShowContext &ctx)
        : engine(ctx.core.knowledgeBase(), ctx.core.indexFolder(), ctx.core.textTools()) {}
    // The members are built in declaration order, so app, desktop and topics exist before engine,
    // whose constructor is given in the initializer list.
    SabeliApp app;
    ChatsimDesktop desktop;  // the timer is stopped: never asked
    TopicContext topics;
    AnswerEngine engine;
    NullEvents events;
    // The shop tools ask nothing and store nothing here.
    AgentClient agent{AgentSite{}, nullptr, nullptr};
};

// PanelGround comes first among the bases, so its members are constructed before AnswerDialog's
// constructor takes references to them; with the bases in the other order it would get objects not
// yet built.
struct ShownPanel : PanelGround, AnswerDialog {
    explicit ShownPanel(ShowContext &ctx)
        : PanelGround(ctx),
          AnswerDialog({desktop, app, engine, topics, ctx.core.knowledgeBase(), ctx.messages, &events}, nullptr) {}
};

// The panel under a wide conversation window, so that all the shop tools
// are in view, listing the candidates for a buyer's question about postage.
std::unique_ptr<QWidget> makePanel(ShowContext &ctx) {
    NullEvents events;
    ctx.core.loadWords(ctx.messages, events);
    auto dlg = std::make_unique<ShownPanel>(ctx);
    dlg->timer().stop();
    // The 860 width leaves room for all the shop tools.
    dlg->resize(860, kPanelHeight);
    dlg->panel().fillFromQuestion(QStringLiteral("买家"), QStringLiteral("请问包邮吗？"));
    auto *shop = new PanelShopTools(*dlg, dlg->agent, ctx.messages, IniFile(QString()));
    // A sample rating and customer note fill the shop tool controls.
    shop->controls().showRating(QStringLiteral("99.2%"));
    shop->controls().showNote(QStringLiteral("老客户，发顺丰"));
    return dlg;
}

} // namespace

const std::vector<ShownWindow> &shownWindows() {
    // The table is built once, on first call; its order is the order shownWindowNames lists after
    // the main window.
    static const std::vector<ShownWindow> table = {
        {QStringLiteral("about"), QStringLiteral("the about box"), [](ShowContext &) -> std::unique_ptr<QWidget> {
             return std::make_unique<AboutDialog>();
         }},
        {QStringLiteral("editor"), QStringLiteral("the question editor with a record's rich answer"), makeEditor},
        {QStringLiteral("emoticons"), QStringLiteral("the emoticon picker"), makeEmoticons},
        {QStringLiteral("topic"), QStringLiteral("the topic editor"), makeTopic},
        {QStringLiteral("progress"), QStringLiteral("the index rebuild's progress window"), makeProgress},
        {QStringLiteral("training"), QStringLiteral("the training workspace, automatic knowledge base selected"),
         makeTraining},
        {QStringLiteral("unanswered"), QStringLiteral("the training workspace listing the questions not answered"),
         makeUnanswered},
        {QStringLiteral("import"), QStringLiteral("the import/export dialog"), makeImportExport},
        {QStringLiteral("simulation"), QStringLiteral("the simulated conversation after one exchange"), makeSimulation},
        {QStringLiteral("learn"), QStringLiteral("the learn dialog for a buyer's question"), makeLearn},
        {QStringLiteral("panel"), QStringLiteral("the answer panel with the candidates for a buyer's question"),
         makePanel},
    };
    return table;
}

QStringList shownWindowNames() {
    // The main window's name comes first, followed by each table entry's name in table order.
    QStringList names{kMainWindowName};
    for (const ShownWindow &w : shownWindows())
        names << w.name;
    return names;
}
