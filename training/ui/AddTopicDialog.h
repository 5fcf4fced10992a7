#pragma once
// Dialog 164: adds a topic to one of the two knowledge bases, or renames a
// topic and changes its keywords.
#include <QDialog>

class QComboBox;
class QLineEdit;

namespace sabeli {
class KnowledgeBase;
class MessageSink;
}

namespace sabeli::ui {

class AddTopicDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 164;
    static constexpr int kBaseListId = 1089;
    static constexpr int kNameId = 1002;
    static constexpr int kKeywordsId = 1030;
    static constexpr int kOkId = 1;
    static constexpr int kExitId = 2;

    // Set before opening; name and keywords hold the saved values after OK.
    struct Fields {
        QString name;
        QString keywords;
        int topicId = 0;        // 0: a new topic
        int knowledgeBase = 0;  // 0 preselects "自动知识库", anything else "手动知识库"
    };

    AddTopicDialog(KnowledgeBase &kb, MessageSink &messages, QWidget *parent = nullptr);

    Fields &fields() { return m_fields; }
    // Puts the fields into the controls; exec() does it first.
    void initialise();
    int exec() override;

    // "确定": refuses an empty name, saves, and ends with OK when the
    // statement succeeded.
    void onOk();

private:
    KnowledgeBase &m_kb;
    MessageSink &m_messages;
    Fields m_fields;
    QComboBox *m_base;
    QLineEdit *m_name;
    QLineEdit *m_keywords;
};

} // namespace sabeli::ui
