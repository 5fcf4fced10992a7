/*
 * Puts the classic full-text searcher and the ranked engine behind AnswerEngine. answer() routes
 * on settings.engine. The classic path follows the journal and then defers to answerForMessage.
 * The ranked path applies the threshold override, chooses among automatic-base records and fills
 * the reply only when the choice is sure. Candidate lists turn ranked records into QaHit entries
 * with scores in hundredths. The full-text side of followChanges does work only after
 * followFullText has created the builder.
 */
#include "answer/AnswerEngine.h"

#include "answer/IndexBuilder.h"
#include "kb/StoredText.h"

#include <cmath>

namespace sabeli {

namespace {

QaHit hitOf(const RankedRecord &r, double score) {
    QaHit hit;
    hit.id = QString::number(r.id);
    hit.question = r.question;
    hit.answer = r.answer;
    hit.rtf = r.rtf;
    hit.kind = QStringLiteral("M");
    // The ranking's score is scaled and rounded, e.g. 0.876 becomes 88.
    hit.score = int(std::lround(score * 100));
    return hit;
}

} // namespace

QString unsureAnswerEvent(const AnswerOutcome &outcome) {
    constexpr int kShownChars = 40;
    // Whitespace is collapsed first, then anything past 40 characters is cut and marked with "…",
    // so a 55-character answer shows its first 40.
    QString best = outcome.bestAnswer.simplified();
    if (best.size() > kShownChars)
        best = best.left(kShownChars) + QStringLiteral("…");
    return QStringLiteral("没有把握，按没有答案处理（把握 %1，门槛 %2），最接近的答案：%3")
        .arg(outcome.confidence.value_or(0), 0, 'f', 2)
        .arg(outcome.threshold, 0, 'f', 2)
        .arg(best);
}

QaHitList candidateAnswers(RankedAnswerEngine &engine, TopicContext &topics, const QString &buyer,
                           const QString &message) {
    // Using kManualBase as the highest base lets both knowledge bases supply candidates, up to
    // kCandidateAnswers.
    const RankedChoice choice = engine.choose(topics, buyer, message, kManualBase, kCandidateAnswers);
    QaHitList hits;
    for (const RankedAnswer &a : choice.ranking.answers)
        hits.append(hitOf(engine.index().record(a.record), a.score));
    return hits;
}

QaHitList classicCandidateAnswers(const QaSearcher &searcher, TopicContext &topics, const QString &buyer,
                                  const QString &message) {
    QaHitList hits;
    // Returns before the topic is followed, so an empty message or "no" leaves the buyer's
    // remembered topic unchanged.
    if (asksNothing(message))
        return hits;
    const int named = searcher.findTopic(message).value_or(0);
    const int topic = topics.follow(buyer, named);
    const SearchOptions options{.maximum = 5, .highestKu = kManualBase, .preferredTopic = topic};
    searcher.searchQuestions(hits, message, options);
    searcher.searchKeywords(hits, message, options);
    return hits;
}

AnswerEngine::AnswerEngine(KnowledgeBase &kb, const QString &indexFolder, TextTools tools)
    : m_kb(kb), m_indexFolder(indexFolder), m_searcher(indexFolder, std::move(tools)), m_ranked(kb, indexFolder) {}

AnswerEngine::~AnswerEngine() = default;

void AnswerEngine::followFullText(Lexicon &lexicon) {
    // The builder reports to m_quiet, so rebuild messages never reach the caller's sinks.
    m_fullText = std::make_unique<IndexBuilder>(m_kb, m_indexFolder, m_quiet, lexicon);
    // An answer or a tick never waits for a large index to be built again.
    m_fullText->setRebuildAside(true);
}

void AnswerEngine::followChanges() {
    // The ranked index is built at its first use, not for a look.
    if (m_ranked.isBuilt())
        m_ranked.refresh();
    if (!m_fullText)
        return;
    const IndexOutcome outcome = m_fullText->followJournal();
    // Cleared on success, so followProblem only reflects the most recent follow.
    m_followProblem = outcome.ok ? QString() : outcome.reason;
}

AnswerOutcome AnswerEngine::answer(TopicContext &topics, const AnswerSettings &settings, const QString &buyer,
                                   const QString &message) {
    AnswerOutcome out;
    out.engine = settings.engine;
    if (settings.engine == EngineKind::Classic) {
        // Journal following runs only when followFullText has created the builder.
        if (m_fullText)
            followChanges();
        out.reply = answerForMessage(m_searcher, topics, settings.fontColor, buyer, message, out.plain, &out.bestId);
        out.sure = !out.reply.isEmpty();
        // Nothing sent means no plain answer is reported, whatever answerForMessage left in it.
        if (!out.sure)
            out.plain.clear();
        return out;
    }

    // Set on every call from the current settings, before choose() and before threshold() is read
    // for the outcome.
    m_ranked.setThresholdOverride(settings.threshold);
    const RankedChoice choice = m_ranked.choose(topics, buyer, message, kAutomaticBase, kCandidateAnswers);
    out.threshold = m_ranked.threshold();
    // With no ranking, confidence stays unset, bestId stays empty and sure stays false.
    if (choice.ranking.isEmpty())
        return out;
    const RankedRecord &best = m_ranked.index().record(choice.ranking.answers.front().record);
    // These are filled even when not sure, so unsureAnswerEvent can show the nearest answer and
    // the log can name its record.
    out.confidence = choice.confidence;
    out.bestAnswer = best.answer;
    out.bestId = QString::number(best.id);
    out.sure = choice.sure;
    if (out.sure) {
        out.plain = best.answer;
        // Rich text is tried only with fontColor on; the plain answer is sent when the record has
        // no sendable rich text.
        const QString rich = settings.fontColor ? sendableRichAnswer(best.rtf) : QString();
        out.reply = rich.isEmpty() ? best.answer : rich;
    }
    return out;
}

EngineSimulation::EngineSimulation(AnswerEngine &engine, const AnswerSettings &settings)
    : m_engine(engine), m_settings(settings), m_classic(engine.searcher()) {}

QString EngineSimulation::send(const QString &message, bool autoSend) {
    if (m_settings.engine == EngineKind::Classic) {
        const QString out = m_classic.send(message, autoSend);
        m_transcript += out;
        return out;
    }
    // A fixed key in the window's own TopicContext carries the topic from one simulated message to
    // the next without touching any real buyer's topic.
    const QString window = QStringLiteral("simulation");
    RankedAnswerEngine &ranked = m_engine.ranked();
    ranked.setThresholdOverride(m_settings.threshold);
    const RankedChoice choice =
        ranked.choose(m_topics, window, message, autoSend ? kAutomaticBase : kManualBase, kCandidateAnswers);
    QString out = simulatedMessageBlock(message, m_engine.searcher().tools().wordListOf(message)) + kSimulatedRobot;
    if (choice.ranking.isEmpty()) {
        out += kSimulatedNoAnswer + QStringLiteral("\r\n\r\n");
    } else {
        const QString best = ranked.index().record(choice.ranking.answers.front().record).answer;
        const QString measure = QStringLiteral("（把握 %1，门槛 %2）")
                                    .arg(choice.confidence, 0, 'f', 2)
                                    .arg(ranked.threshold(), 0, 'f', 2);
        // Only in auto-send mode does the sure gate hide the answer; otherwise the best candidate
        // is shown even when unsure.
        if (autoSend && !choice.sure)
            out += kSimulatedNoAnswer + QStringLiteral("\r\n没有把握") + measure + QStringLiteral("，最接近的答案：") +
                   best + QStringLiteral("\r\n\r\n");
        else
            out += best + QStringLiteral("\r\n") + measure + QStringLiteral("\r\n\r\n");
    }
    m_transcript += out;
    return out;
}

} // namespace sabeli
