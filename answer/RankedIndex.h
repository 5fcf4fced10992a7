#pragma once
// The ranked engine's index, held in memory: BM25 over the character
// unigrams and bigrams of each record's question and keywords, after the
// match normaliser. Character pieces need no word cutting, so a buyer's
// paraphrase meets a stored question even where a cutter would split the two
// differently; a run of ASCII letters or digits counts as one character.
//
// A ranking collapses records by answer text. An answer scores half by its
// best record and half as one document of all its records' questions and
// keywords (BM25 over answers, with a weaker length norm): an answer asked in
// many ways meets a paraphrase that mixes the words of two of its questions,
// and stands ahead of a near-duplicate answer that has one question alike.
// Each half is taken against the question's score against itself, so the
// score is how much of the question the answer covers. The ranking says how
// sure it is: that cover, how far the answer stands ahead of the second one,
// and how much of the ten best records' score its answer holds.
#include "answer/CompactStore.h"
#include "text/MatchNormaliser.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace sabeli {

inline constexpr double kBm25K1 = 1.2;
inline constexpr double kBm25B = 0.75;
// Answers pool questions of many lengths: their length counts for less.
inline constexpr double kPooledBm25B = 0.5;
// Records of the buyer's remembered topic rank with their score multiplied
// by this: such a record wins over another topic's unless that one scores
// half again as much.
inline constexpr double kPreferredTopicBoost = 1.5;
// The records whose scores the winning answer's share is taken from.
inline constexpr int kShareRecords = 10;
// The candidate list's length.
inline constexpr int kCandidateAnswers = 10;
// The answers ranked by their best record that are scored again as a whole:
// the pooled half rarely lifts an answer from further down.
inline constexpr int kPooledAnswers = 20;

struct RankedRecord {
    int id = 0;
    QString question;      // without keywords
    QStringList keywords;
    QString answer;        // plain
    QString rtf;           // stored rich text, empty when none
    int ku = 0;
    int parent = 0;
};

struct RankedTopic {
    int id = 0;
    QStringList keywords;  // every keyword, the one naming the topic included
};

// A question ready for ranking.
struct RankedQuery {
    std::vector<uint32_t> terms;   // distinct terms the index knows
    std::vector<uint16_t> counts;  // how often each occurs in the question
    double selfScore = 0;          // the question scored as if it were a record
    double pooledSelfScore = 0;    // and as if it were an answer
    bool isEmpty() const { return selfScore <= 0; }
};

struct RankOptions {
    int highestKu = 0;         // records whose KU is above are passed over
    int preferredTopic = 0;    // 0: none
    int leaveOutQuestionOf = -1;  // a record ranked by its keywords alone
    // Every record sharing this record's answer is passed over: its question
    // is then one the knowledge base does not hold.
    int leaveOutAnswerOf = -1;
    int maxAnswers = kCandidateAnswers;
};

struct RankedAnswer {
    int record = -1;   // the answer's best record (position in the index)
    double score = 0;  // ranking score: the cover, topic preference included
    double raw = 0;    // that record's BM25 score
    double pooled = 0; // the answer's BM25 score as one document
    double cover = 0;  // share of the question covered: half each
};

struct Ranking {
    std::vector<RankedAnswer> answers;  // best first, distinct answer texts
    double selfScore = 0;
    double pooledSelfScore = 0;
    double winnerShare = 0;  // of the ten best records' score

    bool isEmpty() const { return answers.empty(); }
    // Share of the question the best answer covers, at most 1.
    double coverage() const;
    // (best - second) / best over distinct answers; 1 without a second.
    double margin() const;
    // 0 to 1: coverage x sqrt(margin) x (1 + share) / 2.
    double confidence() const;
};

class RankedIndex {
public:
    void build(std::vector<RankedRecord> records, std::vector<RankedTopic> topics, MatchNormaliser &normaliser);
    // The same build for records read one at a time, without holding them
    // all: startBuild, addToBuild for each record in order, finishBuild.
    // The index ranks only after finishBuild.
    void startBuild(size_t records);
    void addToBuild(RankedRecord record, MatchNormaliser &normaliser);
    void finishBuild(std::vector<RankedTopic> topics, MatchNormaliser &normaliser);

    // One record in place: an edited record keeps its position, a new one
    // goes after the others. The ranking afterwards is the one a build over
    // the same records in the same order would give.
    void upsert(RankedRecord record, MatchNormaliser &normaliser);
    // The record with this id is gone from every ranking; false when there
    // was none.
    bool remove(int id);
    void upsertTopic(const RankedTopic &topic, MatchNormaliser &normaliser);
    bool removeTopic(int id);

    RankedQuery prepare(QStringView text, MatchNormaliser &normaliser) const;
    // Visits only the records that can still reach the candidate list or the
    // ten best: a term's postings are read for every record only while the
    // terms rarer than it cannot lift a record past the best ones found so
    // far (max-score pruning over each term's highest possible weight).
    Ranking rank(const RankedQuery &query, const RankOptions &options) const;
    // The same ranking, scoring every posting of every term: the reference
    // the pruned ranking must equal, to the last bit.
    Ranking rankEveryPosting(const RankedQuery &query, const RankOptions &options) const;

    // The topic whose keywords cover most of the text (the sum of the
    // lengths of those found in it); the first such topic on a tie; 0 when
    // no keyword occurs.
    int findTopic(QStringView text, MatchNormaliser &normaliser) const;

    // Positions run from 0 to size(); a removed record leaves its position
    // empty (isLive false) rather than moving the others.
    int size() const { return int(m_ids.size()); }
    int liveCount() const { return m_liveCount; }
    bool isLive(int i) const { return m_alive[size_t(i)] != 0; }
    // The record as it was given (an empty one where a record was removed).
    RankedRecord record(int i) const;
    // Parts of a live record without making the whole of it: loops over
    // every record read these.
    int idOf(int i) const { return m_ids[size_t(i)]; }
    int kuOf(int i) const { return m_ku[size_t(i)]; }
    QString questionOf(int i) const;
    // The position of the record with this id; -1 when there is none.
    int positionOf(int id) const;
    // Records sharing an answer text share this number.
    int answerOf(int record) const { return m_answerOf[size_t(record)]; }
    // The live records of an answer.
    int recordsOfAnswer(int answer) const;
    // A record's question and keywords scored as a question against itself.
    double selfScoreOf(int record) const;
    // Terms kept for the records, those an edit or removal left unused
    // included: bounded by about twice the live records' terms.
    size_t heldTerms() const { return m_terms.held(); }

private:
    struct TermCount {
        uint32_t term;
        uint16_t inQuestion;
        uint16_t inKeywords;
    };
    // Packed: the postings are the bulk of the index, and six bytes each
    // instead of eight save a quarter of them.
    struct [[gnu::packed]] Posting {
        uint32_t record;
        uint16_t count;
    };
    using TextSpan = SpanStore<char16_t>::Span;
    using TermSpan = SpanStore<TermCount>::Span;
    struct Topic {
        int id;
        std::vector<std::u32string> keywords;
    };
    struct AnswerTerm {
        uint32_t term;
        uint32_t count;  // over the answer's live records
    };

    // Pieces of a normalised text; 0 marks a break.
    std::vector<uint32_t> pieces(const std::u32string &text);
    std::vector<uint32_t> lookupPieces(const std::u32string &text, std::vector<std::u32string> &unknown) const;
    double weight(double idf, double count, double norm) const;
    double lengthNorm(double length) const;
    double idf(uint32_t term) const;
    double keywordScore(int record, const RankedQuery &query) const;
    // The record's counts of a term; null when the record does not hold it.
    const TermCount *termOf(uint32_t record, uint32_t term) const;
    // The highest weight a term can give any record it occurs in.
    double upperBound(uint32_t term, double idf, double average) const;
    // Ranks the records scored: the candidate list and the winner's share.
    struct Scored {
        uint32_t record;
        double score;  // topic preference included
        double raw;
    };
    Ranking select(std::vector<Scored> &scored, const RankOptions &options, const RankedQuery &query) const;
    // The answer's pooled score; the record left out lends it only its
    // keywords, as it does to its own score.
    double pooledScore(int answer, uint32_t record, const RankedQuery &query, int leftOut) const;
    double answerIdf(uint32_t term) const;
    double pooledNorm(double length) const;
    // Adds a record's terms to its answer's document, or takes them out.
    void pool(size_t position, bool add);
    // The answer number RankOptions::leaveOutAnswerOf names; -1 for none.
    int answerLeftOut(const RankOptions &options) const;
    uint32_t termId(uint64_t key);
    // Takes the record's terms out of the postings and the lengths.
    void forget(size_t position);
    // Counts the record's terms and lengths and, when `post`, adds its
    // postings (a build adds every record's postings at the end, each list
    // sized once).
    void index(size_t position, const RankedRecord &record, MatchNormaliser &normaliser, bool post);
    void post(size_t position);
    void upsert(RankedRecord record, MatchNormaliser &normaliser, bool post);
    std::span<const TermCount> termsOf(size_t position) const { return m_terms.at(m_termSpans[position]); }
    int answerNumber(const QString &answer);
    Topic topicOf(const RankedTopic &t, MatchNormaliser &normaliser) const;

    // Each record's id, question and keywords (one run of text: the number
    // of keywords and each text's length, two units each, then the texts),
    // answer and rich text, the last two kept once per distinct text.
    std::vector<int> m_ids;
    SpanStore<char16_t> m_texts;
    std::vector<TextSpan> m_textSpans;
    TextTable m_answers;  // numbered as m_answerOf
    TextTable m_rtfs;
    std::vector<uint32_t> m_rtfOf;
    std::vector<char> m_alive;
    std::unordered_map<int, int> m_positionOfId;
    int m_liveCount = 0;
    // What the scoring loop reads of each record, apart from the records
    // themselves, so that it walks small arrays.
    std::vector<int> m_answerOf;
    std::vector<int> m_ku;
    std::vector<int> m_parent;
    int m_answerCount = 0;
    std::vector<Topic> m_topics;

    std::unordered_map<std::u32string, uint32_t> m_asciiPieces;
    std::unordered_map<uint64_t, uint32_t> m_termIds;
    std::vector<std::vector<Posting>> m_postings;         // per term, by position
    // Per term, the highest count and the shortest record among its postings
    // since it was first seen: a removal leaves them as bounds.
    std::vector<uint16_t> m_maxCount;
    std::vector<float> m_minLength;
    // Each record's terms, sorted by term. An edit writes them anew and
    // leaves the old ones unused until the store compacts.
    SpanStore<TermCount> m_terms;
    std::vector<TermSpan> m_termSpans;  // per position
    std::vector<float> m_length;                          // per position: terms in question and keywords
    std::vector<float> m_keywordLength;                   // the same for its keywords alone
    double m_totalLength = 0;

    // Every answer as one document, by answer number: the terms of an
    // answer of one record are that record's (m_answerSole), the terms of
    // one of several summed here.
    std::vector<std::vector<AnswerTerm>> m_answerTerms;  // sorted by term
    std::vector<int> m_answerSole;
    std::vector<float> m_answerLength;
    std::vector<int> m_answerRecords;                   // live records
    std::vector<uint32_t> m_answerFrequency;            // per term: answers holding it
    int m_liveAnswers = 0;
    double m_totalAnswerLength = 0;
};

} // namespace sabeli
