/*
 * Adds a topic to one of two knowledge bases, or renames an existing topic and changes its
 * keywords. The caller sets `Fields`; `exec()` puts them into the controls through `initialise()`.
 * "确定" validates the name and calls either `updateTopic` or `insertTopic`, depending on whether
 * `topicId` is non-zero. The dialog closes only when the knowledge base reports success.
 */
#include "training/ui/AddTopicDialog.h"

#include "base/Interfaces.h"
#include "kb/KnowledgeBase.h"
#include "widgets/DialogBuilder.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace sabeli::ui {
// Controls are placed at fixed dialog-unit positions; the knowledge-base box is editable, so its
// text can differ from every entry.
AddTopicDialog::AddTopicDialog(KnowledgeBase &kb, MessageSink &messages, QWidget *parent)
    : QDialog(parent), m_kb(kb), m_messages(messages) {
    setProperty("dialogId", kDialogId);
    setWindowTitle(QStringLiteral("添加主题"));
    setFont(dialogFont());
    DialogBuilder b(this);
    setFixedSize(b.units().size(295, 103));

    b.caption(QStringLiteral("知识库："), 7, 11, CaptionPlace::Raised);
    m_base = b.control<QComboBox>(kBaseListId, {41, 7, 71, 14});
    m_base->setEditable(true);
    b.caption(QStringLiteral("主题："), 7, 28, CaptionPlace::Raised);
    m_name = b.control<QLineEdit>(kNameId, {41, 26, 248, 14});
    b.caption(QStringLiteral("关键字："), 7, 50, CaptionPlace::Raised);
    m_keywords = b.control<QLineEdit>(kKeywordsId, {41, 47, 248, 14});
    b.caption(QStringLiteral("多个关键字，请用空格分隔"), 40, 65, CaptionPlace::Raised);

    b.button(kOkId, QStringLiteral("确定"), {97, 82, 50, 14}, this, &AddTopicDialog::onOk, ButtonKey::Default);
    b.button(kExitId, QStringLiteral("退出"), {157, 82, 50, 14}, this, &QDialog::reject);
}

void AddTopicDialog::initialise() {
    // Each insert goes to the front, so "自动知识库" ends up at index 0 and "手动知识库" at index 1,
    // matching the `knowledgeBase` rule.
    m_base->clear();
    m_base->insertItem(0, QStringLiteral("手动知识库"));
    m_base->insertItem(0, QStringLiteral("自动知识库"));
    m_base->setCurrentIndex(m_fields.knowledgeBase == 0 ? 0 : 1);
    // The knowledge base of an existing topic is not changed here.
    m_base->setEnabled(m_fields.topicId == 0);
    m_name->setText(m_fields.name);
    m_keywords->setText(m_fields.keywords);
}

int AddTopicDialog::exec() {
    initialise();
    return QDialog::exec();
}

// The name and keywords are copied into `m_fields` before the check, so the caller sees the typed
// values even when nothing was saved.
void AddTopicDialog::onOk() {
    m_fields.name = m_name->text();
    m_fields.keywords = m_keywords->text();
    if (m_fields.name.isEmpty()) {
        m_messages.message(QStringLiteral("主题不能为空"));
        return;
    }
    // -1 when the seller typed into the box instead of choosing an entry.
    const int k = m_base->findText(m_base->currentText(), Qt::MatchExactly);
    // A non-zero `topicId` updates that topic; zero inserts a new one. The same index `k` is
    // passed to both calls.
    const bool saved = m_fields.topicId != 0 ? m_kb.updateTopic(m_fields.topicId, m_fields.name, m_fields.keywords, k)
                                             : m_kb.insertTopic(m_fields.name, m_fields.keywords, k);
    if (!saved) {
        m_messages.message(QStringLiteral("保存失败，主题可能已存在"));
        return;
    }
    accept();
}

} // namespace sabeli::ui
