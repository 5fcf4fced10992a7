/*
 * Creates the answer panel for a running session and opens the question editor on its records.
 * createAnswerPanel wires the editor callback, the X11 stacking hook when a display opens, the
 * global keys and the shop tools, then hides the panel. The shop tools are a QObject child of the
 * panel and live as long as it does.
 */
#include "panel/ui/PanelStart.h"

#include "answer/IndexBuilder.h"
#include "app/RobotSession.h"
#include "panel/ui/AnswerDialog.h"
#include "platform/GlobalKeys.h"
#include "platform/X11Display.h"
#include "panel/ui/PanelShopTools.h"
#include "training/QuestionStore.h"
#include "training/ui/AddQuestionDialog.h"

namespace sabeli::ui {

void runPanelQuestionEditor(AnswerCore &core, MessageSink &messages, QWidget *parent, const EditorRecord &record) {
    // The builder and its indexer exist only for this modal run, and the dialog gets the indexer
    // to use when it saves.
    IndexBuilder builder(core.knowledgeBase(), core.indexFolder(), messages, core.lexicon());
    IndexBuilderIndexer indexer(builder);
    AddQuestionDialog dlg(core.knowledgeBase(), indexer, messages, parent);
    AddQuestionDialog::Fields &f = dlg.fields();
    f.recordId = record.recordId;
    f.parentId = record.parentId;
    f.question = record.question;
    f.keywords = record.keywords;
    f.answer = record.answer;
    f.storedRtf = record.storedRtf;
    dlg.exec();
}

AnswerDialog *createAnswerPanel(RobotSession &session, Desktop &desktop, MessageSink &messages, QWidget *owner) {
    if (!session.storeReady())
        return nullptr;
    auto *dlg = new AnswerDialog({desktop, session.app(), session.engine(), session.topics(), session.knowledgeBase(),
                                messages, &session.events(), &session.statistics()},
                               owner);
    dlg->panel().setQuestionEditor([&session, &messages, dlg](const EditorRecord &record) {
        runPanelQuestionEditor(session.core(), messages, dlg, record);
    });
    // On an X11 display the panel stays directly behind the chat client's
    // window; elsewhere the window system has no order to keep.
    auto display = std::make_shared<X11Display>();
    if (display->isOpen())
        dlg->setPlaceBehind([&desktop, display, dlg](WindowId window) {
            // A handle of zero is skipped, so nothing is restacked against a window the desktop
            // gives no handle for.
            if (const quint64 handle = desktop.nativeHandle(window))
                display->stackBelow(quint64(dlg->winId()), handle);
        });
    dlg->useGlobalKeys(openGlobalKeys(), &session.events());
    new PanelShopTools(*dlg, session.agent(), messages, session.app().settings());
    dlg->hide();
    return dlg;
}

} // namespace sabeli::ui
