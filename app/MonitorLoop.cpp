#include "app/MonitorLoop.h"

#include "base/Numbers.h"
#include "chat/ChatClientNames.h"
#include "chat/ChatWindowDriver.h"

#include <QEventLoop>
#include <QThread>

namespace sabeli {

BuyerMessage DriverChat::read(bool learn) { return m_driver.ReadNextMessage(learn); }

void DriverChat::write(const BuyerMessage &from, const QString &text, ReplyMode mode) {
    if (from.workbench)
        m_driver.WriteWorkbenchReply(from.account, text, mode);
    else
        m_driver.WriteConversationReply(from.buyer, text, mode);
}

void runKeepingEventsAlive(const std::function<void()> &work) {
    QEventLoop loop;
    QThread *thread = QThread::create(work);
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec();
    thread->wait();
    delete thread;
}

MonitorLoop::MonitorLoop(Parts parts, QObject *parent) : QObject(parent), m_parts(std::move(parts)) {
    m_timer.setInterval(m_parts.app->tickMs);
    connect(&m_timer, &QTimer::timeout, this, &MonitorLoop::tick);
}

void MonitorLoop::start() {
    m_resume = true;
    if (!m_busy)
        m_timer.start();
}

void MonitorLoop::stop() {
    m_resume = false;
    m_timer.stop();
}

void MonitorLoop::runBlocking(const std::function<void()> &work) {
    if (m_parts.runBlocking)
        m_parts.runBlocking(work);
    else
        work();
}

void MonitorLoop::tick() {
    if (m_busy)
        return;
    m_busy = true;
    // No tick may start while this one waits on the network or the delay.
    m_timer.stop();
    CSabeliApp &app = *m_parts.app;

    BuyerMessage from = m_parts.chat->read(app.learn);
    from.message = from.message.trimmed();
    if (from.buyer.isEmpty() || from.message.isEmpty() || app.accounts.autoSend(from.account) != 1) {
        finishTick();
        return;
    }
    if (from.kind == BuyerMessage::Kind::SameQuestion) {
        // Nothing is written: the conversation is closed, the workbench's ended.
        m_parts.chat->write(from, from.message, {.close = from.workbench || app.close});
        finishTick();
        return;
    }
    m_parts.events->AddEvent(from.buyer + QStringLiteral(" 说道：") + from.message, true);
    QString plain;
    const QString reply = BuildReply(from.message, from.buyer, plain);
    if (reply.isEmpty()) {
        finishTick();
        return;
    }
    if (app.delay > 0) {
        QTimer::singleShot(qint64(app.delay) * 1000, this, [this, from, reply, plain] {
            sendReply(from, reply, plain);
            finishTick();
        });
        return;
    }
    sendReply(from, reply, plain);
    finishTick();
}

void MonitorLoop::sendReply(const BuyerMessage &from, const QString &reply, QString plain) {
    if (plain.isEmpty())
        plain = reply;
    m_parts.events->AddEvent(from.account + QStringLiteral(" 对 ") + from.buyer + QStringLiteral(" 说道：") + plain,
                             true);
    m_parts.chat->write(from, reply, {.send = true, .close = m_parts.app->close});
}

void MonitorLoop::finishTick() {
    m_busy = false;
    if (m_resume)
        m_timer.start();
    emit tickFinished();
}

QString MonitorLoop::BuildReply(const QString &message, const QString &buyer, QString &plain) {
    const CSabeliApp &app = *m_parts.app;
    QString reply;
    if (message == QLatin1String("help") || message == QLatin1String("?") || message == QStringLiteral("？")) {
        reply = app.deploy.help;
    } else if (message.contains(kAutoReplyMarker)) {
        return QString();
    } else {
        const QString answer = m_parts.answer ? m_parts.answer(buyer, message, plain) : QString();
        if (!answer.isEmpty()) {
            reply = answer;
            while (!reply.isEmpty() && reply.back().isSpace())
                reply.chop(1);
        } else {
            reply = defaultReply(buyer);
        }
    }
    if (message == marker::kParcelQuery) {
        reply = parcelReply(buyer);
        // The log shows what the buyer was sent, not the knowledge base's text.
        plain.clear();
    }
    return reply;
}

QString MonitorLoop::defaultReply(const QString &buyer) {
    const CSabeliApp &app = *m_parts.app;
    const QStringList &replies = app.deploy.replies;
    if (replies.isEmpty())
        return app.deploy.help;
    if (app.deploy.randomReplies) {
        RandomSource &random = m_parts.random ? *m_parts.random : m_cRandom;
        return replies.at(random.next() % replies.size());
    }
    int n = toInt(m_rotation.value(buyer));
    if (n < 0 || n >= replies.size())
        n = 0;
    m_rotation.insert(buyer, QString::number(n + 1));
    return replies.at(n);
}

QString MonitorLoop::parcelReply(const QString &buyer) {
    AgentClient *agent = m_parts.agent;
    if (!agent)
        return QString();
    QString answer;
    runBlocking([&] { answer = agent->fetchWuliu(buyer); });
    const LogisticsReply parsed = parseLogistics(answer);
    if (parsed.error) {
        agent->openAuthorisationPage();
        return answer;
    }
    if (!parsed.hasTracking)
        return answer;
    TrackingResult tracked;
    const TrackingFn tracking = m_parts.tracking;
    runBlocking([&] {
        tracked = tracking ? tracking(parsed.trackingUrl) : TrackingReader().read(parsed.trackingUrl);
    });
    return parsed.answer + (tracked.ok ? tracked.lines : kTrackingFailed);
}

} // namespace sabeli
