/*
 * Keeps at most one training workspace window and one simulated conversation for the main window,
 * raising an open one instead of making another. The workspace dialog lives in a Workspace
 * together with the IndexBuilder and indexer it saves through, and gets service callbacks wired to
 * the answer engine, the index folder and the knowledge base. When it finishes, the Workspace is
 * released and deleted on a later event-loop turn. The simulation is held through a QPointer, so
 * it reads null once that window is deleted. runLearnDialog builds its own short-lived index
 * writer for one modal send dialog.
 */
#include "training/ui/TrainingWorkspace.h"

#include "answer/AnswerCore.h"
#include "answer/IndexBuilder.h"
#include "training/QuestionStore.h"
#include "training/ui/ImportExportDialog.h"
#include "training/ui/SendDialog.h"
#include "training/ui/TestQaDialog.h"
#include "training/ui/TrainingDialog.h"
#include "widgets/ProgressWindow.h"

#include <QTimer>
#include <QWidget>

namespace sabeli::ui {

// The workspace window with the index writer it saves through; both go
// when the window closes.
struct TrainingWorkspace::Workspace {
    // The indexer takes the builder by reference, so the builder must be declared, and thus
    // constructed, before it.
    Workspace(AnswerCore &core, MessageSink &messages)
        : builder(core.knowledgeBase(), core.indexFolder(), messages, core.lexicon()), indexer(builder) {}
    IndexBuilder builder;
    IndexBuilderIndexer indexer;
    // Declared last, so the dialog is destroyed before the indexer and builder it uses.
    std::unique_ptr<TrainingDialog> dialog;
};

// A minimised window is restored with showNormal; raise and activateWindow then put it above the
// others and give it focus.
void bringWindowToFront(QWidget *window) {
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}

TrainingWorkspace::TrainingWorkspace(AnswerCore &core, AnswerEngine &engine, std::function<AnswerSettings()> settings,
                                 MessageSink &messages)
    : m_core(core), m_engine(engine), m_settings(std::move(settings)), m_messages(messages) {}

// The QPointer is null if the simulation window is already gone, and deleting null does nothing.
TrainingWorkspace::~TrainingWorkspace() {
    delete m_simulation.data();
}

TrainingDialog *TrainingWorkspace::workspace() const {
    return m_workspace ? m_workspace->dialog.get() : nullptr;
}

TestQaDialog *TrainingWorkspace::simulation() const {
    return m_simulation.data();
}

TrainingDialog *TrainingWorkspace::openWorkspace() {
    if (TrainingDialog *open = workspace()) {
        bringWindowToFront(open);
        return open;
    }
    m_workspace = std::make_unique<Workspace>(m_core, m_messages);
    TrainingDialog::Services services;
    services.openSimulation = [this] { openSimulation(); };
    IndexBuilder &builder = m_workspace->builder;
    // The reference stays valid for as long as this callback can run, because the callback's
    // dialog lives in the same Workspace and is destroyed before the builder.
    services.rebuildIndex = [&builder] {
        // Shown without a parent; the rebuild closes it, and it frees itself.
        auto *window = new ProgressWindow(ProgressWindow::Work::IndexRebuild);
        window->setAttribute(Qt::WA_DeleteOnClose);
        return builder.rebuildIndex(*window);
    };
    // Ranks with an empty topic context and an empty first text at kManualBase, then maps each
    // ranked record position to its record id, keeping the rank order.
    services.rankedAnswers = [this](const QString &question) {
        TopicContext topics;
        const RankedChoice choice = m_engine.ranked().choose(topics, QString(), question, kManualBase);
        QList<int> ids;
        for (const RankedAnswer &a : choice.ranking.answers)
            ids << m_engine.ranked().index().record(a.record).id;
        return ids;
    };
    // Reads the pairs from the index folder on every call.
    services.confusablePairs = [this] { return readConfusablePairs(m_core.indexFolder()); };
    // The transfer and the dialog stay on this stack until exec returns; window modality blocks
    // only the owner.
    services.openImportExport = [this](QWidget *owner) {
        ExchangeTransfer transfer(m_core.knowledgeBase());
        ImportExportDialog dlg(m_core.knowledgeBase(), transfer, m_messages, owner);
        dlg.setWindowModality(Qt::WindowModal);
        dlg.exec();
    };
    // Without a parent: a window of its own beside the main window, which
    // the answer panel hides while it is docked.
    m_workspace->dialog = std::make_unique<TrainingDialog>(m_core.knowledgeBase(), m_workspace->indexer, m_messages,
                                                         std::move(services));
    TrainingDialog *dlg = m_workspace->dialog.get();
    // Made modeless and initialised before the finished connection and before it is shown.
    dlg->setModal(false);
    dlg->initialise();
    // Closed by its own "退出", Esc or the close box: gone with its index
    // writer once the signal has returned.
    connect(dlg, &QDialog::finished, this, [this] {
        // Releasing first empties m_workspace at once, so workspace() reports none and the next
        // openWorkspace builds a fresh one while this one waits to be deleted.
        Workspace *closing = m_workspace.release();
        QTimer::singleShot(0, this, [closing] { delete closing; });
    });
    bringWindowToFront(dlg);
    return dlg;
}

// Settings are read only when the window is created; an open simulation keeps the ones it started
// with, and without a settings function it starts with default AnswerSettings.
TestQaDialog *TrainingWorkspace::openSimulation() {
    if (!m_simulation)
        m_simulation = sabeli::ui::openSimulation(m_engine, m_settings ? m_settings() : AnswerSettings{});
    bringWindowToFront(m_simulation);
    return m_simulation;
}

// The builder and indexer live only for the length of exec.
void runLearnDialog(AnswerCore &core, MessageSink &messages, QWidget *parent, const QString &buyer,
                    const QString &question) {
    IndexBuilder builder(core.knowledgeBase(), core.indexFolder(), messages, core.lexicon());
    IndexBuilderIndexer indexer(builder);
    SendDialog dlg(core.knowledgeBase(), indexer, messages, parent);
    dlg.setPartner(buyer);
    dlg.setQuestion(question);
    dlg.exec();
}

} // namespace sabeli::ui
