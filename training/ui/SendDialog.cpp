/*
 * A dialog that teaches an answer. The caller sets the partner and the question, and exec copies
 * them into the controls and the title, then fills the type list sorted by locale. "学习" stores the
 * question with the trimmed answer and the chosen type through storeLearnedQuestion, which also
 * adds the record to the index, and then closes the dialog.
 */
#include "training/ui/SendDialog.h"

#include "base/Interfaces.h"
#include "training/LearnedQuestion.h"
#include "widgets/DialogBuilder.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>

namespace sabeli::ui {

SendDialog::SendDialog(KnowledgeBase &kb, RecordIndexer &index, MessageSink &messages, QWidget *parent)
    : QDialog(parent), m_kb(kb), m_index(index), m_messages(messages) {
    setProperty("dialogId", kDialogId);
    setWindowTitle(QStringLiteral("学习/发送"));
    setFont(dialogFont());
    DialogBuilder b(this);
    setFixedSize(b.units().size(286, 165));

    b.caption(QStringLiteral("旺旺："), 7, 9, CaptionPlace::Unsized);
    m_partner = b.control<QComboBox>(kPartnerId, {33, 7, 246, 14});
    m_partner->setEditable(true);
    // Editable only so that it can show the buyer's name. It is disabled so the name cannot
    // change, and onLearn never reads it back.
    m_partner->setEnabled(false);
    b.caption(QStringLiteral("问题："), 7, 26, CaptionPlace::Unsized);
    m_question = b.control<QLineEdit>(kQuestionId, {33, 23, 181, 14});
    m_topic = b.control<QComboBox>(kTopicId, {218, 23, 61, 14});
    m_topic->setEditable(true);
    // With NoInsert, typing adds no entry, so a typed text stays distinct from the list's entries,
    // which onLearn relies on.
    m_topic->setInsertPolicy(QComboBox::NoInsert);
    m_answer = b.control<QPlainTextEdit>(kAnswerId, {7, 38, 272, 103});

    b.button(kLearnId, QStringLiteral("学习"), {32, 144, 50, 14}, this, &SendDialog::onLearn, ButtonKey::Default);
    b.button(kCancelId, QStringLiteral("取消"), {203, 144, 50, 14}, this, &QDialog::reject, ButtonKey::None);
}

void SendDialog::initialise() {
    m_partner->clear();
    m_partner->setEditText(m_partnerName);
    m_question->setText(m_questionText);
    // Example: partner "abc" gives the title "给abc发送消息".
    setWindowTitle(QStringLiteral("给") + m_partnerName + QStringLiteral("发送消息"));
    // A sorted list: the entries in the order of their texts.
    QStringList types = learnedTypeNames();
    std::sort(types.begin(), types.end(), [](const QString &a, const QString &b) {
        return QString::localeAwareCompare(a, b) < 0;
    });
    m_topic->clear();
    m_topic->addItems(types);
    // The first sorted entry is selected; on an empty list the index is -1 and the type falls back
    // to empty.
    m_topic->setCurrentIndex(0);
}

int SendDialog::exec() {
    initialise();
    return QDialog::exec();
}

void SendDialog::onLearn() {
    const QString answer = m_answer->toPlainText().trimmed();
    if (answer.isEmpty()) {
        m_messages.message(QString::fromUtf16(kEmptyLearnedAnswer));
        return;
    }
    // Only an entry of the list names the topic; a typed text does not.
    const int chosen = m_topic->currentIndex();
    // If an entry is chosen and its text then edited, currentText no longer equals
    // itemText(chosen), so the record is stored with an empty type.
    const QString type = chosen >= 0 && m_topic->currentText() == m_topic->itemText(chosen)
                             ? m_topic->itemText(chosen)
                             : QString();
    storeLearnedQuestion(m_kb, m_index, m_question->text(), answer, type);
    // reject() even after storing, so exec's result never tells the caller whether anything was
    // saved.
    reject();
}

} // namespace sabeli::ui
