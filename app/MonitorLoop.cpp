#include "app/MonitorLoop.h"

#include "chat/ChatClientNames.h"
#include "chat/ChatWindowDriver.h"
#include "rtf/RtfCodec.h"

#include <QEventLoop>
#include <QThread>

namespace sabeli {

BuyerMessage DriverChat::read(bool learn) { return m_driver.readNextMessage(learn); }

ReplyDelivery DriverChat::write(const BuyerMessage &from, const QString &text, ReplyMode mode) {
    return m_driver.writeReplyTo(from, text, mode);
}

void DriverChat::wordsAnswered(const BuyerMessage &from) { m_driver.noteWordsAnswered(from); }

BuyerMessage DriverChat::readMeanwhile(const BuyerMessage &from) { return m_driver.readWrittenMeanwhile(from); }

void DriverChat::replied(const BuyerMessage &to, const QString &text, const QString &question, int record) {
    m_driver.noteRobotReply(to, text, question, record);
}

QList<CorrectedReply> DriverChat::takeCorrected() { return m_driver.takeCorrectedReplies(); }

QString readableText(const QString &reply) {
    if (!reply.contains(chatclient::kRtfMark))
        return reply;
    QString source = reply;
    source.replace(chatclient::kStoredRtfEscape, chatclient::kRtfByteEscape);
    return rtfPlainText(source);
}

QString lineBreaksAsBlanks(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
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

MonitorLoop::MonitorLoop(Parts parts, QObject *parent)
    : QObject(parent), m_parts(std::move(parts)), m_policy(*m_parts.app, m_parts.agent != nullptr, m_parts.random) {
    m_timer.setInterval(m_parts.app->tickMs);
    connect(&m_timer, &QTimer::timeout, this, &MonitorLoop::tick);
    m_clock.start();
}

QString MonitorLoop::lookupKey(const BuyerMessage &from) {
    return from.account + QLatin1Char('\n') + from.buyer + (from.workbench ? QStringLiteral("\nw") : QString());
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

void MonitorLoop::tick() {
    if (m_busy)
        return;
    m_busy = true;
    // No tick may start while this one waits on the network or the delay.
    m_timer.stop();
    SabeliApp &app = *m_parts.app;

    BuyerMessage from = m_parts.chat->read(app.learn);
    from.message = from.message.trimmed();
    recordCorrections();
    if (const std::optional<ReplyReason> refused = m_policy.refusal(from)) {
        // Nothing is written to an answered conversation: it is ended (the
        // window closed, the workbench's conversation finished); not while
        // its parcel query is under way, whose reply goes there.
        if (*refused == ReplyReason::SameQuestion && !m_lookups.contains(lookupKey(from)))
            m_parts.chat->write(from, from.message, {.close = from.workbench || app.close});
        finishTick();
        return;
    }
    const QList<OutgoingReply> replies = repliesTo(from);
    if (replies.isEmpty()) {
        finishTick();
        return;
    }
    if (app.delay > 0) {
        QTimer::singleShot(qint64(app.delay) * 1000, this, [this, from, replies] {
            sendReplies(from, replies);
            finishTick();
        });
        return;
    }
    sendReplies(from, replies);
    finishTick();
}

EngineFn MonitorLoop::engine() const {
    if (m_parts.engine)
        return m_parts.engine;
    if (!m_parts.answer)
        return {};
    // An answer function has no doubts: what it gives is sure.
    return [answer = m_parts.answer](const QString &buyer, const QString &message) {
        AnswerOutcome out;
        out.reply = answer(buyer, message, out.plain);
        out.sure = !out.reply.isEmpty();
        return out;
    };
}

QList<MonitorLoop::OutgoingReply> MonitorLoop::repliesTo(const BuyerMessage &from) {
    m_parts.events->addEvent(from.buyer + QStringLiteral(" 说道：") + from.message, true);
    const QList<ReplyChoice> choices = m_policy.choose(from, engine());
    QList<OutgoingReply> replies;
    for (const ReplyChoice &choice : choices) {
        if (!choice.why.isEmpty())
            m_parts.events->addEvent(choice.why, true);
        if (choice.unanswered && m_parts.recorder)
            m_parts.recorder->unanswered(choice.question, choice.record);
        if (choice.reason == ReplyReason::ParcelQuery) {
            startParcelQuery(from, choice.text, choice.plain);
            return {};
        }
        if (!choice.text.isEmpty())
            replies.append({choice.text, choice.plain, choice.answersWords, choice.question,
                            choice.reason == ReplyReason::Answer ? choice.record : 0});
    }
    return replies;
}

void MonitorLoop::sendReplies(const BuyerMessage &from, QList<OutgoingReply> replies) {
    // The conversation is closed after the last one only; a reply that did
    // not go out ends the rest, which would make no sense without it.
    bool askedMeanwhile = false;
    for (qsizetype i = 0; i < replies.size(); ++i) {
        const bool last = i + 1 == replies.size();
        if (sendReply(from, replies[i], last) != ReplyDelivery::Delivered)
            return;
        if (replies[i].record > 0 && m_parts.recorder)
            m_parts.recorder->sent(replies[i].question, replies[i].record);
        if (replies[i].answersWords)
            m_parts.chat->wordsAnswered(from);
        if (last || askedMeanwhile)
            continue;
        // A buyer who wrote while the greeting went out would find the
        // next reply standing after the new message, which then looks
        // answered to every later read: it is the next question, answered
        // after this tick's replies and before the conversation is closed.
        BuyerMessage meanwhile = m_parts.chat->readMeanwhile(from);
        meanwhile.message = meanwhile.message.trimmed();
        if (meanwhile.kind == BuyerMessage::Kind::None || m_policy.refusal(meanwhile))
            continue;
        askedMeanwhile = true;
        replies += repliesTo(meanwhile);
    }
}

void MonitorLoop::recordCorrections() {
    for (const CorrectedReply &c : m_parts.chat->takeCorrected())
        if (m_parts.recorder)
            m_parts.recorder->corrected(c.question, c.record);
}

ReplyDelivery MonitorLoop::sendReply(const BuyerMessage &from, const OutgoingReply &outgoing, bool mayClose) {
    const QString &reply = outgoing.text;
    // What the buyer reads: the text of a rich-text reply, not its source.
    const QString read = readableText(reply);
    QString plain = outgoing.plain;
    if (plain.isEmpty())
        plain = read;
    // One event stays one line: its line breaks are shown as blanks.
    plain = lineBreaksAsBlanks(plain);
    // Logged once the window has it: the list and the log say what the
    // buyer was told, never what was meant for a window that refused it.
    const QString to = from.account + QStringLiteral(" 对 ") + from.buyer;
    const ReplyDelivery delivery =
        m_parts.chat->write(from, reply, {.send = true, .close = mayClose && m_parts.app->close});
    switch (delivery) {
    case ReplyDelivery::Delivered: {
        m_parts.events->addEvent(to + QStringLiteral(" 说道：") + plain, true);
        // The greeting of a first message answers no question of the buyer:
        // a seller who adds to it corrects nothing.
        const bool greeting = from.kind == BuyerMessage::Kind::FirstSentence && !outgoing.answersWords;
        m_parts.chat->replied(from, read, outgoing.question, greeting ? 0 : outgoing.record);
        break;
    }
    case ReplyDelivery::Refused:
        m_parts.events->addEvent(to + kReplyNotSent + QString::number(read.size()), true);
        break;
    case ReplyDelivery::Gone:
        m_parts.events->addEvent(to + kConversationGone + QString::number(read.size()), true);
        break;
    }
    return delivery;
}

void MonitorLoop::finishTick() {
    m_busy = false;
    if (m_resume)
        m_timer.start();
    emit tickFinished();
}

void MonitorLoop::startParcelQuery(const BuyerMessage &from, const QString &fallback,
                                   const QString &fallbackPlain) {
    const QString key = lookupKey(from);
    if (m_lookups.contains(key))
        return;  // the answer to the first one goes to this buyer too
    m_lookups.insert(key);
    // Everything the worker needs is copied: it touches nothing of the loop.
    const TrackingFn tracking = m_parts.tracking;
    auto lookup = std::make_shared<ParcelLookup>();
    const qint64 askedAt = m_clock.elapsed();
    auto work = [lookup, agent = *m_parts.agent, buyer = from.buyer, tracking] {
        const AgentReply reply = agent.fetchWuliuForBuyer(buyer);
        lookup->reply = reply.text;
        lookup->fault = reply.fault;
        lookup->status = reply.status;
        if (lookup->fault != AgentReplyFault::None)
            return;
        const LogisticsReply parsed = parseLogistics(lookup->reply);
        if (parsed.hasTracking)
            lookup->tracked = tracking ? tracking(parsed.trackingUrl) : TrackingReader().read(parsed.trackingUrl);
    };
    auto done = [this, from, lookup, fallback, fallbackPlain, askedAt] {
        finishParcelQuery(from, *lookup, fallback, fallbackPlain, askedAt);
    };
    if (m_parts.runAside) {
        m_parts.runAside(work, done);
    } else {
        work();
        done();
    }
}

void MonitorLoop::finishParcelQuery(const BuyerMessage &from, const ParcelLookup &lookup, const QString &fallback,
                                    QString fallbackPlain, qint64 askedAtMs) {
    m_lookups.remove(lookupKey(from));
    QString reply;
    QString plain;
    if (lookup.fault != AgentReplyFault::None) {
        // Nothing of a failed answer reaches the buyer, who gets what a
        // question without an answer gets; the list says what the agent did.
        if (lookup.fault == AgentReplyFault::Error)
            m_parts.agent->openAuthorisationPage();
        m_parts.events->addEvent(from.buyer + QStringLiteral(" 查件：") + agentReplyFaultText(lookup.fault, lookup.status), true);
        reply = fallback;
        plain = fallbackPlain;
    } else {
        const LogisticsReply parsed = parseLogistics(lookup.reply);
        reply = parsed.answer;
        if (parsed.hasTracking) {
            // The tracking lines start on a line of their own.
            if (!reply.isEmpty())
                reply += QStringLiteral("\r\n");
            reply += lookup.tracked.ok ? lookup.tracked.lines : kTrackingFailed;
        }
        // The log shows what the buyer was sent, not the knowledge base's text.
    }
    if (reply.isEmpty())
        return;
    const qint64 wait = qint64(m_parts.app->delay) * 1000 - (m_clock.elapsed() - askedAtMs);
    if (wait > 0) {
        QTimer::singleShot(wait, this, [this, from, reply, plain] { sendReply(from, {reply, plain}); });
        return;
    }
    sendReply(from, {reply, plain});
}

} // namespace sabeli
