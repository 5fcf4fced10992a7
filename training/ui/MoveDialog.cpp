/*
 * A topic chooser for moving records. exec fills the combo from topicChoices, with each entry
 * carrying its topic id and knowledge base as a two-element list and nothing selected. OK converts
 * the selected pair to strings and accepts; without a selection it only warns and puts the focus
 * back on the list.
 */
#include "training/ui/MoveDialog.h"

#include "base/Interfaces.h"
#include "training/TopicChoices.h"
#include "widgets/DialogBuilder.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace sabeli::ui {

MoveDialog::MoveDialog(KnowledgeBase &kb, MessageSink &messages, QWidget *parent)
    : QDialog(parent), m_kb(kb), m_messages(messages) {
    setProperty("dialogId", kDialogId);
    setWindowTitle(QStringLiteral("转移"));
    setFont(dialogFont());
    DialogBuilder b(this);
    setFixedSize(b.units().size(316, 31));

    b.caption(QStringLiteral("转移到"), 7, 12, CaptionPlace::Raised);
    m_topics = b.control<QComboBox>(kTopicListId, {39, 10, 161, 14});
    b.button(kOkId, QStringLiteral("确定"), {208, 10, 50, 14}, this, &MoveDialog::onOk, ButtonKey::Default);
    b.button(kCancelId, QStringLiteral("取消"), {259, 10, 50, 14}, this, &QDialog::reject);
}

void MoveDialog::initialise() {
    m_topics->clear();
    for (const TopicChoice &c : topicChoices(m_kb))
        m_topics->addItem(c.text, QList<QVariant>{c.id, c.ku});
    // Index -1 forces an explicit pick, which onOk checks for.
    m_topics->setCurrentIndex(-1);
}

int MoveDialog::exec() {
    initialise();
    return QDialog::exec();
}

void MoveDialog::onOk() {
    if (m_topics->currentIndex() < 0) {
        m_messages.message(QStringLiteral("请选择分类"));
        m_topics->setFocus();
        return;
    }
    const QVariantList value = m_topics->currentData().toList();
    // value() on a missing position gives an invalid QVariant, which converts to 0 and so to "0".
    m_topicId = QString::number(value.value(0).toInt());
    // Taken from the topic itself, not from its text: a manual topic whose
    // name holds "自动知识库" stays in the manual knowledge base.
    m_ku = QString::number(value.value(1).toInt());
    accept();
}

} // namespace sabeli::ui
