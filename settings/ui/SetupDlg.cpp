#include "settings/ui/SetupDlg.h"

#include "base/Interfaces.h"
#include "settings/AccountEntry.h"
#include "settings/SabeliApp.h"
#include "widgets/DialogUnits.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace sabeli::ui {

CSetupDlg::CSetupDlg(CSabeliApp &app, MessageSink &messages, QWidget *parent)
    : QDialog(parent), m_app(app), m_messages(messages) {
    setProperty("dialogId", kDialogId);
    const QString instructions = QStringLiteral("请输入店铺的淘宝主账号（不要输入客服工作台的子账号）");
    setWindowTitle(instructions);
    setFont(dialogFont());
    const DialogUnits du(font());
    setFixedSize(du.size(221, 28));

    auto *label = new QLabel(QStringLiteral("淘宝账号"), this);
    label->setGeometry(du.rect(10, 9, 33, 8));
    // The label's box is sized for the template font; let the text show whole.
    label->adjustSize();
    label->move(du.x(10), du.y(7) + (du.y(14) - label->height()) / 2);

    m_edit = new QLineEdit(this);
    setControlId(m_edit, kEditId);
    m_edit->setGeometry(du.rect(49, 7, 106, 14));
    m_edit->setText(app.shop);
    // The caption may be cut or not shown at all by the window system: the
    // box says what it wants too.
    m_edit->setPlaceholderText(QStringLiteral("店铺主账号，不是子账号"));
    m_edit->setToolTip(instructions);

    m_ok = new QPushButton(QStringLiteral("确定"), this);
    setControlId(m_ok, kOkId);
    m_ok->setGeometry(du.rect(164, 7, 50, 14));
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &CSetupDlg::onOk);
}

void CSetupDlg::onOk() {
    if (!acceptShopAccount(m_app, m_edit->text())) {
        m_messages.message(kInvalidAccountMessage);
        return;
    }
    accept();
}

} // namespace sabeli::ui
