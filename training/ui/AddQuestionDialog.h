#pragma once
// Dialog 132: adds a question/answer record or changes one; the answer is rich
// text. In batch mode only the answer can be edited and nothing is written:
// the caller puts the answer on many records itself.
#include "training/QuestionStore.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace sabeli {
class KnowledgeBase;
}

namespace sabeli::ui {

class RichTextEdit;
class DialogBuilder;

class AddQuestionDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 132;
    static constexpr int kTopicListId = 1014;
    static constexpr int kQuestionId = 1002;
    static constexpr int kKeywordsId = 1030;
    static constexpr int kFaceListId = 1096;
    static constexpr int kSizeListId = 1097;
    static constexpr int kColourId = 1004;
    static constexpr int kBoldId = 1000;
    static constexpr int kUnderlineId = 1098;
    static constexpr int kItalicId = 1003;
    static constexpr int kEmoticonId = 1005;
    static constexpr int kAnswerEditorId = 1095;
    static constexpr int kSaveAndAddId = 3;
    static constexpr int kSaveAndCloseId = 1;
    static constexpr int kDeleteId = 1009;
    static constexpr int kExitId = 2;
    static constexpr int kPlainAnswerId = 1013;

    // What the caller sets before opening and reads after closing.
    struct Fields {
        QString recordId;   // decimal id of the record; empty for a new one
        QString parentId;   // decimal topic id; decides the preselected topic
        QString question;   // without keywords
        QString keywords;   // separated by blanks
        QString answer;     // plain text
        QString storedRtf;  // the answer's RTF as the knowledge base keeps it
        bool batchMode = false;
    };

    // Asks for an emoticon code; empty when the seller chose none.
    using EmoticonChooser = std::function<QString(QWidget *parent)>;

    AddQuestionDialog(KnowledgeBase &kb, RecordIndexer &index, MessageSink &messages, QWidget *parent = nullptr);

    Fields &fields() { return m_fields; }
    // Fills the lists and puts the fields into the controls; exec() does it first.
    void initialise();
    int exec() override;

    // The buttons' handlers.
    void onSaveAndClose();
    void onSaveAndAdd();
    void onDelete();
    void onEmoticon();

    RichTextEdit *answerEditor() const { return m_editor; }
    // The picker dialog by default; tests put their own answer here.
    void setEmoticonChooser(EmoticonChooser chooser) { m_chooseEmoticon = std::move(chooser); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool save();
    void controlsToFields();
    void fieldsToControls();
    void fillTopics();
    void buildFormattingBar(DialogBuilder &b);

    KnowledgeBase &m_kb;
    QuestionStore m_store;
    MessageSink &m_messages;
    Fields m_fields;
    QList<TopicChoice> m_topicChoices;
    EmoticonChooser m_chooseEmoticon;

    QComboBox *m_topics;
    QLineEdit *m_question;
    QLineEdit *m_keywords;
    QComboBox *m_faces;
    QComboBox *m_sizes;
    RichTextEdit *m_editor;
    QPlainTextEdit *m_plainAnswer;
    QPushButton *m_saveAndAdd;
    QPushButton *m_delete;
};

} // namespace sabeli::ui
