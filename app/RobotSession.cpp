/*
 * Builds, wires and owns the robot's parts for one run: settings, the knowledge-base core, the
 * answer engine, the chat driver, the agent client, the statistics and the monitoring loop.
 * loadSettings must come before initialise. initialise starts the agent probe aside and may stop
 * early for an update; otherwise it opens the store and builds each part before the part that
 * needs it. m_app is shared: the loop's policy reads it, while the probe's completion and
 * takeLaterStart change it. A timer then retries a closed store and flushes learned answers.
 */
#include "app/RobotSession.h"

#include "agent/HttpFetch.h"
#include "answer/IndexHealth.h"
#include "app/StartupChecks.h"
#include "settings/HomeFolder.h"

#include <QDir>

namespace sabeli {

RobotSession::RobotSession(Environment env)
    : m_env(std::move(env)),
      m_log(m_env.clock ? *m_env.clock : SystemClock::instance()),
      m_events(m_env.clock ? *m_env.clock : SystemClock::instance()) {
    m_events.setLog(&m_log);
    // Lost conversation lines are said in the list, once per run of failures.
    m_log.setFailureListener([this](const QString &why) { m_events.addEvent(why, true); });
}

RobotSession::~RobotSession() {
    // The timer stops first so that no tick runs while the other parts are destroyed; m_loop is
    // null when initialise returned early.
    if (m_loop)
        m_loop->stop();
}

void RobotSession::loadSettings(const QString &home, const QStringList &args) {
    m_app.start(home, args);
}

bool RobotSession::initialise() {
    MessageSink &messages = *m_env.messages;
    const FetchTextFn fetch = m_env.fetch ? m_env.fetch : FetchTextFn(fetchAgentText);
    // The same runner serves the probe, the monitoring loop and the daily backup.
    const AsideRunner aside = m_env.runAside ? m_env.runAside : m_aside.runner();

    // The probe's answer may take the agent's whole time-out: nothing waits
    // for it. Its verdict replaces the address for the requests after it.
    {
        const QString url = probeAddress(m_app);
        // Shared ownership lets the work write the reply and the completion read it after this
        // block has ended.
        auto reply = std::make_shared<QString>();
        aside(
            [reply, url, fetch] {
                // An error page is no word from the server, whatever it holds.
                const AgentReply r = fetch(url);
                *reply = r.fault == AgentReplyFault::None ? r.text : QString();
            },
              [this, reply] {
                  const bool kept = applyProbeReply(m_app, *reply);
                  // The agent client is made further down, so a probe that completes before then
                  // changes only m_app here.
                  if (m_agent)
                      m_agent->setBaseUrl(m_app.agentUrl);
                  m_probeDone = true;
                  if (m_probeListener)
                      m_probeListener(kept);
              });
    }
    m_app.buildServedAccounts();
    const UpdateCheck update = runUpdateCheck(m_app.deploy.latest, messages, m_env.launchUpdater);
    m_updateOffered = update.offered;
    // Quitting for an update returns before the store, engine and loop exist.
    if (update.quit)
        return false;

    restrictHome();
    m_core.start(m_app.home, m_app.deploy.server, StartupSteps::Everything, messages, m_events);
    // The core's text tools replace the environment's unless the environment gave both functions.
    if (!m_env.textTools.wordListOf || !m_env.textTools.newAnalyzer)
        m_env.textTools = m_core.textTools();

    // The engine is built even on a closed store. The retry period in seconds is kStoreRetryTicks
    // loop periods: with the two-second tick and, say, 5 ticks, the event would say 10.
    if (!m_core.ready())
        m_events.addEvent(QStringLiteral("知识库没有打开：机器人先不用知识库回答，每 %1 秒再试一次")
                              .arg(double(kStoreRetryTicks) * m_app.tickMs / 1000.0),
                          true);
    m_engine = std::make_unique<AnswerEngine>(m_core.knowledgeBase(), m_core.indexFolder(), m_env.textTools);
    m_engine->followFullText(m_core.lexicon());
    m_engine->ranked().setEvents(&m_events);
    // The ranked index is built now, with the rest of the start-up.
    if (!m_app.classicEngine)
        m_engine->ranked().refresh();
    else if (const QString problem = indexProblem(m_core.indexFolder()); !problem.isEmpty())
        m_events.addEvent(classicIndexEvent(m_core.indexFolder(), problem), true);
    m_learned = std::make_unique<KbLearnedStore>(m_core.knowledgeBase(), m_app.home, m_events);
    m_driver = std::make_unique<ChatWindowDriver>(*m_env.desktop, m_app.accounts);
    m_driver->setEvents(&m_events);
    m_driver->setMessages(&messages);
    m_driver->setLearnedAnswerStore(m_learned.get());
    // The driver gets only the plain text, which stays empty unless the engine was sure.
    m_driver->setAnswerLookup([this](const QString &buyer, const QString &question) {
        QString plain;
        answer(buyer, question, plain);
        return plain;
    });
    m_settings = m_app.settings();
    m_driver->setSettings(&m_settings);
    m_chat = std::make_unique<DriverChat>(*m_driver);
    m_agent = std::make_unique<AgentClient>(agentSiteFor(m_app), fetch, m_env.openUrl);

    addStartupEvents();

    MonitorLoop::Parts parts;
    parts.app = &m_app;
    parts.chat = m_chat.get();
    parts.events = &m_events;
    // answerSettings() reads m_app on every message, so engine, colour and threshold changes apply
    // from the next call.
    parts.engine = [this](const QString &buyer, const QString &message) {
        return m_engine->answer(m_topics, answerSettings(), buyer, message);
    };
    parts.agent = m_agent.get();
    parts.tracking = m_env.tracking;
    parts.runAside = aside;
    // This is created even on a closed store, because its reports skip counting while the
    // knowledge base is not open; pruning happens only when the store is open.
    m_statistics = std::make_unique<KbReplyStatistics>(m_core.knowledgeBase(), m_events,
                                                       m_env.clock ? *m_env.clock : SystemClock::instance());
    // The lists stay bounded whatever ran before.
    if (m_core.ready())
        m_statistics->statistics().prune();
    parts.recorder = m_statistics.get();
    m_loop = std::make_unique<MonitorLoop>(parts);
    // What other programs and seats changed reaches both indexes once a tick.
    QObject::connect(m_loop.get(), &MonitorLoop::tickFinished, [this] {
        if (m_core.ready())
            m_engine->followChanges();
    });

    // The upkeep fires every kStoreRetryTicks loop periods, using the period read at this point.
    m_storeUpkeep.setInterval(kStoreRetryTicks * m_app.tickMs);
    QObject::connect(&m_storeUpkeep, &QTimer::timeout, [this] { keepStoreUp(); });
    m_storeUpkeep.start();
    // A local knowledge base is copied once a day; a server has its own care.
    if (!isUsableServerString(m_app.deploy.server)) {
        // Only a store without a usable server address gets the daily copy, run through the same
        // aside runner.
        m_dailyBackup = std::make_unique<DailyBackup>(m_app.home, m_events, aside,
                                                      m_env.clock ? *m_env.clock : SystemClock::instance());
        m_dailyBackup->start();
    }

    const QDate today = (m_env.clock ? *m_env.clock : SystemClock::instance()).now().date();
    // The chat log file is chosen for the start-up date.
    m_log.setPath(ChatLog::pathFor(m_app.home, today));
    m_log.write(QStringLiteral("机器人启动"));
    return true;
}

void RobotSession::restrictHome() {
    // The user's data folder was made for them; the program's own folder
    // holds the program too and is left as the user set it.
    const bool madeForUser =
        QDir(m_app.home).absolutePath() == QDir(SabeliApp::userDataHome()).absolutePath();
    for (const QString &path : restrictHomeFolder(m_app.home, madeForUser))
        m_events.addEvent(restrictedNote(path), true);
}

void RobotSession::addStartupEvents() {
    m_events.addEvent(QStringLiteral("帮助信息=") + m_app.deploy.help, false);
    m_events.addEvent(m_app.deploy.randomReplies ? QStringLiteral("回复方式=随机回复")
                                                 : QStringLiteral("回复方式=顺序回复"),
                      false);
    const QStringList &replies = m_app.deploy.replies;
    for (qsizetype i = replies.size() - 1; i >= 0; --i)
        m_events.addEvent(QStringLiteral("默认回复=") + replies[i], false);
}

void RobotSession::keepStoreUp() {
    if (!m_core.ready()) {
        // Quietly: the seller was told at start-up; the event list tells the end.
        NullMessages quiet;
        NullEvents none;
        m_core.start(m_app.home, m_app.deploy.server, StartupSteps::Everything, quiet, none);
        if (!m_core.ready())
            return;
        m_events.addEvent(QStringLiteral("知识库已打开，机器人开始用知识库回答"), true);
    }
    // Learned answers are flushed on every upkeep once the store is open, and never while it is
    // closed.
    m_learned->flush();
}

bool RobotSession::takeLaterStart(const LaterStart &start) {
    // No shop given, or the same shop, changes nothing and returns false; otherwise the served
    // accounts and the agent's shop follow the new one.
    if (!start.hasShop || start.shop == m_app.shop)
        return false;
    m_app.shop = start.shop;
    m_app.buildServedAccounts();
    if (m_agent)
        m_agent->setShop(m_app.shop);
    m_events.addEvent(QStringLiteral("店铺账号=") + m_app.shop, true);
    return true;
}

bool RobotSession::updateButton() { return runUpdateButton(*m_env.messages, m_env.launchUpdater); }

AnswerSettings RobotSession::answerSettings() const {
    return {.engine = m_app.classicEngine ? EngineKind::Classic : EngineKind::Ranked,
            .fontColor = m_app.fontColor,
            .threshold = m_app.answerThreshold};
}

QString RobotSession::answer(const QString &buyer, const QString &message, QString &plain) {
    if (!m_engine)
        return QString();
    const AnswerOutcome out = m_engine->answer(m_topics, answerSettings(), buyer, message);
    // plain is set only when the engine was sure, but the reply text is returned either way; it is
    // empty before the engine exists.
    if (out.sure)
        plain = out.plain;
    return out.reply;
}

} // namespace sabeli
