#include "training/ui/TrainingWorkspace.h"

#include "answer/AnswerCore.h"
#include "answer/IndexBuilder.h"
#include "training/QuestionStore.h"
#include "training/ui/CImpExpDlg.h"
#include "training/ui/CProgressDlg.h"
#include "training/ui/CSendDlg.h"
#include "training/ui/CTestQA.h"
#include "training/ui/CTrainingDlg.h"

namespace sabeli::ui {

void runTrainingWorkspace(AnswerCore &core, AnswerEngine &engine, const AnswerSettings &settings,
                          MessageSink &messages, QWidget *parent) {
    IndexBuilder builder(core.knowledgeBase(), core.indexFolder(), messages, core.lexicon());
    IndexBuilderIndexer indexer(builder);
    CTrainingDlg::Services services;
    services.openSimulation = [&engine, settings] { openSimulation(engine, settings); };
    services.rebuildIndex = [&builder] { return RebuildIndexWithProgress(builder); };
    services.openImportExport = [&core, &messages](QWidget *owner) {
        ExchangeTransfer transfer(core.knowledgeBase());
        CImpExpDlg dlg(core.knowledgeBase(), transfer, messages, owner);
        dlg.exec();
    };
    CTrainingDlg dlg(core.knowledgeBase(), indexer, messages, std::move(services), parent);
    dlg.exec();
}

void runLearnDialog(AnswerCore &core, MessageSink &messages, QWidget *parent, const QString &buyer,
                    const QString &question) {
    IndexBuilder builder(core.knowledgeBase(), core.indexFolder(), messages, core.lexicon());
    IndexBuilderIndexer indexer(builder);
    CSendDlg dlg(core.knowledgeBase(), indexer, messages, parent);
    dlg.setPartner(buyer);
    dlg.setQuestion(question);
    dlg.exec();
}

} // namespace sabeli::ui
