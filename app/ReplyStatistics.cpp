/*
 * Turns the monitoring loop's and the answer panel's reports into KbStatistics counts, stamped in
 * whole seconds from the injected clock. Each report does nothing while the knowledge base is
 * closed. An unanswered question is stored under its normalised key, and a later automatic send or
 * panel choice for the same question removes that key. Only changes between working and failing
 * reach the event list.
 */
#include "app/ReplyStatistics.h"

#include "text/MatchNormaliser.h"

#include <QDateTime>

namespace sabeli {

QString unansweredKey(MatchNormaliser &normaliser, const QString &question) {
    return normaliser.questionKey(question);
}

KbReplyStatistics::KbReplyStatistics(KnowledgeBase &kb, EventSink &events, const Clock &clock)
    : m_kb(kb), m_stats(kb), m_events(events), m_clock(clock), m_normaliser(std::make_unique<MatchNormaliser>()) {}

KbReplyStatistics::~KbReplyStatistics() = default;

qint64 KbReplyStatistics::now() const {
    return m_clock.now().toSecsSinceEpoch();
}

void KbReplyStatistics::report(bool ok) {
    // An unchanged state returns at once, so nothing is logged: ok while working, or a failure
    // while already failing.
    if (ok == !m_failing)
        return;
    m_failing = !ok;
    m_events.reportEvent(ok ? kCountingBack : kCountingFailed + m_kb.lastError());
}

void KbReplyStatistics::unanswered(const QString &question, int closest) {
    if (!m_kb.isOpen())
        return;
    report(m_stats.countUnanswered(unansweredKey(*m_normaliser, question), question.trimmed(), closest, now()));
}

void KbReplyStatistics::used(const QString &question, bool counted) {
    const bool forgotten = m_stats.forgetUnanswered(unansweredKey(*m_normaliser, question));
    // The removal runs even when the count failed, and the use counts as working only when both
    // calls returned true.
    report(counted && forgotten);
}

void KbReplyStatistics::sent(const QString &question, int record) {
    if (m_kb.isOpen())
        used(question, m_stats.countAutomaticSend(record, now()));
}

void KbReplyStatistics::chosen(const QString &question, int record) {
    if (m_kb.isOpen())
        used(question, m_stats.countPanelChoice(record, now()));
}

void KbReplyStatistics::corrected(const QString &question, int record) {
    if (m_kb.isOpen())
        report(m_stats.addNegativeExample(question.trimmed(), record, now()));
}

} // namespace sabeli
