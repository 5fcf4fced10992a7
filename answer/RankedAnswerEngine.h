#pragma once
// The ranked answer engine: the in-memory index of every record, built from
// the knowledge base at start-up and kept up to it by the change journal
// (built again aside when the journal cannot say what changed, or the
// full-text index was rebuilt by this program or another), and the gate that
// lets it send only when it is sure.
//
// The gate is fitted and its threshold derived from the knowledge base
// itself at every build: each record's question is asked twice, once with
// that record's own question text left out (its keywords and the records
// sharing its answer stay: a paraphrase of what the knowledge base holds),
// and once with every record of its answer left out (a question the
// knowledge base does not hold, which must get nothing); the robot replies
// sellers corrected are asked again too. The gate (answer/RankedGate.h) is
// fitted on one half of the questions and judged on the other, both ways;
// the threshold is the lowest chance above which those judged answers are
// right often enough, with a prior of one wrong answer that a few dozen
// right ones cannot outweigh. A setting can replace it.
#include "answer/AnswerChoice.h"
#include "answer/IndexLayout.h"
#include "answer/RankedGate.h"
#include "answer/RankedIndex.h"
#include "base/Interfaces.h"
#include "kb/KnowledgeBase.h"

#include <QString>

#include <future>
#include <memory>
#include <optional>
#include <vector>

namespace sabeli {

// Share of right answers the derived threshold aims at, on the knowledge
// base's own questions.
inline constexpr double kCalibrationTarget = 0.985;
// Questions asked at most to derive it (spread over the knowledge base).
inline constexpr int kCalibrationQuestions = 1000;
// Fewer sent answers than this say too little to derive from.
inline constexpr int kCalibrationMinimum = 20;
// Wrong answers assumed before any question is asked: a derived threshold
// must keep its answers right with this many more wrong ones among them, so
// it takes some seventy right answers in a row to derive one at 98.5 %.
inline constexpr double kGatePriorWrong = 1.0;
// The threshold when the knowledge base gives too little to derive one (or
// cannot reach the target on its own questions), with the prior gate: its
// chance at a confidence formula of 0.3, for instance the whole question
// covered with a lead of a sixth over the second answer, or three fifths of
// it covered with a lead of a quarter and a fifth of the share.
inline constexpr double kFallbackThreshold = 0.95;

// Two answers the knowledge base's own questions confuse: asked with its
// own text left out, a question of the first answer found the second one
// first. Each answer is named by one of its records (the lower id).
struct ConfusablePair {
    int recordA = 0;
    int recordB = 0;
    int times = 0;  // questions of either answer that found the other first
};

struct Calibration {
    double threshold = kFallbackThreshold;
    bool derived = false;  // false: the fallback
    int asked = 0;         // questions asked that the knowledge base holds
    int notHeld = 0;       // and that it does not hold
    int corrected = 0;     // robot replies a seller corrected, asked again
    int sent = 0;          // of them all, at or above the threshold
    int right = 0;         // of those, right
    // The lowest share of right answers the threshold keeps, with 95 %
    // confidence (Wilson's lower bound over what it sends); 0 when it sends
    // nothing.
    double surelyRight() const;
    std::vector<ConfusablePair> confusable;  // most often confused first
    GateModel gate = GateModel::prior();
    bool learned = false;  // the gate was fitted; false: the prior
};

// One question of a calibration: its confidence and whether its best answer
// was right.
struct CalibrationItem {
    double confidence = 0;
    bool right = false;
    bool notHeld = false;  // a question the knowledge base does not hold
    bool corrected = false;  // a robot reply a seller corrected, asked again
};

// The lowest confidence at which the items at or above it are right at
// least `target` of the time, counting `priorWrong` more wrong ones, with at
// least kCalibrationMinimum of them; the fallback when there is none. Either
// way `sent` and `right` count the items at or above the threshold.
Calibration deriveThreshold(std::vector<CalibrationItem> items, double target = kCalibrationTarget,
                            double priorWrong = 0);

// The threshold in force is kept beside the full-text index with where in
// the knowledge base's journal it was derived, so that a start over an
// unchanged knowledge base takes it up instead of deriving it again.
struct SavedCalibration {
    Calibration calibration;
    qint64 sequence = -1;  // the journal's last change the records held
    int records = 0;       // live records of the index it was derived on
};
std::optional<SavedCalibration> readSavedCalibration(const QString &indexFolder);
bool writeSavedCalibration(const QString &indexFolder, const SavedCalibration &saved);
// The confusable answers of the calibration in force, kept beside it; empty
// when there is none (or before the first calibration).
std::vector<ConfusablePair> readConfusablePairs(const QString &indexFolder);

// What an engine says about one buyer message.
struct RankedChoice {
    Ranking ranking;       // the candidates, best first
    double confidence = 0;
    bool sure = false;
};

class RankedAnswerEngine {
public:
    RankedAnswerEngine(KnowledgeBase &kb, QString indexFolder);
    ~RankedAnswerEngine();
    RankedAnswerEngine(const RankedAnswerEngine &) = delete;
    RankedAnswerEngine &operator=(const RankedAnswerEngine &) = delete;

    // Where the engine says that a new threshold is in force; may be null.
    void setEvents(EventSink *events) { m_events = events; }

    // Brings the index up to the knowledge base: the first time by building
    // it now, with the saved threshold when the knowledge base has not
    // changed since it was derived (else the saved one, or the fallback,
    // answers while the threshold is derived aside); afterwards by applying in place what the change journal holds
    // past the last change applied, whoever made it. A gap in the journal, a
    // pile of changes or a rebuild of the full-text index starts a build
    // aside, and so does the threshold once records changed: until that work
    // is done the index and threshold in force answer, then they are swapped
    // in whole (the changes made meanwhile applied on top).
    void refresh();
    // Builds from the knowledge base now, and derives the threshold.
    void rebuild();
    // Whether a build is under way aside, and waiting for it (then taking it
    // in), for tools and tests.
    bool buildingAside() const { return m_aside.valid(); }
    bool isBuilt() const { return m_built; }
    void finishAside();

    // The threshold in force: the override when set, else the derived one.
    double threshold() const { return m_override.value_or(m_calibration.threshold); }
    // A value from 0 to 1 replaces the derived threshold; none restores it.
    void setThresholdOverride(std::optional<double> value) { m_override = value; }
    const Calibration &calibration() const { return m_calibration; }
    const RankedIndex &index() const { return m_index; }
    // The last journal sequence the index holds; -1 when the knowledge base
    // has no journal.
    qint64 journalApplied() const { return m_applied; }

    // The ranking for a message with the rules sellers rely on: nothing for
    // an empty message, "no" in any letter case or a text that is not
    // searchable (one letter); a message that names a topic makes it the
    // buyer's topic, and records of the buyer's topic go first. `sure` is
    // whether the best answer passes the gate.
    RankedChoice choose(TopicContext &topics, const QString &buyer, const QString &message, int highestKu,
                        int maxAnswers = kCandidateAnswers);

    // What a build gives: the index, its threshold, and where in the journal
    // and in the full-text index's builds it stands.
    struct Built {
        RankedIndex index;
        Calibration calibration;
        qint64 applied = -1;
        QString fullTextBuild;
        bool ok = false;
    };

private:
    void takeAside();
    void buildAtStart();
    void putInForce(const Calibration &calibration);
    void saveCalibration();
    void startAside();
    bool followJournal();
    void applyChange(const KbChange &change);
    QString fullTextBuild() const;

    KnowledgeBase &m_kb;
    QString m_indexFolder;
    EventSink *m_events = nullptr;
    std::unique_ptr<MatchNormaliser> m_normaliser;
    RankedIndex m_index;
    Calibration m_calibration;
    std::optional<double> m_override;
    bool m_built = false;
    quint64 m_builtChanges = 0;   // what a knowledge base without a journal is compared by
    qint64 m_applied = -1;
    QString m_fullTextBuild;
    bool m_thresholdStale = false;
    std::future<Built> m_aside;
};

// Builds over a connection of its own (any thread): the records, the topics,
// and, when `calibrated`, the threshold derived from them.
RankedAnswerEngine::Built buildRankedIndex(KnowledgeBase &kb, const QString &indexFolder, bool calibrated = true);

} // namespace sabeli
