#pragma once
// Counting what the robot and the seller do with the knowledge base: the
// buyer questions it had no answer for, the records sent by themselves or
// chosen in the answer panel, and what the seller's choices teach.
//
// Counting never holds up or loses a reply: each count is one statement, and
// a count that fails says so once in the event list until counting works again.
#include "base/Interfaces.h"
#include "kb/KnowledgeBase.h"
#include "kb/KbStatistics.h"

#include <QString>

#include <memory>

namespace sabeli {

class MatchNormaliser;

// Where the monitoring loop and the answer panel report what buyers asked
// and what was sent to them.
class ReplyRecorder {
public:
    virtual ~ReplyRecorder() = default;
    // A buyer question the knowledge base had no answer for; `closest`: the
    // record the engine came nearest with (0: none).
    virtual void unanswered(const QString &question, int closest) = 0;
    // The robot sent a record's answer by itself for `question`.
    virtual void sent(const QString &question, int record) = 0;
    // The seller chose a record's answer in the answer panel for `question`.
    virtual void chosen(const QString &question, int record) = 0;
    // The seller replaced the answer of `record`, which the robot sent by
    // itself for `question`, by an answer of their own: an example of a
    // question that record does not answer.
    virtual void corrected(const QString &question, int record) = 0;
};

// The key that counts a question: the text as the ranked engine matches it
// (punctuation, blanks, letter case, full-width and traditional forms do not
// make another question).
QString unansweredKey(MatchNormaliser &normaliser, const QString &question);

// The event when counting fails, and when it works again.
inline const QString kCountingFailed = QStringLiteral("使用统计没有记下：");
inline const QString kCountingBack = QStringLiteral("使用统计又能记下了");

class KbReplyStatistics : public ReplyRecorder {
public:
    KbReplyStatistics(KnowledgeBase &kb, EventSink &events, const Clock &clock);
    ~KbReplyStatistics() override;

    void unanswered(const QString &question, int closest) override;
    void sent(const QString &question, int record) override;
    void chosen(const QString &question, int record) override;
    void corrected(const QString &question, int record) override;

    KbStatistics &statistics() { return m_stats; }

private:
    qint64 now() const;
    void report(bool ok);
    // A question answered, by the robot or by the seller's choice, leaves the
    // unanswered list; `counted` says whether the use was counted.
    void used(const QString &question, bool counted);

    KnowledgeBase &m_kb;
    KbStatistics m_stats;
    EventSink &m_events;
    const Clock &m_clock;
    std::unique_ptr<MatchNormaliser> m_normaliser;
    bool m_failing = false;
};

} // namespace sabeli
