/*
 * Asks which topic to move something to. The list is built from `topicChoices`, and each entry
 * stores its topic id and its knowledge base together as its item data. `onOk()` requires a
 * choice, turns both values into decimal strings in `m_topicId` and `m_ku`, and accepts.
 */
#include "training/ui/CMoveDlg.h"

#include "base/Interfaces.h"
#include "training/TopicChoices.h"
#include "widgets/DialogUnits.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace sabeli::ui {

CMoveDlg::CMoveDlg(KnowledgeBase &kb, MessageSink &messages, QWidget *parent)
    : QDialog(parent), m_kb(kb), m_messages(messages) {
    setProperty("dialogId", kDialogId);
    setWindowTitle(QStringLiteral("转移"));
    setFont(dialogFont());
    const DialogUnits du(font());
    // The window is a single row: a label, the topic list and two buttons.
    setFixedSize(du.size(316, 31));

    auto *label = new QLabel(QStringLiteral("转移到"), this);
    label->move(du.x(7), du.y(12) - 2);
    label->adjustSize();
    m_topics = new QComboBox(this);
    setControlId(m_topics, kTopicListId);
    m_topics->setGeometry(du.rect(39, 10, 161, 14));
    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    setControlId(ok, kOkId);
    ok->setGeometry(du.rect(208, 10, 50, 14));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CMoveDlg::onOk);
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    setControlId(cancel, kCancelId);
    cancel->setGeometry(du.rect(259, 10, 50, 14));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CMoveDlg::initialise() {
    m_topics->clear();
    for (const TopicChoice &c : topicChoices(m_kb))
        m_topics->addItem(c.text, QList<QVariant>{c.id, c.ku});
    // No entry starts selected, so the seller has to choose one before OK succeeds.
    m_topics->setCurrentIndex(-1);
}

int CMoveDlg::exec() {
    initialise();
    return QDialog::exec();
}

void CMoveDlg::onOk() {
    if (m_topics->currentIndex() < 0) {
        m_messages.message(QStringLiteral("请选择分类"));
        m_topics->setFocus();
        return;
    }
    const QVariantList value = m_topics->currentData().toList();
    // `value(0)` and `value(1)` read as 0 if the list is shorter, so a missing part becomes "0"
    // instead of failing.
    m_topicId = QString::number(value.value(0).toInt());
    // Taken from the topic itself, not from its text: a manual topic whose
    // name holds "自动知识库" stays in the manual knowledge base.
    m_ku = QString::number(value.value(1).toInt());
    accept();
}

} // namespace sabeli::ui
