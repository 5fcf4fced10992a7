#pragma once
// Dialog 176: the topic that checked records move to. It writes nothing; the
// caller reads the chosen topic id and knowledge base after OK.
#include <QDialog>

class QComboBox;

namespace sabeli {
class KnowledgeBase;
class MessageSink;
}

namespace sabeli::ui {

class MoveDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 176;
    static constexpr int kTopicListId = 1101;
    static constexpr int kOkId = 1;
    static constexpr int kCancelId = 2;

    MoveDialog(KnowledgeBase &kb, MessageSink &messages, QWidget *parent = nullptr);

    // Set on OK: the chosen topic's id and its knowledge base ("0" or "1").
    const QString &topicId() const { return m_topicId; }
    const QString &ku() const { return m_ku; }

    // Fills the topic list, nothing selected; exec() does it first.
    void initialise();
    int exec() override;
    void onOk();

private:
    KnowledgeBase &m_kb;
    MessageSink &m_messages;
    QComboBox *m_topics;
    QString m_topicId;
    QString m_ku;
};

} // namespace sabeli::ui
