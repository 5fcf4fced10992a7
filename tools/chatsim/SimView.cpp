#include "SimView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace chatsim {

namespace L = sabeli::chatlayout;

SimView::SimView(SimModel &model) : m_model(model) {
    connect(&m_model, &SimModel::changed, this, &SimView::refresh);
    refresh();
}

SimView::~SimView() {
    for (Shown &s : m_shown)
        delete s.window;
}

QPlainTextEdit *SimView::makeInput(WindowId inputId) {
    auto *input = new QPlainTextEdit;
    input->setMaximumHeight(90);
    connect(input, &QPlainTextEdit::textChanged, this, [this, input, inputId] {
        if (!m_refreshing)
            m_model.setInput(inputId, input->toPlainText());
    });
    return input;
}

SimView::Shown SimView::makeConversation(const ChatWindow &w) {
    Shown s;
    auto *win = new QWidget;
    win->setWindowTitle(L::conversationTitle(w.buyer, w.account));
    auto *layout = new QVBoxLayout(win);
    s.history = new QTextBrowser;
    layout->addWidget(s.history, 1);
    s.input = makeInput(w.ids.input);
    s.inputId = w.ids.input;
    layout->addWidget(s.input);
    auto *row = new QHBoxLayout;
    auto *buyerLine = new QLineEdit;
    buyerLine->setPlaceholderText(QStringLiteral("买家说…"));
    auto *buyerSend = new QPushButton(QStringLiteral("买家发送"));
    auto *send = new QPushButton(L::kSendText);
    auto *close = new QPushButton(L::kCloseText);
    row->addWidget(buyerLine, 1);
    row->addWidget(buyerSend);
    row->addStretch();
    row->addWidget(send);
    row->addWidget(close);
    layout->addLayout(row);
    const QString buyer = w.buyer, account = w.account;
    const WindowId input = w.ids.input, frame = w.ids.frame;
    connect(buyerSend, &QPushButton::clicked, this, [this, buyerLine, buyer, account] {
        if (!buyerLine->text().isEmpty())
            m_model.buyerSays(buyer, account, buyerLine->text());
        buyerLine->clear();
    });
    connect(send, &QPushButton::clicked, this, [this, input] { m_model.sendFrom(input); });
    connect(close, &QPushButton::clicked, this, [this, frame] { m_model.closeTopLevel(frame); });
    win->resize(560, 480);
    s.window = win;
    return s;
}

SimView::Shown SimView::makeWorkbench(const Workbench &w) {
    Shown s;
    auto *win = new QWidget;
    win->setWindowTitle(L::workbenchTitle(w.account, w.shop));
    auto *layout = new QVBoxLayout(win);
    s.buyerLabel = new QLabel;
    layout->addWidget(s.buyerLabel);
    s.history = new QTextBrowser;
    layout->addWidget(s.history, 1);
    s.input = makeInput(w.ids.input);
    s.inputId = w.ids.input;
    layout->addWidget(s.input);
    auto *row = new QHBoxLayout;
    auto *send = new QPushButton(L::kSendText);
    auto *end = new QPushButton(L::kEndText);
    row->addStretch();
    row->addWidget(send);
    row->addWidget(end);
    layout->addLayout(row);
    const QString account = w.account;
    const WindowId input = w.ids.input;
    connect(send, &QPushButton::clicked, this, [this, input] { m_model.sendFrom(input); });
    connect(end, &QPushButton::clicked, this, [this, account] {
        for (const Workbench &b : m_model.workbenches())
            if (b.account == account)
                m_model.endWorkbenchConversation(const_cast<Workbench &>(b));
    });
    win->resize(900, 640);
    s.window = win;
    return s;
}

SimView::Shown SimView::makePrompt(WindowId top) {
    Shown s;
    auto *win = new QWidget;
    win->setWindowTitle(L::kPromptTitle);
    auto *layout = new QVBoxLayout(win);
    layout->addWidget(new QLabel(QStringLiteral("您有新的系统通知。")));
    auto *ok = new QPushButton(L::kOkText);
    layout->addWidget(ok);
    connect(ok, &QPushButton::clicked, this, [this, top] { m_model.closeTopLevel(top); });
    s.window = win;
    return s;
}

void SimView::refresh() {
    m_refreshing = true;
    QSet<WindowId> alive;
    for (const ChatWindow &w : m_model.chatWindows()) {
        alive.insert(w.ids.frame);
        if (!m_shown.contains(w.ids.frame)) {
            m_shown.insert(w.ids.frame, makeConversation(w));
            m_shown[w.ids.frame].window->show();
        }
        Shown &s = m_shown[w.ids.frame];
        s.history->setHtml(L::historyHtml(m_model.history(w.buyer, w.account)));
    }
    for (const Workbench &w : m_model.workbenches()) {
        alive.insert(w.ids.top);
        if (!m_shown.contains(w.ids.top)) {
            m_shown.insert(w.ids.top, makeWorkbench(w));
            m_shown[w.ids.top].window->show();
        }
        Shown &s = m_shown[w.ids.top];
        const QString buyer = w.queue.value(0);
        s.buyerLabel->setText(buyer.isEmpty() ? QStringLiteral("（无接待中的买家）")
                                              : QStringLiteral("接待中：%1（排队 %2）").arg(buyer).arg(w.queue.size()));
        s.history->setHtml(buyer.isEmpty() ? QString() : L::historyHtml(m_model.history(buyer, w.account)));
    }
    for (WindowId top : m_model.tree().topLevels()) {
        const sabeli::WindowInfo *t = m_model.tree().find(top);
        if (t->className == L::kPromptClass) {
            alive.insert(top);
            if (!m_shown.contains(top)) {
                m_shown.insert(top, makePrompt(top));
                m_shown[top].window->show();
            }
        }
    }
    for (auto it = m_shown.begin(); it != m_shown.end();) {
        if (!alive.contains(it.key())) {
            delete it->window;
            it = m_shown.erase(it);
            continue;
        }
        if (it->input) {
            const sabeli::WindowInfo *box = m_model.tree().find(it->inputId);
            const QString text = box ? box->text : QString();
            if (it->input->toPlainText() != text) {
                it->input->setPlainText(text);
                it->input->moveCursor(QTextCursor::End);
            }
        }
        ++it;
    }
    m_refreshing = false;
}

} // namespace chatsim
