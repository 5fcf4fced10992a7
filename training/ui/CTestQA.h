#pragma once
// Dialog 151: the simulated conversation. The seller writes as a buyer would
// and sees the message's word list and the answer the knowledge base gives;
// nothing is sent and nothing is stored. A modeless window that frees itself
// when it closes; several may be open, each with its own transcript and topic.
#include "answer/AnswerChoice.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;

namespace sabeli::ui {

class CTestQA : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 151;
    static constexpr int kTranscriptId = 1013;
    static constexpr int kMessageId = 1002;
    static constexpr int kAutoSendId = 1094;
    static constexpr int kSendId = 1;
    static constexpr int kExitId = 2;

    // `searcher` must outlive the window.
    explicit CTestQA(const QaSearcher &searcher, QWidget *parent = nullptr);

    // "发送": one exchange with the message field's text.
    void onSend();

    QString transcript() const;
    const SimulatedExchange &exchange() const { return m_exchange; }

protected:
    void accept() override { onSend(); }

private:
    SimulatedExchange m_exchange;
    QPlainTextEdit *m_transcript;
    QLineEdit *m_message;
    QCheckBox *m_autoSend;
};

// Opens a new simulation window, shown and without a parent.
CTestQA *openSimulation(const QaSearcher &searcher);

} // namespace sabeli::ui
