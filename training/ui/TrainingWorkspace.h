#pragma once
// The training windows on the robot's own knowledge base, index and searches,
// as the main window opens them.
#include <QString>

class QWidget;

namespace sabeli {
class AnswerCore;
class MessageSink;
class QaSearcher;
}

namespace sabeli::ui {

// The workspace, modal; its simulation windows search with `searcher`, which
// must live as long as the program.
void runTrainingWorkspace(AnswerCore &core, const QaSearcher &searcher, MessageSink &messages, QWidget *parent);

// The learn dialog, modal, prefilled with a buyer and a question (both may be
// empty).
void runLearnDialog(AnswerCore &core, MessageSink &messages, QWidget *parent, const QString &buyer,
                    const QString &question);

} // namespace sabeli::ui
