#pragma once
// The shop tools on a model desktop, with a recording input box, view and
// message sink; the agent requests go through whatever fetch and worker
// runner the test gives (a fake and a queue, or HTTP and real threads).
#include "ChatModelSupport.h"
#include "TestSupport.h"

#include "agent/AgentClient.h"
#include "base/IniFile.h"
#include "panel/ShopTools.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <map>
#include <utility>
#include <vector>

namespace testsupport {

struct InputWrite {
    QString text;
    bool send = false;
    bool onlyIfEmpty = false;
};

class RecordingInput : public sabeli::PanelInput {
public:
    bool writeInput(const QString &text, bool send, bool onlyIfEmpty) override {
        writes.push_back({text, send, onlyIfEmpty});
        return true;
    }
    std::vector<InputWrite> writes;
};

class RecordingShopView : public sabeli::ShopToolsView {
public:
    void showRating(const QString &text) override { rating = text; }
    void showNote(const QString &text) override { note = text; }
    void showPostage(const QString &text) override { postage = text; }
    void showFlag(int index) override { flag = index; }
    void setButtonEnabled(sabeli::ShopButton button, bool on) override {
        enabled[button] = on;
        switches.push_back({button, on});
    }
    void focusNote() override { ++noteFocused; }
    QString noteText() const override { return note; }
    QString postageText() const override { return postage; }
    int flagIndex() const override { return flag; }

    bool isEnabled(sabeli::ShopButton button) const {
        const auto it = enabled.find(button);
        return it == enabled.end() || it->second;
    }

    QString rating, note, postage;
    int flag = 0;
    int noteFocused = 0;
    std::map<sabeli::ShopButton, bool> enabled;
    std::vector<std::pair<sabeli::ShopButton, bool>> switches;
};

// Work handed to the runner waits until the test finishes it.
class QueuedAside {
public:
    sabeli::AsideRunner runner() {
        return [this](std::function<void()> work, std::function<void()> done) {
            jobs.push_back({std::move(work), std::move(done)});
        };
    }
    void finishAll() {
        auto now = std::move(jobs);
        jobs.clear();
        for (auto &[work, done] : now) {
            work();
            done();
        }
    }
    std::vector<std::pair<std::function<void()>, std::function<void()>>> jobs;
};

inline sabeli::AgentSite shopSite(const QString &base) {
    return sabeli::AgentSite{base, QStringLiteral("小店"), QStringLiteral("http://auth.test"),
                             QStringLiteral("k1"), QStringLiteral("http://trade.test"), QStringLiteral("42")};
}

class ShopRig {
public:
    // `shown`: the controls that show the tools; none: the recording view.
    ShopRig(const QString &base, sabeli::FetchTextFn fetch, sabeli::AsideRunner aside,
            sabeli::ShopToolsView *shown = nullptr)
        : settings(home.file(QStringLiteral("sys.ini"))),
          agent(shopSite(base), std::move(fetch), [this](const QString &url) { opened.append(url); }),
          tools(sabeli::ShopTools::Environment{&state, &input, &chat.driver, &agent, std::move(aside),
                                               &messages, &settings, shown ? shown : &view}) {}

    // A conversation window of the served account, tracked, with its buyer.
    void conversationWith(const QString &buyer) {
        const auto c = chat.conversation(buyer, QStringLiteral("小店"));
        state.tracked = c.frame;
        state.mode = sabeli::PanelMode::Conversation;
        state.buyerName = buyer;
    }
    // A workbench whose buyer page names `buyer`, tracked, buyer name unknown.
    sabeli::chatlayout::WorkbenchWindows workbenchWith(const QString &buyer) {
        auto w = chat.workbench(QStringLiteral("小店"), QString(), QString(), QString());
        chat.desktop.setHistory(w.infoBrowser, QString(), sabeli::chatlayout::buyerInfoHtml(buyer));
        state.tracked = w.top;
        state.mode = sabeli::PanelMode::Workbench;
        state.buyerName.clear();
        return w;
    }
    QString setting(const QString &key) const { return settings.read(QStringLiteral("setup"), key); }

    ChatModel chat;
    TempHome home;
    sabeli::IniFile settings;
    sabeli::PanelState state;
    RecordingInput input;
    RecordingMessages messages;
    RecordingShopView view;
    QStringList opened;
    sabeli::AgentClient agent;
    sabeli::ShopTools tools;
};

// Runs the event loop until `done` holds; false when it never did (the
// limit only keeps a broken test from hanging).
template <typename Pred>
bool processUntil(Pred done, int limitMs = 15000) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

} // namespace testsupport
