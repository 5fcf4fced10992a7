/*
 * Lets the seller teach an answer to a buyer's question. The question, the partner's name and a
 * list of learned types fill the form in `initialise()`. "学习" stores the trimmed answer together
 * with the chosen type through `storeLearnedQuestion`. The partner box is shown but disabled, and
 * the title names the partner.
 */
#include "training/ui/CSendDlg.h"

#include "base/Interfaces.h"
#include "training/LearnedQuestion.h"
#include "widgets/DialogUnits.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>

namespace sabeli::ui {

CSendDlg::CSendDlg(KnowledgeBase &kb, RecordIndexer &index, MessageSink &messages, QWidget *parent)
    : QDialog(parent), m_kb(kb), m_index(index), m_messages(messages) {
    setProperty("dialogId", kDialogId);
    setWindowTitle(QStringLiteral("学习/发送"));
    setFont(dialogFont());
    const DialogUnits du(font());
    setFixedSize(du.size(286, 165));

    auto *partnerLabel = new QLabel(QStringLiteral("旺旺："), this);
    partnerLabel->move(du.x(7), du.y(9));
    m_partner = new QComboBox(this);
    setControlId(m_partner, kPartnerId);
    // The partner box is editable only so that it can show a name that is not one of its entries,
    // and it stays disabled.
    m_partner->setEditable(true);
    m_partner->setEnabled(false);
    m_partner->setGeometry(du.rect(33, 7, 246, 14));
    auto *questionLabel = new QLabel(QStringLiteral("问题："), this);
    questionLabel->move(du.x(7), du.y(26));
    m_question = new QLineEdit(this);
    setControlId(m_question, kQuestionId);
    m_question->setGeometry(du.rect(33, 23, 181, 14));
    m_topic = new QComboBox(this);
    setControlId(m_topic, kTopicId);
    m_topic->setEditable(true);
    // `NoInsert` keeps typed text out of the list, so `onLearn()` can tell a typed type from a
    // chosen one.
    m_topic->setInsertPolicy(QComboBox::NoInsert);
    m_topic->setGeometry(du.rect(218, 23, 61, 14));
    m_answer = new QPlainTextEdit(this);
    setControlId(m_answer, kAnswerId);
    m_answer->setGeometry(du.rect(7, 38, 272, 103));

    auto *learn = new QPushButton(QStringLiteral("学习"), this);
    setControlId(learn, kLearnId);
    learn->setGeometry(du.rect(32, 144, 50, 14));
    learn->setDefault(true);
    connect(learn, &QPushButton::clicked, this, &CSendDlg::onLearn);
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    setControlId(cancel, kCancelId);
    cancel->setGeometry(du.rect(203, 144, 50, 14));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CSendDlg::initialise() {
    m_partner->clear();
    // The list is emptied and the name is put in as edit text only.
    m_partner->setEditText(m_partnerName);
    m_question->setText(m_questionText);
    setWindowTitle(QStringLiteral("给") + m_partnerName + QStringLiteral("发送消息"));
    // A sorted list: the entries in the order of their texts.
    QStringList types = learnedTypeNames();
    // `localeAwareCompare` orders the names by the user's locale rather than by code units.
    std::sort(types.begin(), types.end(), [](const QString &a, const QString &b) {
        return QString::localeAwareCompare(a, b) < 0;
    });
    m_topic->clear();
    m_topic->addItems(types);
    // The first type is preselected; with an empty list the index stays -1.
    m_topic->setCurrentIndex(0);
}

int CSendDlg::exec() {
    initialise();
    return QDialog::exec();
}

void CSendDlg::onLearn() {
    // A blank answer is refused with a message and the dialog stays open.
    const QString answer = m_answer->toPlainText().trimmed();
    if (answer.isEmpty()) {
        m_messages.message(QString::fromUtf16(kEmptyLearnedAnswer));
        return;
    }
    // Only an entry of the list names the topic; a typed text does not.
    const int chosen = m_topic->currentIndex();
    // The type is used only when the box text still equals the selected entry; otherwise an empty
    // type is passed.
    const QString type = chosen >= 0 && m_topic->currentText() == m_topic->itemText(chosen)
                             ? m_topic->itemText(chosen)
                             : QString();
    storeLearnedQuestion(m_kb, m_index, m_question->text(), answer, type);
    // After storing, the dialog closes with `reject()`, so `exec()` returns Rejected even when the
    // answer was learned.
    reject();
}

} // namespace sabeli::ui
