#pragma once
// Dialog 138: teaches the robot an answer to a buyer's question from the main
// window's event list. "学习" stores the record in the seeded topic of the
// chosen type and adds it to the index; the dialog always ends as cancelled.
#include <QDialog>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace sabeli {
class KnowledgeBase;
class MessageSink;
class RecordIndexer;
}

namespace sabeli::ui {

class SendDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 138;
    static constexpr int kAnswerId = 1002;
    static constexpr int kQuestionId = 1004;
    static constexpr int kPartnerId = 1034;
    static constexpr int kTopicId = 1014;
    static constexpr int kLearnId = 1067;
    static constexpr int kCancelId = 2;

    SendDialog(KnowledgeBase &kb, RecordIndexer &index, MessageSink &messages, QWidget *parent = nullptr);

    // Set before opening.
    void setPartner(const QString &buyer) { m_partnerName = buyer; }
    void setQuestion(const QString &question) { m_questionText = question; }

    // Caption, the controls' texts and the topic list; exec() does it first.
    void initialise();
    int exec() override;

    // "学习".
    void onLearn();

private:
    KnowledgeBase &m_kb;
    RecordIndexer &m_index;
    MessageSink &m_messages;
    QString m_partnerName;
    QString m_questionText;
    QComboBox *m_partner;
    QLineEdit *m_question;
    QComboBox *m_topic;
    QPlainTextEdit *m_answer;
};

} // namespace sabeli::ui
