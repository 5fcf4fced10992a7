#pragma once
// The training windows on the robot's own knowledge base, index and searches,
// as the main window opens them.
#include "answer/AnswerEngine.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace sabeli {
class AnswerCore;
class MessageSink;
}

namespace sabeli::ui {

class TestQaDialog;
class TrainingDialog;

// The workspace and its simulated conversation while the robot runs: each a
// window of its own, one of each at a time, brought to the front when asked
// for again. They are modeless, so the answer panel, the main window and
// the simulation go on taking clicks while the seller trains; the editors
// the workspace opens hold only the workspace.
class TrainingWorkspace : public QObject {
    Q_OBJECT
public:
    // `engine` answers the simulation and must outlive this object;
    // `settings` gives the answer settings in force when a simulation opens.
    TrainingWorkspace(AnswerCore &core, AnswerEngine &engine, std::function<AnswerSettings()> settings,
                    MessageSink &messages);
    ~TrainingWorkspace() override;

    // Shows the workspace (creating it when none is open) in front.
    TrainingDialog *openWorkspace();
    // Shows the simulated conversation (creating it when none is open) in front.
    TestQaDialog *openSimulation();

    TrainingDialog *workspace() const;
    TestQaDialog *simulation() const;

private:
    struct Workspace;

    AnswerCore &m_core;
    AnswerEngine &m_engine;
    std::function<AnswerSettings()> m_settings;
    MessageSink &m_messages;
    std::unique_ptr<Workspace> m_workspace;
    QPointer<TestQaDialog> m_simulation;
};

// Shows `window` in front of the others, restored if it was minimised.
void bringWindowToFront(QWidget *window);

// The learn dialog, modal, prefilled with a buyer and a question (both may be
// empty).
void runLearnDialog(AnswerCore &core, MessageSink &messages, QWidget *parent, const QString &buyer,
                    const QString &question);

} // namespace sabeli::ui
