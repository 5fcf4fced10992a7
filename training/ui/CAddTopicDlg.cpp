/*
 * Adds a topic to one of two knowledge bases, or renames an existing topic and changes its
 * keywords, building its controls directly with `DialogUnits` and `setControlId`. The caller fills
 * `m_fields`; `exec()` copies them into the controls through `initialise()`. `onOk()` checks the
 * name and then calls `updateTopic` or `insertTopic`, depending on whether `topicId` is non-zero.
 * The dialog stays open on failure and shows a message instead.
 */
#include "training/ui/CAddTopicDlg.h"

#include "base/Interfaces.h"
#include "kb/KnowledgeBase.h"
#include "widgets/DialogUnits.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace sabeli::ui {
namespace {

// Places a label at dialog-unit coordinates, raised by 2 pixels so that it lines up with the
// control beside it, and sizes it to fit its text.
QLabel *label(QWidget *parent, const QString &text, const DialogUnits &du, int x, int y) {
    auto *l = new QLabel(text, parent);
    l->move(du.x(x), du.y(y) - 2);
    l->adjustSize();
    return l;
}

} // namespace

CAddTopicDlg::CAddTopicDlg(KnowledgeBase &kb, MessageSink &messages, QWidget *parent)
    : QDialog(parent), m_kb(kb), m_messages(messages) {
    setProperty("dialogId", kDialogId);
    setWindowTitle(QStringLiteral("添加主题"));
    setFont(dialogFont());
    const DialogUnits du(font());
    setFixedSize(du.size(295, 103));

    label(this, QStringLiteral("知识库："), du, 7, 11);
    m_base = new QComboBox(this);
    setControlId(m_base, kBaseListId);
    // The box is editable, so its text can differ from every entry; `onOk()` then passes -1.
    m_base->setEditable(true);
    m_base->setGeometry(du.rect(41, 7, 71, 14));
    label(this, QStringLiteral("主题："), du, 7, 28);
    m_name = new QLineEdit(this);
    setControlId(m_name, kNameId);
    m_name->setGeometry(du.rect(41, 26, 248, 14));
    label(this, QStringLiteral("关键字："), du, 7, 50);
    m_keywords = new QLineEdit(this);
    setControlId(m_keywords, kKeywordsId);
    m_keywords->setGeometry(du.rect(41, 47, 248, 14));
    label(this, QStringLiteral("多个关键字，请用空格分隔"), du, 40, 65);

    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    setControlId(ok, kOkId);
    ok->setGeometry(du.rect(97, 82, 50, 14));
    // As the default button, "确定" is triggered by pressing Enter.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CAddTopicDlg::onOk);
    auto *exit = new QPushButton(QStringLiteral("退出"), this);
    setControlId(exit, kExitId);
    exit->setGeometry(du.rect(157, 82, 50, 14));
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
}

void CAddTopicDlg::initialise() {
    m_base->clear();
    // Both inserts go to the front, so the final order is "自动知识库" at 0 and "手动知识库" at 1.
    m_base->insertItem(0, QStringLiteral("手动知识库"));
    m_base->insertItem(0, QStringLiteral("自动知识库"));
    m_base->setCurrentIndex(m_fields.knowledgeBase == 0 ? 0 : 1);
    // The knowledge base of an existing topic is not changed here.
    m_base->setEnabled(m_fields.topicId == 0);
    m_name->setText(m_fields.name);
    m_keywords->setText(m_fields.keywords);
}

int CAddTopicDlg::exec() {
    initialise();
    return QDialog::exec();
}

// An empty name is refused and the dialog stays open. The same happens when the knowledge base
// reports that the save failed.
void CAddTopicDlg::onOk() {
    m_fields.name = m_name->text();
    m_fields.keywords = m_keywords->text();
    if (m_fields.name.isEmpty()) {
        m_messages.message(QStringLiteral("主题不能为空"));
        return;
    }
    // -1 when the seller typed into the box instead of choosing an entry.
    const int k = m_base->findText(m_base->currentText(), Qt::MatchExactly);
    // A non-zero `topicId` means an existing topic is updated; zero means a new one is inserted.
    const bool saved = m_fields.topicId != 0 ? m_kb.updateTopic(m_fields.topicId, m_fields.name, m_fields.keywords, k)
                                             : m_kb.insertTopic(m_fields.name, m_fields.keywords, k);
    if (!saved) {
        m_messages.message(QStringLiteral("保存失败，主题可能已存在"));
        return;
    }
    accept();
}

} // namespace sabeli::ui
