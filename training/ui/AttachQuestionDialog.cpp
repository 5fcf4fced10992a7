/*
 * Lists candidate records for a buyer's question and returns the id of the one the seller picks.
 * Each list item keeps its record id in `Qt::UserRole`, and "归入" or a double click accepts the
 * current item.
 */
#include "training/ui/AttachQuestionDialog.h"

#include "widgets/DialogUnits.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace sabeli::ui {

AttachQuestionDialog::AttachQuestionDialog(const QString &question, const QList<TrainingRecord> &candidates,
                                       QWidget *parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("归入已有答案"));
    setFont(dialogFont());
    auto *layout = new QVBoxLayout(this);
    // The question is shown quoted inside the prompt, and long text wraps.
    auto *label = new QLabel(QStringLiteral("把问题“%1”作为下面哪个答案的新问题：").arg(question), this);
    label->setWordWrap(true);
    layout->addWidget(label);
    m_list = new QListWidget(this);
    m_list->setWordWrap(true);
    for (const TrainingRecord &r : candidates) {
        // Each item shows the question on one line and the trimmed answer indented below it; the
        // tooltip shows the full, untrimmed answer.
        auto *item = new QListWidgetItem(QStringLiteral("%1\n    %2").arg(r.question, r.answer.trimmed()), m_list);
        item->setData(Qt::UserRole, r.id);
        item->setToolTip(r.answer);
    }
    // With no candidates nothing is selected, so `chosenRecord()` returns 0.
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);
    layout->addWidget(m_list);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("归入"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    layout->addWidget(buttons);
    resize(DialogUnits(font()).size(260, 160));
}

int AttachQuestionDialog::chosenRecord() const {
    const QListWidgetItem *item = m_list->currentItem();
    // Returns 0 when no item is current, for example when the list is empty.
    return item ? item->data(Qt::UserRole).toInt() : 0;
}

} // namespace sabeli::ui
