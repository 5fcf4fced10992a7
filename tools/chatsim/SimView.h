#pragma once
// The stand-in chat client's windows on a display: one window per
// conversation, workbench and prompt, so that a person can play the buyer
// and the seller by hand.
#include "SimModel.h"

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

private:
    struct Shown {
        QPointer<QWidget> window;
        QTextBrowser *history = nullptr;
        QPlainTextEdit *input = nullptr;
        QLabel *buyerLabel = nullptr;
        WindowId inputId = sabeli::kNoWindow;
    };

    void refresh();
    Shown makeConversation(const ChatWindow &w);
    Shown makeWorkbench(const Workbench &w);
    Shown makePrompt(WindowId top);
    QPlainTextEdit *makeInput(WindowId inputId);

    SimModel &m_model;
    QHash<WindowId, Shown> m_shown;
    bool m_refreshing = false;
};

} // namespace chatsim
