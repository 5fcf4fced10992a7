/*
 * A modeless simulated-conversation window. The constructor lays out a read-only transcript, a
 * message field, an auto-send box and the Send and Exit buttons in dialog units derived from the
 * font. onSend passes the field's text and the box's state to the exchange object, then redraws
 * the whole transcript from it. The exchange holds all of the conversation; the window only shows
 * it. openSimulation creates each window without a parent and shows it, and the returned pointer
 * is valid only until that window closes.
 */
#include "training/ui/CTestQA.h"

#include "widgets/DialogUnits.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

namespace sabeli::ui {

CTestQA::CTestQA(AnswerEngine &engine, const AnswerSettings &settings, QWidget *parent)
    : QDialog(parent), m_exchange(engine, settings) {
    setProperty("dialogId", kDialogId);
    // Nothing else owns the window, because openSimulation gives it no parent, so it deletes
    // itself once closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("模拟对话"));
    setFont(dialogFont());
    const DialogUnits du(font());
    // The size is 300 x 214 dialog units, converted through the font, so the layout grows and
    // shrinks with the dialog font.
    setFixedSize(du.size(300, 214));

    m_transcript = new QPlainTextEdit(this);
    setControlId(m_transcript, kTranscriptId);
    m_transcript->setGeometry(du.rect(7, 7, 286, 160));
    m_transcript->setReadOnly(true);
    m_transcript->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_message = new QLineEdit(this);
    setControlId(m_message, kMessageId);
    m_message->setGeometry(du.rect(7, 172, 286, 14));
    m_autoSend = new QCheckBox(QStringLiteral("自动发送模式"), this);
    setControlId(m_autoSend, kAutoSendId);
    m_autoSend->setGeometry(du.rect(7, 193, 80, 12));
    m_autoSend->setChecked(false);
    auto *send = new QPushButton(QStringLiteral("发送"), this);
    setControlId(send, kSendId);
    send->setGeometry(du.rect(186, 192, 50, 14));
    // Enter in the message field presses Send; the accept() override also routes to onSend, so
    // Return never ends the dialog.
    send->setDefault(true);
    connect(send, &QPushButton::clicked, this, &CTestQA::onSend);
    auto *exit = new QPushButton(QStringLiteral("退出"), this);
    setControlId(exit, kExitId);
    exit->setGeometry(du.rect(243, 192, 50, 14));
    exit->setAutoDefault(false);
    // close() rather than accept() or reject(): accept is taken over by onSend, and close together
    // with WA_DeleteOnClose frees the window.
    connect(exit, &QPushButton::clicked, this, &QDialog::close);
}

void CTestQA::onSend() {
    // The text goes untrimmed, exactly as typed. The box's state is read at each send, so toggling
    // it affects only the next exchange.
    m_exchange.send(m_message->text(), m_autoSend->isChecked());
    m_message->clear();
    // The control's text is replaced whole rather than appended to, so it always mirrors the
    // exchange's current transcript.
    m_transcript->setPlainText(transcript());
    // The newest exchange in view.
    m_transcript->verticalScrollBar()->setValue(m_transcript->verticalScrollBar()->maximum());
}

QString CTestQA::transcript() const {
    // The control shows lines; the transcript keeps the CR LF pairs.
    QString shown = m_exchange.transcript();
    // Only the local copy changes, for example "a\r\nb" becomes "a\nb"; the exchange keeps its own
    // CR LF text.
    return shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

CTestQA *openSimulation(AnswerEngine &engine, const AnswerSettings &settings) {
    auto *window = new CTestQA(engine, settings);
    // Non-modal before show(), so the caller is not blocked and several windows can be open at
    // once.
    window->setModal(false);
    window->show();
    return window;
}

} // namespace sabeli::ui
