#pragma once
// The training windows on the robot's own knowledge base, index and searches,
// as the main window opens them.
#include "answer/AnswerEngine.h"

#include <QString>

class QWidget;

namespace sabeli {
class AnswerCore;
class MessageSink;
}

namespace sabeli::ui {

// The workspace, modal; its simulation windows answer with `engine`, which
// must live as long as the program, and the settings in force when opened.
void runTrainingWorkspace(AnswerCore &core, AnswerEngine &engine, const AnswerSettings &settings,
                          MessageSink &messages, QWidget *parent);

// The learn dialog, modal, prefilled with a buyer and a question (both may be
// empty).
void runLearnDialog(AnswerCore &core, MessageSink &messages, QWidget *parent, const QString &buyer,
                    const QString &question);

} // namespace sabeli::ui
