/*
 * Builds a Qt widget for each of the model's conversation windows, workbenches and prompts, and
 * keeps those widgets in step with the model in both directions. On every model change, refresh
 * creates missing widgets through the make helpers and show, updates histories and input boxes,
 * and deletes widgets whose top-level id has left the model. Going the other way, the event filter
 * and the focus signal queue reports of geometry, minimised state, native id and the active window
 * back to the model. The model's request signals move, minimise, raise or restack widgets, and
 * m_refreshing keeps refresh's own writes to input boxes from being sent back as typing.
 */
#include "SimView.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QWindow>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace chatsim {

namespace L = sabeli::chatlayout;

// The platform is checked before anything else because report and placeBehind use native ids only
// on xcb. The signals are connected before the first refresh, which shows whatever the model
// already holds.
SimView::SimView(SimModel &model) : m_model(model) {
    m_onX11 = QGuiApplication::platformName() == QLatin1String("xcb");
    if (m_onX11)
        m_x11 = std::make_unique<sabeli::X11Display>();
    m_model.attachDisplay();
    connect(&m_model, &SimModel::changed, this, &SimView::refresh);
    connect(&m_model, &SimModel::activateRequested, this, &SimView::activate);
    connect(&m_model, &SimModel::geometryRequested, this, &SimView::applyGeometry);
    connect(&m_model, &SimModel::minimizeRequested, this, &SimView::applyMinimized);
    connect(&m_model, &SimModel::placeBehindRequested, this, &SimView::placeBehind);
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &SimView::focusWindowChanged);
    refresh();
}

// The widgets have no parent, so the view deletes them itself. QPointer turns a widget that is
// already gone into null, and deleting null does nothing.
SimView::~SimView() {
    for (Shown &s : m_shown)
        delete s.window;
}

QPlainTextEdit *SimView::makeInput(WindowId inputId) {
    auto *input = new QPlainTextEdit;
    input->setMaximumHeight(90);
    // Text that refresh writes into the box arrives here while m_refreshing is set and is ignored,
    // so only typing reaches the model.
    connect(input, &QPlainTextEdit::textChanged, this, [this, input, inputId] {
        if (!m_refreshing)
            m_model.setInput(inputId, input->toPlainText());
    });
    return input;
}

// The lambdas capture copies of the names and ids rather than w, because they run on later clicks
// and w is only a reference for this call.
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
        // An empty buyer line sends nothing, but the line is cleared either way.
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
    // The workbench is looked up by account when the button is clicked, not captured here, so the
    // click acts on the model's current entry for that account.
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
    // OK only closes the top-level in the model; the next refresh no longer finds the prompt and
    // deletes its widget.
    connect(ok, &QPushButton::clicked, this, [this, top] { m_model.closeTopLevel(top); });
    s.window = win;
    return s;
}

QWidget *SimView::widgetOf(WindowId top) const {
    auto it = m_shown.constFind(top);
    // Null both for ids never shown and for widgets already destroyed, since window is a QPointer.
    return it == m_shown.constEnd() ? nullptr : it->window.data();
}

void SimView::show(WindowId top, Shown shown) {
    QWidget *win = shown.window;
    m_shown.insert(top, std::move(shown));
    // The property tags the widget with its model id, which is how eventFilter maps a Qt event
    // back to a top-level.
    win->setProperty("chatsimTop", QVariant::fromValue(top));
    win->installEventFilter(this);
    // The model's rectangle is applied only when it is valid; otherwise Qt places the window, and
    // report then tells the model where it went.
    if (const sabeli::WindowInfo *t = m_model.tree().find(top); t && t->rect.isValid()) {
        win->move(t->rect.topLeft());
        win->resize(t->rect.size());
    }
    win->show();
    report(top);
}

bool SimView::eventFilter(QObject *watched, QEvent *event) {
    const QVariant top = watched->property("chatsimTop");
    // Untagged objects pass through, and the event always continues to its normal handling.
    if (top.isValid()) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowStateChange:
        case QEvent::WinIdChange:
            report(top.value<WindowId>());
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void SimView::report(WindowId top) {
    // Later, from the event loop: the model's change signal refreshes this
    // view, which must not happen in the middle of a refresh or an event.
    QMetaObject::invokeMethod(
        this,
        [this, top] {
            // The widget may have been deleted between the queueing and this call, so it is looked
            // up again by id.
            QWidget *win = widgetOf(top);
            if (!win)
                return;
            // The outer rectangle, frame included, as the robot measures windows.
            m_model.setGeometry(top, win->frameGeometry());
            m_model.setMinimized(top, win->isMinimized());
            if (m_onX11)
                m_model.setNative(top, win->winId());
        },
        Qt::QueuedConnection);
}

void SimView::focusWindowChanged() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Also queued. When focus is on no widget of this view, or on none at all, the model
            // is told kNoWindow.
            const QWindow *focus = QGuiApplication::focusWindow();
            WindowId active = sabeli::kNoWindow;
            for (auto it = m_shown.cbegin(); it != m_shown.cend(); ++it)
                if (it->window && focus && it->window->windowHandle() == focus)
                    active = it.key();
            m_model.setActive(active);
        },
        Qt::QueuedConnection);
}

void SimView::applyGeometry(WindowId top, const QRect &frame) {
    QWidget *win = widgetOf(top);
    if (!win)
        return;
    // move() places the frame; resize() sizes what is inside it.
    const QRect outer = win->frameGeometry(), inner = win->geometry();
    // Worked example: outer 1000x700 and inner 990x670 give a frame of 10x30, so a request for
    // 800x600 resizes the inside to 790x570 and the outer rectangle comes out at 800x600.
    const QSize frameExtra = outer.size() - inner.size();
    win->move(frame.topLeft());
    win->resize(frame.size() - frameExtra);
}

void SimView::applyMinimized(WindowId top, bool minimized) {
    if (QWidget *win = widgetOf(top))
        minimized ? win->showMinimized() : win->showNormal();
}

void SimView::activate(WindowId top) {
    if (QWidget *win = widgetOf(top)) {
        // A minimised window is restored first, so raising and activating affect a visible window.
        if (win->isMinimized())
            win->showNormal();
        win->raise();
        win->activateWindow();
    }
}

void SimView::placeBehind(WindowId top, WindowId front) {
    QWidget *win = widgetOf(top), *other = widgetOf(front);
    // Restacking needs the X11 connection and both widgets; otherwise the request does nothing.
    if (win && other && m_x11)
        m_x11->stackBelow(win->winId(), other->winId());
}

void SimView::setHistory(Shown &s, const QString &html) {
    // Resetting an unchanged page would throw away the reader's scrolling.
    if (s.shownHistory == html)
        return;
    s.shownHistory = html;
    s.history->setHtml(html);
}

void SimView::refresh() {
    // Set for the whole pass so input boxes updated below do not echo their text back into the
    // model.
    m_refreshing = true;
    QSet<WindowId> alive;
    for (const ChatWindow &w : m_model.chatWindows()) {
        alive.insert(w.ids.frame);
        if (!m_shown.contains(w.ids.frame))
            show(w.ids.frame, makeConversation(w));
        // The entry exists here, because show inserted it just above when it was missing.
        setHistory(m_shown[w.ids.frame], L::historyHtml(m_model.history(w.buyer, w.account)));
    }
    for (const Workbench &w : m_model.workbenches()) {
        alive.insert(w.ids.top);
        if (!m_shown.contains(w.ids.top))
            show(w.ids.top, makeWorkbench(w));
        Shown &s = m_shown[w.ids.top];
        // value(0) gives an empty string for an empty queue, and the label and history then show
        // no buyer. A queue of two shows its first buyer and the count 2.
        const QString buyer = w.queue.value(0);
        s.buyerLabel->setText(buyer.isEmpty() ? QStringLiteral("（无接待中的买家）")
                                              : QStringLiteral("接待中：%1（排队 %2）").arg(buyer).arg(w.queue.size()));
        setHistory(s, buyer.isEmpty() ? QString() : L::historyHtml(m_model.history(buyer, w.account)));
    }
    // Prompts have no list of their own in the model and are found by class name among the window
    // tree's top-levels.
    for (WindowId top : m_model.tree().topLevels()) {
        const sabeli::WindowInfo *t = m_model.tree().find(top);
        if (t->className == L::kPromptClass) {
            alive.insert(top);
            if (!m_shown.contains(top))
                show(top, makePrompt(top));
        }
    }
    // Any shown widget whose id was not collected above is deleted. erase returns the next entry,
    // so the iterator is not advanced on that path.
    for (auto it = m_shown.begin(); it != m_shown.end();) {
        if (!alive.contains(it.key())) {
            delete it->window;
            it = m_shown.erase(it);
            continue;
        }
        if (it->input) {
            const sabeli::WindowInfo *box = m_model.tree().find(it->inputId);
            const QString text = box ? box->text : QString();
            // The model's text is written into the box only when it differs, so an unchanged box
            // keeps the cursor where the person left it; after a write the cursor goes to the end.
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
