#include "settings/ui/SetupDialog.h"

#include "base/Interfaces.h"
#include "settings/AccountEntry.h"
#include "settings/SabeliApp.h"
#include "widgets/DialogBuilder.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace sabeli::ui {

SetupDialog::SetupDialog(SabeliApp &app, MessageSink &messages, QWidget *parent)
    : QDialog(parent), m_app(app), m_messages(messages) {
    setProperty("dialogId", kDialogId);
    const QString instructions = QStringLiteral("请输入店铺的淘宝主账号（不要输入客服工作台的子账号）");
    setWindowTitle(instructions);
    setFont(dialogFont());
    DialogBuilder b(this);
    setFixedSize(b.units().size(221, 28));

    // The template's box for the caption is sized for its own font; the
    // caption shows whole, beside the box it names.
    b.rowCaption(QStringLiteral("淘宝账号"), 10, 7, 14);

    m_edit = b.control<QLineEdit>(kEditId, {49, 7, 106, 14});
    m_edit->setText(app.shop);
    // The caption may be cut or not shown at all by the window system: the
    // box says what it wants too.
    m_edit->setPlaceholderText(QStringLiteral("店铺主账号，不是子账号"));
    m_edit->setToolTip(instructions);

    m_ok = b.button(kOkId, QStringLiteral("确定"), {164, 7, 50, 14}, this, &SetupDialog::onOk, ButtonKey::Default);
}

void SetupDialog::onOk() {
    if (!acceptShopAccount(m_app, m_edit->text())) {
        m_messages.message(kInvalidAccountMessage);
        return;
    }
    accept();
}

} // namespace sabeli::ui
