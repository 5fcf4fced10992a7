#pragma once
// Dialog 144: asks for the shop account when none is known at start-up.
#include <QDialog>

class QLineEdit;
class QPushButton;

namespace sabeli {
class SabeliApp;
class MessageSink;
}

namespace sabeli::ui {

class SetupDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 144;
    static constexpr int kEditId = 1002;
    static constexpr int kOkId = 1011;

    SetupDialog(SabeliApp &app, MessageSink &messages, QWidget *parent = nullptr);

    QLineEdit *edit() const { return m_edit; }
    QPushButton *okButton() const { return m_ok; }

    // "确定": refuses a too-short account, else saves it and ends with OK.
    void onOk();

private:
    SabeliApp &m_app;
    MessageSink &m_messages;
    QLineEdit *m_edit;
    QPushButton *m_ok;
};

} // namespace sabeli::ui
