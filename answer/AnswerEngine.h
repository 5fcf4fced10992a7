#pragma once
// The two answer engines behind one door. The classic engine matches the
// words of stored questions and keywords through the full-text index; the
// ranked engine ranks every record by character pieces and sends only when
// it is sure. The candidate list always comes from the ranked engine,
// whichever engine sends.
#include "answer/AnswerChoice.h"
#include "answer/QaSearcher.h"
#include "answer/RankedAnswerEngine.h"
#include "text/WordDictionary.h"

#include <QString>

#include <memory>
#include <optional>

namespace sabeli {

enum class EngineKind { Ranked, Classic };

struct AnswerSettings {
    EngineKind engine = EngineKind::Ranked;
    bool fontColor = false;
    // Ranked engine: replaces the derived threshold when set.
    std::optional<double> threshold;
};

// What the robot would send for one message, and why.
struct AnswerOutcome {
    EngineKind engine = EngineKind::Ranked;
    QString reply;       // stored rich text or plain answer; empty when nothing is sent
    QString plain;       // the plain answer sent; empty when nothing is sent
    bool sure = false;   // an answer passed (ranked: the gate; classic: one was found)
    // Ranked engine only: its confidence, the threshold it was held to, and
    // the best candidate's plain answer, also when not sure.
    std::optional<double> confidence;
    double threshold = 0;
    QString bestAnswer;
    // The record of the answer sent; the ranked engine names its best
    // candidate also when not sure. Empty when none is known.
    QString bestId;
};

// The event list's line for a message the ranked engine was not sure about:
// the confidence, the threshold and the start of the best candidate.
QString unsureAnswerEvent(const AnswerOutcome &outcome);

// Up to ten distinct answers for a buyer message, best first, from both the
// automatic and the manual knowledge base, with the candidate rules of the
// answer panel (nothing for the empty message or "no"; the buyer's topic is
// detected, remembered and preferred). Scores are the ranking's, in hundredths.
QaHitList candidateAnswers(RankedAnswerEngine &engine, TopicContext &topics, const QString &buyer,
                           const QString &message);

// The classic engine's candidates for the same message: question matches
// (up to five) and keyword matches (up to five examined) of both knowledge
// bases, with the same topic rules.
QaHitList classicCandidateAnswers(const QaSearcher &searcher, TopicContext &topics, const QString &buyer,
                                  const QString &message);

class AnswerEngine;

// The simulated conversation with the engine in force. The classic engine
// gives the transcript of SimulatedExchange; the ranked engine shows in
// auto-send mode what it would send (or "没找到答案" when it is not sure),
// otherwise its first candidate, each with its confidence and threshold.
class EngineSimulation {
public:
    EngineSimulation(AnswerEngine &engine, const AnswerSettings &settings);

    QString send(const QString &message, bool autoSend);
    const QString &transcript() const { return m_transcript; }

private:
    AnswerEngine &m_engine;
    AnswerSettings m_settings;
    SimulatedExchange m_classic;
    TopicContext m_topics;  // the window's own topic
    QString m_transcript;
};

class IndexBuilder;

class AnswerEngine {
public:
    AnswerEngine(KnowledgeBase &kb, const QString &indexFolder, TextTools tools);
    ~AnswerEngine();

    // Makes the engine keep the full-text index of its folder up to the
    // knowledge base too (see IndexBuilder::followJournal), with the words of
    // `lexicon`; without it only the ranked index follows. A large index
    // that must be built again is built aside, as the ranked one is.
    void followFullText(Lexicon &lexicon);
    // Both indexes take in what changed in the knowledge base since they
    // last looked, whoever changed it: one cheap query when nothing did.
    // Every answer does it first; the robot also once per tick.
    void followChanges();
    // Why the full-text index could not follow the last time; empty when it did.
    const QString &followProblem() const { return m_followProblem; }

    // The answer the robot sends by itself (automatic knowledge base only).
    AnswerOutcome answer(TopicContext &topics, const AnswerSettings &settings, const QString &buyer,
                         const QString &message);

    QaHitList candidates(TopicContext &topics, const QString &buyer, const QString &message) {
        return candidateAnswers(m_ranked, topics, buyer, message);
    }

    const QaSearcher &searcher() const { return m_searcher; }
    RankedAnswerEngine &ranked() { return m_ranked; }

private:
    KnowledgeBase &m_kb;
    QString m_indexFolder;
    QaSearcher m_searcher;
    RankedAnswerEngine m_ranked;
    NullMessages m_quiet;
    std::unique_ptr<IndexBuilder> m_fullText;
    QString m_followProblem;
};

} // namespace sabeli
