#pragma once
// What the main window owns and starts, without the window: the application
// state, the knowledge base, the word sources, the answer engine, the chat
// driver, the agent client, the event list with its log, and the monitoring
// loop. The desktop program and the headless robot both run one.
#include "agent/AgentClient.h"
#include "answer/AnswerChoice.h"
#include "answer/AnswerCore.h"
#include "answer/AnswerEngine.h"
#include "app/ChatLog.h"
#include "app/DailyBackup.h"
#include "app/EventList.h"
#include "app/MonitorLoop.h"
#include "app/ReplyStatistics.h"
#include "app/SingleInstance.h"
#include "base/Interfaces.h"
#include "chat/ChatWindowDriver.h"
#include "kb/KnowledgeBase.h"
#include "kb/LearnedJournal.h"
#include "platform/Desktop.h"
#include "settings/SabeliApp.h"

#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

namespace sabeli {

// Self-learned records go into the knowledge base, or wait in the home
// folder's journal while it cannot take them.
class KbLearnedStore : public LearnedAnswerStore {
public:
    KbLearnedStore(KnowledgeBase &kb, const QString &home, EventSink &events)
        : m_kb(kb), m_journal(LearnedJournal::fileIn(home)), m_events(events) {}
    bool storeSelfLearned(const QString &question, const QString &answer) override {
        return m_journal.store(m_kb, question, answer, m_events);
    }
    // Writes what waits in the journal; how many records still wait.
    int flush() { return m_journal.flush(m_kb, m_events); }

private:
    KnowledgeBase &m_kb;
    LearnedJournal m_journal;
    EventSink &m_events;
};

// How many monitoring periods pass between two attempts to open a knowledge
// base that could not be opened, or to write the waiting learned records.
inline constexpr int kStoreRetryTicks = 5;

class RobotSession {
public:
    struct Environment {
        Desktop *desktop = nullptr;     // the chat client's windows
        MessageSink *messages = nullptr;
        TextTools textTools;            // none: the cutter over the robot's own words
        FetchTextFn fetch;              // none: fetchAgentText
        OpenUrlFn openUrl;              // the desktop's browser
        std::function<void()> launchUpdater;
        TrackingFn tracking;            // none: TrackingReader over HTTP
        AsideRunner runAside;           // none: worker threads of the session
        const Clock *clock = nullptr;   // none: the system clock
    };

    explicit RobotSession(Environment env);
    ~RobotSession();

    // Start-up state from the home folder and the command line (arguments
    // without the program name).
    void loadSettings(const QString &home, const QStringList &args);

    // The initialisation steps that need no window, in the main window's
    // order: probe, served accounts, update check, knowledge base and word
    // sources, the start-up events, the delay, the conversation log and its
    // first line. False when the seller accepted an update: the program ends.
    // The probe runs aside: start-up goes on with the first agent address,
    // which the probe's verdict may replace a little later.
    bool initialise();

    // Called on the session's thread once the probe has decided, with
    // whether the first address was kept.
    void setProbeListener(std::function<void(bool kept)> listener) { m_probeListener = std::move(listener); }
    bool probeDone() const { return m_probeDone; }

    // The monitoring timer; also started by initialise's caller when ready.
    void startMonitoring() { m_loop->start(); }
    void stopMonitoring() { m_loop->stop(); }

    // A later start on this home handed over its command line: its
    // "tbid=" account, when it has one, becomes the shop account, as at
    // start-up, with the served-account list built again for it. True when
    // the shop account changed.
    bool takeLaterStart(const LaterStart &start);

    // The update button's prompt; true when the program is to end.
    bool updateButton();
    bool updateOffered() const { return m_updateOffered; }

    SabeliApp &app() { return m_app; }
    KnowledgeBase &knowledgeBase() { return m_core.knowledgeBase(); }
    EventList &events() { return m_events; }
    ChatLog &log() { return m_log; }
    ChatWindowDriver &driver() { return *m_driver; }
    MonitorLoop &loop() { return *m_loop; }
    AgentClient &agent() { return *m_agent; }
    // What buyers asked and which records served them, counted in the knowledge base.
    KbReplyStatistics &statistics() { return *m_statistics; }
    TopicContext &topics() { return m_topics; }
    const QaSearcher &searcher() const { return m_engine->searcher(); }
    AnswerEngine &engine() { return *m_engine; }
    // The engine and gate of the settings in force.
    AnswerSettings answerSettings() const;
    // The knowledge base with the words and index folder the training windows use.
    AnswerCore &core() { return m_core; }

    // The answer engine as the driver asks it (what the robot would send).
    QString answer(const QString &buyer, const QString &message, QString &plain);

    // Whether the knowledge base and the words are in use; until they are,
    // the robot answers without them and tries again every few periods.
    bool storeReady() const { return m_core.ready(); }
    // One attempt of that upkeep: opens what could not be opened, writes the
    // waiting learned records. Run by a timer; callable by tests.
    void keepStoreUp();

private:
    void addStartupEvents();
    // Takes others' permissions off the home folder's private files, saying so.
    void restrictHome();

    Environment m_env;
    SabeliApp m_app;
    AnswerCore m_core;
    ChatLog m_log;
    EventList m_events;
    TopicContext m_topics;
    std::unique_ptr<AnswerEngine> m_engine;
    std::unique_ptr<KbLearnedStore> m_learned;
    std::unique_ptr<KbReplyStatistics> m_statistics;
    std::unique_ptr<ChatWindowDriver> m_driver;
    std::unique_ptr<DriverChat> m_chat;
    std::unique_ptr<AgentClient> m_agent;
    std::unique_ptr<MonitorLoop> m_loop;
    IniFile m_settings{QString()};
    std::unique_ptr<DailyBackup> m_dailyBackup;
    bool m_updateOffered = false;
    bool m_probeDone = false;
    std::function<void(bool kept)> m_probeListener;
    QTimer m_storeUpkeep;
    // Last: destroyed first, so that no worker's end reaches a part already gone.
    AsideThreads m_aside;
};

} // namespace sabeli
