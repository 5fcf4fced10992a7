#pragma once
// What the robot keeps about how the knowledge base serves buyers, beside the
// records themselves: the buyer questions it could not answer, how often each
// record was sent (by the robot, or chosen by the seller in the answer panel),
// and the robot's replies that the seller corrected by hand.
//
// Every count is one atomic upsert, so that two seats sharing a server never
// lose each other's counts, and none of it makes what is built from the
// records out of date. The tables come with the first write; a store without
// them reads as empty. The lists are bounded: the oldest rows go first.
#include "kb/KnowledgeBase.h"

#include <QString>

#include <vector>

namespace sabeli {

// The longest key and question kept for an unanswered question.
inline constexpr int kStatisticsTextLength = 255;
// Distinct unanswered questions and corrected replies kept; older ones go.
inline constexpr int kUnansweredKept = 5000;
inline constexpr int kNegativeExamplesKept = 5000;

struct UnansweredQuestion {
    QString key;       // the question as matched (see the caller's normalising)
    QString question;  // as the buyer last wrote it
    int times = 0;
    qint64 firstAt = 0;  // seconds since the epoch
    qint64 lastAt = 0;
    int bestRecord = 0;  // the closest record when it was last asked; 0: none
};

// Similar unanswered questions under the one asked most: its text and best
// candidate, the counts summed, the earliest and latest times of all.
struct UnansweredGroup {
    UnansweredQuestion head;
    int times = 0;
    qint64 firstAt = 0;
    qint64 lastAt = 0;
    std::vector<UnansweredQuestion> members;  // the head first
};

enum class UnansweredOrder { Newest, MostAsked };

// Groups questions whose keys share most of their character pairs (a Dice
// coefficient of at least `similarity` over the pairs of characters; a key of
// one character only matches itself), in the order asked for.
std::vector<UnansweredGroup> groupUnanswered(const std::vector<UnansweredQuestion> &questions,
                                             UnansweredOrder order, double similarity = 0.6);

struct RecordUsage {
    int record = 0;
    int automatic = 0;  // sent by the robot by itself
    int chosen = 0;     // chosen by the seller in the answer panel
    qint64 lastAt = 0;  // seconds since the epoch; 0: never
};

struct NegativeExample {
    QString question;
    int record = 0;  // the record the robot sent
    qint64 at = 0;
};

class KbStatistics {
public:
    explicit KbStatistics(KnowledgeBase &kb) : m_kb(kb) {}

    // One statement each. False with the knowledge base's lastError() set.
    bool countUnanswered(const QString &key, const QString &question, int bestRecord, qint64 at);
    bool forgetUnanswered(const QString &key);
    bool countAutomaticSend(int record, qint64 at);
    bool countPanelChoice(int record, qint64 at);
    bool addNegativeExample(const QString &question, int record, qint64 at);

    // Newest first; `limit` 0: all.
    std::vector<UnansweredQuestion> unanswered(int limit = 0);
    // The usage of every record that was used, by record id.
    std::vector<RecordUsage> usage();
    std::vector<NegativeExample> negativeExamples(int limit = 0);

    // Drops the oldest rows beyond what is kept. The robot does it at start-up.
    bool prune(int unansweredKept = kUnansweredKept, int negativeKept = kNegativeExamplesKept);

private:
    bool ensureTables();
    bool write(const QString &sql, const QStringList &params = {});
    bool countUse(int record, bool automatic, qint64 at);
    RowSet read(const QString &sql);

    KnowledgeBase &m_kb;
    bool m_tablesChecked = false;
    int m_countedSincePrune = 0;
};

} // namespace sabeli
