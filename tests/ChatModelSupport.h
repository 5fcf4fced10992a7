/*
 * Wires a ModelDesktop and a ServedAccountList into a ChatWindowDriver whose event, message and
 * learned-answer sinks are the recorders kept beside it. A test registers accounts with serve and
 * lays out windows with conversation or workbench, which also store each browser document. It then
 * reads through readConversation or readWorkbench and checks the desktop's action log and the
 * recorders.
 */
#pragma once
// A model desktop with chat-client windows, a served-account list and
// recorders, for the driver's tests.
#include "chat/ChatWindowDriver.h"
#include "settings/SabeliApp.h"
#include "testing/ChatClientLayout.h"
#include "testing/ModelDesktop.h"
#include "testing/RecordingSinks.h"

#include <QStringList>

namespace testsupport {

// Keeps every question and answer pair in call order and reports each store as successful.
struct LearnedRecorder : sabeli::LearnedAnswerStore {
    QList<QPair<QString, QString>> records;
    bool storeSelfLearned(const QString &question, const QString &answer) override {
        records.append({question, answer});
        return true;
    }
};

// Header line of a history text.
inline QString hdr(const QString &name) { return name + QStringLiteral(" (2026-12-16 10:00:00):"); }

// History text from lines, joined with CR LF.
inline QString lines(const QStringList &l) { return l.join(QStringLiteral("\r\n")); }

class ChatModel {
public:
    // The driver is declared last, so desktop and accounts are already constructed when its
    // constructor receives them. Moving it above them would hand it unconstructed objects.
    ChatModel() : driver(desktop, accounts) {
        driver.setEvents(&events);
        driver.setMessages(&messages);
        driver.setLearnedAnswerStore(&learned);
    }

    void serve(const QString &account, int autoSend) { accounts.append({account, autoSend}); }

    sabeli::chatlayout::ConversationWindows conversation(const QString &buyer, const QString &account,
                                                         const QString &history = QString()) {
        // An empty history still stores a document, with markup generated from the empty text.
        auto c = sabeli::chatlayout::addConversation(desktop.tree(), buyer, account);
        desktop.setHistory(c.browser, history);
        return c;
    }

    sabeli::chatlayout::WorkbenchWindows workbench(const QString &account, const QString &shop,
                                                   const QString &text, const QString &html) {
        auto w = sabeli::chatlayout::addWorkbench(desktop.tree(), account, shop);
        desktop.setHistory(w.browser, text, html);
        return w;
    }

    sabeli::BuyerMessage readConversation(bool learn = false, sabeli::WindowId window = sabeli::kNoWindow) {
        return driver.readConversationMessage(learn, window);
    }
    sabeli::BuyerMessage readWorkbench(bool learn = false, sabeli::WindowId window = sabeli::kNoWindow) {
        return driver.readWorkbenchMessage(learn, window);
    }

    sabeli::ModelDesktop desktop;
    sabeli::ServedAccountList accounts;
    RecordingEvents events;
    RecordingMessages messages;
    LearnedRecorder learned;
    sabeli::ChatWindowDriver driver;
};

} // namespace testsupport
