#pragma once
// The stand-in chat client's windows on a display: one window per
// conversation, workbench and prompt, so that a person can play the buyer
// and the seller by hand. The display has the last word on where the
// windows are, which one is active and which is minimised: the view tells
// the model what the display did, and carries the model's requests to it.
#include "SimModel.h"

#include "platform/X11Display.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTextBrowser;

namespace chatsim {

class SimView : public QObject {
    Q_OBJECT
public:
    explicit SimView(SimModel &model);
    ~SimView() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Shown {
        QPointer<QWidget> window;
        QTextBrowser *history = nullptr;
        QPlainTextEdit *input = nullptr;
        QLabel *buyerLabel = nullptr;
        WindowId inputId = sabeli::kNoWindow;
        QString shownHistory;
    };

    void refresh();
    // Shows a new top-level window where the model placed it, and watches it.
    void show(WindowId top, Shown shown);
    QWidget *widgetOf(WindowId top) const;
    // Tells the model where the display has the window and in what state.
    void report(WindowId top);
    void focusWindowChanged();
    void applyGeometry(WindowId top, const QRect &frame);
    void applyMinimized(WindowId top, bool minimized);
    void activate(WindowId top);
    void placeBehind(WindowId top, WindowId front);
    void setHistory(Shown &s, const QString &html);
    Shown makeConversation(const ChatWindow &w);
    Shown makeWorkbench(const Workbench &w);
    Shown makePrompt(WindowId top);
    QPlainTextEdit *makeInput(WindowId inputId);

    SimModel &m_model;
    QHash<WindowId, Shown> m_shown;
    bool m_refreshing = false;
    // The X11 ids are real only on the xcb platform (not offscreen).
    bool m_onX11 = false;
    std::unique_ptr<sabeli::X11Display> m_x11;
};

} // namespace chatsim
