/*
 * A modeless simulated-conversation window built with DialogBuilder. The constructor places the
 * transcript, the message field, the auto-send box and the Send and Exit buttons. onSend hands the
 * text and the auto-send flag to the EngineSimulation, clears the field and redraws the full
 * transcript scrolled to the end. openSimulation creates a parentless window that deletes itself
 * on close, so the returned pointer is valid only until then.
 */
#include "training/ui/TestQaDialog.h"

#include "widgets/DialogBuilder.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

namespace sabeli::ui {

TestQaDialog::TestQaDialog(AnswerEngine &engine, const AnswerSettings &settings, QWidget *parent)
    : QDialog(parent), m_exchange(engine, settings) {
    setProperty("dialogId", kDialogId);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("模拟对话"));
    setFont(dialogFont());
    DialogBuilder b(this);
    setFixedSize(b.units().size(300, 214));

    m_transcript = b.control<QPlainTextEdit>(kTranscriptId, {7, 7, 286, 160});
    m_transcript->setReadOnly(true);
    m_transcript->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_message = b.control<QLineEdit>(kMessageId, {7, 172, 286, 14});
    m_autoSend = b.control<QCheckBox>(kAutoSendId, {7, 193, 80, 12}, QStringLiteral("自动发送模式"));
    m_autoSend->setChecked(false);
    // Send is the default button: Enter in the field, like the overridden accept(), runs onSend
    // and never ends the dialog.
    b.button(kSendId, QStringLiteral("发送"), {186, 192, 50, 14}, this, &TestQaDialog::onSend, ButtonKey::Default);
    // close() instead of reject() lets WA_DeleteOnClose free the window.
    b.button(kExitId, QStringLiteral("退出"), {243, 192, 50, 14}, this, &QDialog::close, ButtonKey::None);
}

void TestQaDialog::onSend() {
    m_exchange.send(m_message->text(), m_autoSend->isChecked());
    m_message->clear();
    // The text is replaced whole, so the control always mirrors the simulation's transcript.
    m_transcript->setPlainText(transcript());
    // The newest exchange in view.
    m_transcript->verticalScrollBar()->setValue(m_transcript->verticalScrollBar()->maximum());
}

QString TestQaDialog::transcript() const {
    // The control shows lines; the transcript keeps the CR LF pairs.
    QString shown = m_exchange.transcript();
    // Only the copy changes, for example "a\r\nb" becomes "a\nb"; the simulation keeps its CR LF
    // text.
    return shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

TestQaDialog *openSimulation(AnswerEngine &engine, const AnswerSettings &settings) {
    auto *window = new TestQaDialog(engine, settings);
    window->setModal(false);
    window->show();
    return window;
}

} // namespace sabeli::ui
