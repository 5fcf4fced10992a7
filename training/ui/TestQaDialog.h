#pragma once
// Dialog 151: the simulated conversation. The seller writes as a buyer would
// and sees the message's word list and the answer the knowledge base gives;
// nothing is sent and nothing is stored. It answers with the engine the
// settings put in force, as the robot would. A modeless window that frees
// itself when it closes; several may be open, each with its own transcript
// and topic.
#include "answer/AnswerEngine.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;

namespace sabeli::ui {

class TestQaDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 151;
    static constexpr int kTranscriptId = 1013;
    static constexpr int kMessageId = 1002;
    static constexpr int kAutoSendId = 1094;
    static constexpr int kSendId = 1;
    static constexpr int kExitId = 2;

    // `engine` must outlive the window.
    TestQaDialog(AnswerEngine &engine, const AnswerSettings &settings, QWidget *parent = nullptr);

    // "发送": one exchange with the message field's text.
    void onSend();

    QString transcript() const;
    const EngineSimulation &exchange() const { return m_exchange; }

protected:
    void accept() override { onSend(); }

private:
    EngineSimulation m_exchange;
    QPlainTextEdit *m_transcript;
    QLineEdit *m_message;
    QCheckBox *m_autoSend;
};

// Opens a new simulation window, shown and without a parent.
TestQaDialog *openSimulation(AnswerEngine &engine, const AnswerSettings &settings);

} // namespace sabeli::ui
