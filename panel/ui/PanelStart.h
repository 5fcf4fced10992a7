#pragma once
// The answer panel of a running robot: created hidden by the main window
// once the knowledge base is open, over the session's engine, topic context
// and connection, on the desktop the robot watches.
#include "panel/AnswerPanel.h"

class QWidget;

namespace sabeli {
class AnswerCore;
class RobotSession;
}

namespace sabeli::ui {

class AnswerDialog;

// The question editor on a record of the panel, modal; a record whose id is
// empty is a new one. The saved record goes into the full-text index.
void runPanelQuestionEditor(AnswerCore &core, MessageSink &messages, QWidget *parent, const EditorRecord &record);

// The panel, hidden, owned by `owner` (the main window); none when the
// session has no knowledge base.
AnswerDialog *createAnswerPanel(RobotSession &session, Desktop &desktop, MessageSink &messages, QWidget *owner);

} // namespace sabeli::ui
