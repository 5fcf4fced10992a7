/*
 * Keeps a BM25 index over records, each a question with keywords and an answer, and ranks the
 * answers a question points to. Text is split into CJK characters and ASCII runs, and each
 * record's terms are the unigrams and bigrams of those pieces. Records sit at fixed positions with
 * parallel per-position arrays, per-term posting lists in position order, and a pooled document
 * per answer holding the summed terms of its records. Filling goes either through startBuild,
 * addToBuild and finishBuild, or one upsert or remove at a time. prepare turns text into a query,
 * rank or rankEveryPosting score the records, and select rescores the best answers whole into a
 * Ranking.
 */
#include "answer/RankedIndex.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sabeli {

namespace {

// Piece 0 stands for a blank: eachTerm emits no unigram for it and forms no bigram across it.
constexpr uint32_t kBreak = 0;
// Pieces above this are ASCII runs (the ones below are code points).
constexpr uint32_t kFirstAsciiPiece = 0x400000;
// Pieces of a question that the index has never seen.
constexpr uint32_t kFirstUnknownPiece = 0x80000000u;
// Term counts are stored in uint16_t and saturate at this value rather than wrapping.
constexpr uint16_t kMaxCount = 0xFFFF;

bool isAsciiWordChar(char32_t c) {
    return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z');
}

// A unigram key equals the bigram key of the piece followed by kBreak, but no bigram ever has
// kBreak second, so the two kinds never share a key.
uint64_t unigramKey(uint32_t piece) {
    return uint64_t(piece) << 32;
}

uint64_t bigramKey(uint32_t first, uint32_t second) {
    return (uint64_t(first) << 32) | second;
}

// The unigram and bigram keys of pieces, breaks included.
template <typename Visit>
void eachTerm(const std::vector<uint32_t> &pieces, Visit visit) {
    // Pieces [a, b, 0, c] give unigram a, bigram a-b, unigram b and unigram c; nothing links b to
    // c across the break.
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (pieces[i] == kBreak)
            continue;
        visit(unigramKey(pieces[i]));
        if (i + 1 < pieces.size() && pieces[i + 1] != kBreak)
            visit(bigramKey(pieces[i], pieces[i + 1]));
    }
}

// Splits a normalised text into CJK characters and ASCII runs, handing each
// run to `ascii` and each character to `cjk`; a blank gives kBreak.
template <typename Ascii>
std::vector<uint32_t> splitPieces(const std::u32string &text, Ascii ascii) {
    // Text "ab x" gives [id of run "ab", kBreak, code point of x]; a run is the longest stretch of
    // digits and lower-case ASCII letters, and any other character is one piece by itself.
    std::vector<uint32_t> out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const char32_t c = text[i];
        if (c == U' ') {
            out.push_back(kBreak);
            ++i;
        } else if (isAsciiWordChar(c)) {
            size_t end = i;
            while (end < text.size() && isAsciiWordChar(text[end]))
                ++end;
            out.push_back(ascii(text.substr(i, end - i)));
            i = end;
        } else {
            out.push_back(uint32_t(c));
            ++i;
        }
    }
    return out;
}

// A record's question and keywords as one run of text: the number of
// keywords and the length of each text, each in two units, then the texts.
void packTexts(const QString &question, const QStringList &keywords, std::vector<char16_t> &out) {
    // Each number is split into its high and low 16 bits; question "hi" with keywords "a" and "bc"
    // packs as 0,2 then 0,2 then 0,1 then 0,2 then the units of "hi", "a" and "bc".
    out.clear();
    const auto number = [&](size_t n) {
        out.push_back(char16_t(n >> 16));
        out.push_back(char16_t(n & 0xFFFF));
    };
    number(size_t(keywords.size()));
    number(size_t(question.size()));
    for (const QString &k : keywords)
        number(size_t(k.size()));
    out.insert(out.end(), question.utf16(), question.utf16() + question.size());
    for (const QString &k : keywords)
        out.insert(out.end(), k.utf16(), k.utf16() + k.size());
}

// An empty run leaves question and keywords untouched; keywords are appended to, not replaced.
void unpackTexts(std::span<const char16_t> run, QString &question, QStringList &keywords) {
    if (run.empty())
        return;
    size_t at = 0;
    const auto number = [&] {
        const size_t n = (size_t(run[at]) << 16) | run[at + 1];
        at += 2;
        return n;
    };
    // lengths[0] holds the question's length and lengths[1..count] the keywords', matching the
    // order packTexts wrote them in.
    const size_t count = number();
    std::vector<size_t> lengths(count + 1);
    for (size_t &length : lengths)
        length = number();
    const auto take = [&](size_t length) {
        QString text(reinterpret_cast<const QChar *>(run.data() + at), qsizetype(length));
        at += length;
        return text;
    };
    question = take(lengths[0]);
    keywords.reserve(qsizetype(count));
    for (size_t k = 1; k <= count; ++k)
        keywords.append(take(lengths[k]));
}

} // namespace

// Capped at 1 because a best answer's cover can pass 1 when its record is longer than the
// question.
double Ranking::coverage() const {
    if (answers.empty() || selfScore <= 0)
        return 0;
    return std::min(1.0, answers.front().cover);
}

// The best answer's relative lead over the second: best 0.8 and second 0.6 give 0.25, and a lone
// answer counts as a full lead of 1.
double Ranking::margin() const {
    if (answers.empty() || answers.front().score <= 0)
        return 0;
    if (answers.size() < 2)
        return 1;
    return (answers[0].score - answers[1].score) / answers[0].score;
}

// Coverage 0.9, margin 0.25 and winnerShare 0.6 give 0.9 × 0.5 × 1.6 / 2 = 0.36; a margin of 0
// makes the result 0.
double Ranking::confidence() const {
    // A tie between two answers is never sure, whatever else speaks for it;
    // the share of the ten best records only adds to a lead.
    return coverage() * std::sqrt(margin()) * (1 + winnerShare) / 2;
}

// Gives each new ASCII run the next id from kFirstAsciiPiece and keeps it in m_asciiPieces; ids
// are never handed out again, even when every record using the run is gone.
std::vector<uint32_t> RankedIndex::pieces(const std::u32string &text) {
    return splitPieces(text, [&](const std::u32string &run) {
        const auto [it, added] = m_asciiPieces.emplace(run, kFirstAsciiPiece + uint32_t(m_asciiPieces.size()));
        return it->second;
    });
}

// Leaves the index unchanged; a run seen twice in the same text gets the same unknown id both
// times, so its bigrams still pair up consistently.
std::vector<uint32_t> RankedIndex::lookupPieces(const std::u32string &text,
                                                std::vector<std::u32string> &unknown) const {
    return splitPieces(text, [&](const std::u32string &run) {
        const auto found = m_asciiPieces.find(run);
        if (found != m_asciiPieces.end())
            return found->second;
        const auto seen = std::find(unknown.begin(), unknown.end(), run);
        if (seen == unknown.end())
            unknown.push_back(run);
        return kFirstUnknownPiece + uint32_t(seen - unknown.begin());
    });
}

// BM25 length normalisation against the mean term count of live records, with a mean of 1 taken
// when there are none.
double RankedIndex::lengthNorm(double length) const {
    const double average = m_liveCount > 0 && m_totalLength > 0 ? m_totalLength / double(m_liveCount) : 1;
    return kBm25K1 * (1 - kBm25B + kBm25B * length / average);
}

// Rises with count but saturates: with norm equal to K1 the term can never give more than idf ×
// (K1 + 1).
double RankedIndex::weight(double idf, double count, double norm) const {
    return idf * count * (kBm25K1 + 1) / (count + norm);
}

// The document frequency is the posting list's length, which covers live records only once
// finishBuild or upsert has posted them; the 1 inside the log keeps the value positive even for a
// term in every record.
double RankedIndex::idf(uint32_t term) const {
    const double frequency = double(m_postings[term].size());
    return std::log(1 + (double(m_liveCount) - frequency + 0.5) / (frequency + 0.5));
}

// New term ids are handed out in order, and the four per-term arrays grow by one in step with them
// so they can be indexed by term id.
uint32_t RankedIndex::termId(uint64_t key) {
    const auto [it, added] = m_termIds.emplace(key, uint32_t(m_termIds.size()));
    if (added) {
        m_postings.emplace_back();
        m_answerFrequency.push_back(0);
        // m_maxCount only ever rises and m_minLength only ever falls, even when records are
        // forgotten, so upperBound stays an upper bound, only a looser one.
        m_maxCount.push_back(0);
        m_minLength.push_back(std::numeric_limits<float>::max());
    }
    return it->second;
}

int RankedIndex::answerNumber(const QString &answer) {
    const int number = int(m_answers.intern(answer));
    // A number equal to the count known so far marks a new answer, so the per-answer arrays grow
    // by one in step with the answer numbers.
    if (number == m_answerCount) {
        // A new answer: an empty document of its own.
        m_answerTerms.emplace_back();
        m_answerLength.push_back(0);
        m_answerRecords.push_back(0);
        m_answerSole.push_back(-1);
        m_answerCount = int(m_answers.size());
    }
    return number;
}

// A removed or replaced-out position gives a default RankedRecord.
RankedRecord RankedIndex::record(int i) const {
    const size_t position = size_t(i);
    RankedRecord r;
    if (!m_alive[position])
        return r;
    r.id = m_ids[position];
    unpackTexts(m_texts.at(m_textSpans[position]), r.question, r.keywords);
    r.answer = m_answers.text(uint32_t(m_answerOf[position])).toString();
    r.rtf = m_rtfs.text(m_rtfOf[position]).toString();
    r.ku = m_ku[position];
    r.parent = m_parent[position];
    return r;
}

QString RankedIndex::questionOf(int i) const {
    QString question;
    QStringList keywords;
    if (m_alive[size_t(i)])
        unpackTexts(m_texts.at(m_textSpans[size_t(i)]), question, keywords);
    return question;
}

int RankedIndex::positionOf(int id) const {
    const auto found = m_positionOfId.find(id);
    return found == m_positionOfId.end() ? -1 : found->second;
}

// Any previous content is dropped by startBuild before the records are added.
void RankedIndex::build(std::vector<RankedRecord> records, std::vector<RankedTopic> topics,
                        MatchNormaliser &normaliser) {
    startBuild(records.size());
    for (RankedRecord &r : records)
        addToBuild(std::move(r), normaliser);
    finishBuild(std::move(topics), normaliser);
}

void RankedIndex::startBuild(size_t n) {
    *this = RankedIndex();
    m_ids.reserve(n);
    m_textSpans.reserve(n);
    m_rtfOf.reserve(n);
    m_alive.reserve(n);
    m_answerOf.reserve(n);
    m_ku.reserve(n);
    m_parent.reserve(n);
    m_termSpans.reserve(n);
    m_length.reserve(n);
    m_keywordLength.reserve(n);
}

// Counts and pools the record's terms but posts nothing, so posting lists and idf stay empty until
// finishBuild.
void RankedIndex::addToBuild(RankedRecord record, MatchNormaliser &normaliser) {
    upsert(std::move(record), normaliser, false);
}

// Counting the postings of each term first lets every list be reserved once at its final size.
void RankedIndex::finishBuild(std::vector<RankedTopic> topics, MatchNormaliser &normaliser) {
    // Each posting list at its final size, then filled in position order as
    // one upsert after another would leave it.
    std::vector<uint32_t> postings(m_postings.size(), 0);
    for (size_t position = 0; position < m_termSpans.size(); ++position)
        for (const TermCount &tc : termsOf(position))
            ++postings[tc.term];
    for (size_t term = 0; term < postings.size(); ++term)
        m_postings[term].reserve(postings[term]);
    // Positions are posted in rising order, so each posting goes at the end of its list.
    for (size_t position = 0; position < m_termSpans.size(); ++position)
        if (m_alive[position])
            post(position);
    m_topics.reserve(topics.size());
    for (const RankedTopic &t : topics)
        m_topics.push_back(topicOf(t, normaliser));
}

void RankedIndex::upsert(RankedRecord record, MatchNormaliser &normaliser) {
    upsert(std::move(record), normaliser, true);
}

// A record whose packed question and keywords match the live held ones keeps its terms and
// postings; any other known id is forgotten and indexed again at the same position, and an unknown
// id gets a new position at the end.
void RankedIndex::upsert(RankedRecord record, MatchNormaliser &normaliser, bool post) {
    int position = positionOf(record.id);
    // One buffer per thread, reused across calls to avoid a fresh allocation for every record.
    thread_local std::vector<char16_t> texts;
    packTexts(record.question, record.keywords, texts);
    if (position >= 0 && m_alive[size_t(position)]) {
        const std::span<const char16_t> held = m_texts.at(m_textSpans[size_t(position)]);
        if (std::equal(held.begin(), held.end(), texts.begin(), texts.end())) {
            // The answer, its kind or its topic changed: the terms and every
            // posting stay as they are; the terms move to the new answer's
            // document.
            const int answer = answerNumber(record.answer);
            if (answer != m_answerOf[size_t(position)]) {
                // Taking the terms out of the old answer's pooled document before changing
                // m_answerOf matters, since pool reads the answer number from the position.
                pool(size_t(position), false);
                m_answerOf[size_t(position)] = answer;
                pool(size_t(position), true);
            }
            m_rtfOf[size_t(position)] = m_rtfs.intern(record.rtf);
            m_ku[size_t(position)] = record.ku;
            m_parent[size_t(position)] = record.parent;
            return;
        }
    }
    if (position >= 0) {
        forget(size_t(position));
    } else {
        position = size();
        m_ids.push_back(record.id);
        m_textSpans.emplace_back();
        m_rtfOf.push_back(0);
        m_alive.push_back(0);
        m_answerOf.push_back(-1);
        m_ku.push_back(0);
        m_parent.push_back(0);
        m_termSpans.emplace_back();
        m_length.push_back(0);
        m_keywordLength.push_back(0);
        m_positionOfId.emplace(record.id, position);
    }
    m_answerOf[size_t(position)] = answerNumber(record.answer);
    m_rtfOf[size_t(position)] = m_rtfs.intern(record.rtf);
    m_ku[size_t(position)] = record.ku;
    m_parent[size_t(position)] = record.parent;
    // Set again because remove zeroes the id of a slot it leaves.
    m_ids[size_t(position)] = record.id;
    m_textSpans[size_t(position)] = m_texts.add(texts);
    index(size_t(position), record, normaliser, post);
}

// The slot stays, marked dead, and is never reused; size() goes on counting it, and the same id
// upserted later gets a new position.
bool RankedIndex::remove(int id) {
    const int position = positionOf(id);
    if (position < 0)
        return false;
    forget(size_t(position));
    m_positionOfId.erase(id);
    m_ids[size_t(position)] = 0;
    return true;
}

// Calling it on a dead position does nothing, so it cannot count a record out twice.
void RankedIndex::forget(size_t position) {
    if (!m_alive[position])
        return;
    // Runs before the term span is released, because pool reads the record's terms.
    pool(position, false);
    for (const TermCount &tc : termsOf(position)) {
        std::vector<Posting> &list = m_postings[tc.term];
        // Posting lists are in position order, so the record's posting is found by binary search.
        const auto it = std::lower_bound(list.begin(), list.end(), uint32_t(position),
                                         [](const Posting &p, uint32_t r) { return p.record < r; });
        if (it != list.end() && it->record == position)
            list.erase(it);
    }
    m_terms.release(m_termSpans[position], m_termSpans);
    m_texts.release(m_textSpans[position], m_textSpans);
    m_totalLength -= m_length[position];
    m_length[position] = 0;
    m_keywordLength[position] = 0;
    m_alive[position] = 0;
    --m_liveCount;
}

// Terms come out sorted by id with counts split between question and keywords; the length counts
// every unigram and bigram occurrence, so question pieces [a, b] give terms a, a-b and b and a
// length of 3.
void RankedIndex::index(size_t position, const RankedRecord &record, MatchNormaliser &normaliser, bool post) {
    // The record's terms, counted in its question and in its keywords.
    std::vector<std::pair<uint32_t, bool>> seen;  // term, from the keywords
    eachTerm(pieces(normaliser.normalise(record.question)),
             [&](uint64_t key) { seen.emplace_back(termId(key), false); });
    for (const QString &keyword : record.keywords)
        eachTerm(pieces(normaliser.normalise(keyword)), [&](uint64_t key) { seen.emplace_back(termId(key), true); });
    // Sorting puts each term's occurrences together, question ones before keyword ones, so one
    // pass can count them.
    std::sort(seen.begin(), seen.end());
    thread_local std::vector<TermCount> terms;
    terms.clear();
    double length = 0, keywordLength = 0;
    for (const auto &[term, fromKeywords] : seen) {
        if (terms.empty() || terms.back().term != term)
            terms.push_back({term, 0, 0});
        uint16_t &count = fromKeywords ? terms.back().inKeywords : terms.back().inQuestion;
        // Adds 1 but stops at kMaxCount, so 65535 stays 65535 instead of wrapping to 0.
        count = std::min<uint16_t>(kMaxCount - 1, count) + 1;
        length += 1;
        keywordLength += fromKeywords ? 1 : 0;
    }
    m_termSpans[position] = m_terms.add(terms);
    m_length[position] = float(length);
    m_keywordLength[position] = float(keywordLength);
    m_totalLength += length;
    m_alive[position] = 1;
    ++m_liveCount;
    pool(position, true);
    if (post)
        this->post(position);
}

// Also feeds the per-term maximum count and minimum length that upperBound relies on.
void RankedIndex::post(size_t position) {
    const float length = m_length[position];
    for (const TermCount &tc : termsOf(position)) {
        const uint32_t count = uint32_t(tc.inQuestion) + tc.inKeywords;
        const Posting posting{uint32_t(position), uint16_t(std::min<uint32_t>(count, kMaxCount))};
        m_maxCount[tc.term] = std::max(m_maxCount[tc.term], posting.count);
        m_minLength[tc.term] = std::min(m_minLength[tc.term], length);
        std::vector<Posting> &list = m_postings[tc.term];
        // Postings stay in position order: a new record's go at the end.
        if (list.empty() || list.back().record < position)
            list.push_back(posting);
        else
            list.insert(std::lower_bound(list.begin(), list.end(), uint32_t(position),
                                         [](const Posting &p, uint32_t r) { return p.record < r; }),
                        posting);
    }
}

// An answer's pooled document takes one of two shapes: with one record and an empty term list,
// that record's terms serve as the document and m_answerSole names it; otherwise m_answerTerms
// holds summed counts, sorted by term. m_answerFrequency counts, per term, the answers whose
// document holds it.
void RankedIndex::pool(size_t position, bool add) {
    const size_t answer = size_t(m_answerOf[position]);
    std::vector<AnswerTerm> &terms = m_answerTerms[answer];
    int &records = m_answerRecords[answer];
    const std::span<const TermCount> recordTerms = termsOf(position);
    // An answer of one record has that record's terms as its document: most
    // answers are so, and their terms are not held twice.
    const bool alone = records == 1 && terms.empty();
    // A first record makes the answer alone; its terms count toward answer frequency but are not
    // copied.
    if (add && records == 0) {
        m_answerSole[answer] = int(position);
        for (const TermCount &tc : recordTerms)
            ++m_answerFrequency[tc.term];
    } else if (!add && alone) {
        for (const TermCount &tc : recordTerms)
            --m_answerFrequency[tc.term];
    } else {
        // A second record arrives: the sole record's terms, already sorted and already counted in
        // answer frequency, are copied into the term list before the new record is merged in.
        if (add && alone && m_answerSole[answer] >= 0)
            for (const TermCount &tc : termsOf(size_t(m_answerSole[answer])))
                terms.push_back({tc.term, uint32_t(tc.inQuestion) + tc.inKeywords});
        for (const TermCount &tc : recordTerms) {
            const uint32_t count = uint32_t(tc.inQuestion) + tc.inKeywords;
            auto it = std::lower_bound(terms.begin(), terms.end(), tc.term,
                                       [](const AnswerTerm &at, uint32_t t) { return at.term < t; });
            const bool held = it != terms.end() && it->term == tc.term;
            if (add) {
                if (!held) {
                    it = terms.insert(it, {tc.term, 0});
                    ++m_answerFrequency[tc.term];
                }
                it->count += count;
            } else if (held) {
                // Counts are subtracted without going below 0; a term whose count reaches 0 leaves
                // the document and its answer frequency drops.
                it->count -= std::min(it->count, count);
                if (it->count == 0) {
                    terms.erase(it);
                    --m_answerFrequency[tc.term];
                }
            }
        }
    }
    const double length = m_length[position];
    if (add) {
        // m_liveAnswers counts answers with at least one live record.
        if (records++ == 0)
            ++m_liveAnswers;
        m_answerLength[answer] += float(length);
        m_totalAnswerLength += length;
    } else {
        if (--records == 0)
            --m_liveAnswers;
        // The one left has no terms: there is nothing of it to copy.
        if (records == 1 && terms.empty() && !alone)
            m_answerSole[answer] = -1;
        m_answerLength[answer] -= float(length);
        m_totalAnswerLength -= length;
    }
}

// Any number outside the known answers, -1 included, gives 0.
int RankedIndex::recordsOfAnswer(int answer) const {
    return answer >= 0 && answer < m_answerCount ? m_answerRecords[size_t(answer)] : 0;
}

// The record scored against itself, the most any query could win from it.
double RankedIndex::selfScoreOf(int record) const {
    if (record < 0 || record >= size() || !m_alive[size_t(record)])
        return 0;
    const double norm = lengthNorm(m_length[size_t(record)]);
    double score = 0;
    for (const TermCount &tc : termsOf(size_t(record)))
        score += weight(idf(tc.term), double(tc.inQuestion) + tc.inKeywords, norm);
    return score;
}

// The same formula as idf, with answers as the documents and live answers as their count.
double RankedIndex::answerIdf(uint32_t term) const {
    const double frequency = double(m_answerFrequency[term]);
    return std::log(1 + (double(m_liveAnswers) - frequency + 0.5) / (frequency + 0.5));
}

double RankedIndex::pooledNorm(double length) const {
    const double average =
        m_liveAnswers > 0 && m_totalAnswerLength > 0 ? m_totalAnswerLength / double(m_liveAnswers) : 1;
    return kBm25K1 * (1 - kPooledBm25B + kPooledBm25B * length / average);
}

// BM25 of the query's terms over the answer's pooled document. With the record at leftOut in this
// answer, that record's question counts and question length are taken out, so the answer scores as
// if the question had never been asked while its keywords remain.
double RankedIndex::pooledScore(int answer, uint32_t record, const RankedQuery &query, int leftOut) const {
    const std::vector<AnswerTerm> &terms = m_answerTerms[size_t(answer)];
    // Alone, the record is the answer's document.
    const bool alone = m_answerRecords[size_t(answer)] == 1 && terms.empty();
    // leftOut from another answer, or out of range, leaves the score whole.
    const bool keywordsOnly = leftOut >= 0 && leftOut < size() && m_alive[size_t(leftOut)] &&
                              m_answerOf[size_t(leftOut)] == answer;
    double length = m_answerLength[size_t(answer)];
    if (keywordsOnly)
        length -= m_length[size_t(leftOut)] - m_keywordLength[size_t(leftOut)];
    const double norm = pooledNorm(length);
    double score = 0;
    for (const uint32_t term : query.terms) {
        double count = 0;
        if (alone) {
            const TermCount *tc = termOf(record, term);
            if (!tc)
                continue;
            count = double(tc->inQuestion) + tc->inKeywords;
        } else {
            const auto it = std::lower_bound(terms.begin(), terms.end(), term,
                                             [](const AnswerTerm &at, uint32_t t) { return at.term < t; });
            if (it == terms.end() || it->term != term)
                continue;
            count = it->count;
        }
        if (keywordsOnly)
            if (const TermCount *tc = termOf(uint32_t(leftOut), term))
                count -= tc->inQuestion;
        if (count > 0)
            score += weight(answerIdf(term), count, norm);
    }
    return score;
}

// Keywords that normalise to nothing are dropped, as an empty keyword would be found in every
// text.
RankedIndex::Topic RankedIndex::topicOf(const RankedTopic &t, MatchNormaliser &normaliser) const {
    Topic topic{t.id, {}};
    for (const QString &k : t.keywords) {
        std::u32string normalised = normaliser.normalise(k);
        if (!normalised.empty())
            topic.keywords.push_back(std::move(normalised));
    }
    return topic;
}

// A topic with the same id is replaced in place; otherwise it is appended.
void RankedIndex::upsertTopic(const RankedTopic &topic, MatchNormaliser &normaliser) {
    for (Topic &t : m_topics)
        if (t.id == topic.id) {
            t = topicOf(topic, normaliser);
            return;
        }
    m_topics.push_back(topicOf(topic, normaliser));
}

bool RankedIndex::removeTopic(int id) {
    const auto it = std::find_if(m_topics.begin(), m_topics.end(), [id](const Topic &t) { return t.id == id; });
    if (it == m_topics.end())
        return false;
    m_topics.erase(it);
    return true;
}

// Keys are sorted so equal ones lie together: keys [k1, k1, k2] give k1 with count 2 and k2 with
// count 1. Terms no record holds add to both self scores at the rarest idf but not to the query's
// terms, so no record can cover them.
RankedQuery RankedIndex::prepare(QStringView text, MatchNormaliser &normaliser) const {
    RankedQuery query;
    std::vector<std::u32string> unknownRuns;
    std::vector<uint64_t> keys;
    eachTerm(lookupPieces(normaliser.normalise(text), unknownRuns), [&](uint64_t key) { keys.push_back(key); });
    std::sort(keys.begin(), keys.end());

    // The question as a record of its own: each distinct term once, with its
    // count; a term no record has weighs as the rarest.
    const double norm = lengthNorm(double(keys.size()));
    const double unseenIdf = std::log(1 + (double(m_liveCount) + 0.5) / 0.5);
    const double pooledNorm = this->pooledNorm(double(keys.size()));
    const double unseenAnswerIdf = std::log(1 + (double(m_liveAnswers) + 0.5) / 0.5);
    for (size_t i = 0; i < keys.size();) {
        size_t j = i;
        while (j < keys.size() && keys[j] == keys[i])
            ++j;
        const uint16_t count = uint16_t(std::min<size_t>(j - i, kMaxCount));
        const auto found = m_termIds.find(keys[i]);
        const double idf = found == m_termIds.end() ? unseenIdf : this->idf(found->second);
        query.selfScore += weight(idf, count, norm);
        query.pooledSelfScore +=
            weight(found == m_termIds.end() ? unseenAnswerIdf : answerIdf(found->second), count, pooledNorm);
        if (found != m_termIds.end()) {
            query.terms.push_back(found->second);
            query.counts.push_back(count);
        }
        i = j;
    }
    return query;
}

// Binary search, as index stores each record's terms sorted by id.
const RankedIndex::TermCount *RankedIndex::termOf(uint32_t record, uint32_t term) const {
    const std::span<const TermCount> terms = termsOf(record);
    const auto it = std::lower_bound(terms.begin(), terms.end(), term,
                                     [](const TermCount &tc, uint32_t t) { return tc.term < t; });
    return it != terms.end() && it->term == term ? &*it : nullptr;
}

// BM25 over the keyword counts only, normalised by keyword length.
double RankedIndex::keywordScore(int record, const RankedQuery &query) const {
    const double norm = lengthNorm(m_keywordLength[size_t(record)]);
    double score = 0;
    for (uint32_t term : query.terms) {
        const TermCount *tc = termOf(uint32_t(record), term);
        if (tc && tc->inKeywords > 0)
            score += weight(idf(term), tc->inKeywords, norm);
    }
    return score;
}

// Highest count and shortest length give the most a term can weigh in any record, since weight
// rises with count and falls as norm grows.
double RankedIndex::upperBound(uint32_t term, double idf, double average) const {
    const double norm = kBm25K1 * (1 - kBm25B + kBm25B * double(m_minLength[term]) / average);
    return weight(idf, m_maxCount[term], norm);
}

// Scores every posting of every query term. A record's float score starts at 0 and each weight is
// positive, so its first posting is when it turns up as 0 and is added to touched.
Ranking RankedIndex::rankEveryPosting(const RankedQuery &query, const RankOptions &options) const {
    if (query.terms.empty() || m_liveCount == 0) {
        Ranking ranking;
        ranking.selfScore = query.selfScore;
        ranking.pooledSelfScore = query.pooledSelfScore;
        return ranking;
    }
    std::vector<float> scores(m_ids.size(), 0.f);
    std::vector<uint32_t> touched;
    const double average = m_totalLength > 0 ? m_totalLength / double(m_liveCount) : 1;
    for (uint32_t term : query.terms) {
        const double termIdf = idf(term);
        for (const Posting &posting : m_postings[term]) {
            if (scores[posting.record] == 0.f)
                touched.push_back(posting.record);
            const float norm = float(kBm25K1 * (1 - kBm25B + kBm25B * m_length[posting.record] / average));
            scores[posting.record] += float(weight(termIdf, posting.count, norm));
        }
    }
    // A record asked with its own question left out keeps only its keyword score.
    const int leftOut = options.leaveOutQuestionOf;
    if (leftOut >= 0 && leftOut < size() && scores[size_t(leftOut)] > 0.f)
        scores[size_t(leftOut)] = float(keywordScore(leftOut, query));

    const int skippedAnswer = answerLeftOut(options);
    std::vector<Scored> scored;
    scored.reserve(touched.size());
    for (uint32_t r : touched) {
        if (m_ku[r] > options.highestKu || m_answerOf[r] == skippedAnswer || scores[r] <= 0.f)
            continue;
        const double raw = scores[r];
        const bool preferred = options.preferredTopic != 0 && m_parent[r] == options.preferredTopic;
        scored.push_back({r, preferred ? raw * kPreferredTopicBoost : raw, raw});
    }
    return select(scored, options, query);
}

// The answer of the record named by leaveOutAnswerOf, or -1, which matches no record.
int RankedIndex::answerLeftOut(const RankOptions &options) const {
    const int r = options.leaveOutAnswerOf;
    return r >= 0 && r < size() ? m_answerOf[size_t(r)] : -1;
}

// Keeps each answer's best record, rescores at least kPooledAnswers answers by cover, keeps the
// best maxAnswers (at least 1), then measures how much of the ten best records' score falls to the
// winning answer.
Ranking RankedIndex::select(std::vector<Scored> &scored, const RankOptions &options, const RankedQuery &query) const {
    Ranking ranking;
    ranking.selfScore = query.selfScore;
    ranking.pooledSelfScore = query.pooledSelfScore;
    if (scored.empty())
        return ranking;
    // Best first; on equal scores the earlier record. A total order, so the
    // result does not depend on the order the records were scored in.
    const auto better = [](const Scored &a, const Scored &b) {
        // The same order for any input order, so equal scores cannot make the result depend on how
        // records were gathered.
        return a.score != b.score ? a.score > b.score : a.record < b.record;
    };

    // The best record of each answer; the slots are left empty again for
    // the next ranking on this thread.
    thread_local std::vector<int> slotOfAnswer;
    // The slots are indexed by answer number and reset to -1 after use, so the next call on the
    // thread finds them empty.
    if (slotOfAnswer.size() < size_t(m_answerCount))
        slotOfAnswer.resize(size_t(m_answerCount), -1);
    std::vector<Scored> best;
    for (const Scored &s : scored) {
        int &slot = slotOfAnswer[size_t(m_answerOf[s.record])];
        if (slot < 0) {
            slot = int(best.size());
            best.push_back(s);
        } else if (better(s, best[size_t(slot)])) {
            best[size_t(slot)] = s;
        }
    }
    for (const Scored &s : best)
        slotOfAnswer[size_t(m_answerOf[s.record])] = -1;
    // The answers strongest by their best record are scored again whole.
    const size_t wanted = std::min(best.size(), size_t(std::max(1, options.maxAnswers)));
    const size_t pooled = std::min(best.size(), std::max(wanted, size_t(kPooledAnswers)));
    std::partial_sort(best.begin(), best.begin() + std::ptrdiff_t(pooled), best.end(), better);
    ranking.answers.reserve(pooled);
    for (size_t i = 0; i < pooled; ++i) {
        RankedAnswer a;
        a.record = int(best[i].record);
        a.raw = best[i].raw;
        a.pooled = pooledScore(m_answerOf[best[i].record], best[i].record, query, options.leaveOutQuestionOf);
        // Raw 6 against a self score of 10 gives 0.6, pooled 8 against 10 gives 0.8, and the cover
        // is their mean, 0.7.
        const double ofRecord = query.selfScore > 0 ? a.raw / query.selfScore : 0;
        const double ofAnswer = query.pooledSelfScore > 0 ? a.pooled / query.pooledSelfScore : 0;
        a.cover = (ofRecord + ofAnswer) / 2;
        const bool preferred = options.preferredTopic != 0 && m_parent[best[i].record] == options.preferredTopic;
        a.score = preferred ? a.cover * kPreferredTopicBoost : a.cover;
        ranking.answers.push_back(a);
    }
    std::sort(ranking.answers.begin(), ranking.answers.end(), [](const RankedAnswer &a, const RankedAnswer &b) {
        return a.score != b.score ? a.score > b.score : a.record < b.record;
    });
    ranking.answers.resize(wanted);

    // Boosted record scores, one answer possibly holding several: top scores 5, 3 and 2 with the 5
    // and the 2 from the winner give a winnerShare of 0.7.
    const size_t top = std::min(scored.size(), size_t(kShareRecords));
    std::partial_sort(scored.begin(), scored.begin() + std::ptrdiff_t(top), scored.end(), better);
    const int winner = m_answerOf[size_t(ranking.answers.front().record)];
    double all = 0, won = 0;
    for (size_t i = 0; i < top; ++i) {
        all += scored[i].score;
        if (m_answerOf[scored[i].record] == winner)
            won += scored[i].score;
    }
    ranking.winnerShare = all > 0 ? won / all : 0;
    return ranking;
}

namespace {

// The best scores of distinct answers seen so far, `size` of them at most:
// the lowest of a full set is a score a record must beat to matter.
class BestAnswers {
public:
    explicit BestAnswers(size_t size) : m_size(size) { m_entries.reserve(size); }
    // An answer already held keeps its higher score; a full set replaces its lowest entry only for
    // a higher score.
    void offer(int answer, double score) {
        for (Entry &e : m_entries)
            if (e.answer == answer) {
                e.score = std::max(e.score, score);
                return;
            }
        if (m_entries.size() < m_size) {
            m_entries.push_back({answer, score});
            return;
        }
        const auto lowest = std::min_element(m_entries.begin(), m_entries.end(),
                                             [](const Entry &a, const Entry &b) { return a.score < b.score; });
        if (score > lowest->score)
            *lowest = {answer, score};
    }
    // 0 until the set is full.
    double floor() const {
        if (m_entries.size() < m_size)
            return 0;
        double low = m_entries.front().score;
        for (const Entry &e : m_entries)
            low = std::min(low, e.score);
        return low;
    }

private:
    struct Entry {
        int answer;
        double score;
    };
    size_t m_size;
    std::vector<Entry> m_entries;
};

// Rounding in the float sums a record's score is made of stays far below this.
constexpr double kBoundSlack = 1 + 1e-4;

} // namespace

// Why the pruning keeps the ranking exact: a record is left out only when
// its highest possible score is below the lowest of the best distinct
// answers (as many as the candidate list and the ten best records need),
// taken over scores known to be no higher than the final ones. Such a record
// can enter neither the candidate list nor the ten best records, nor become
// its answer's best record in the list. Every record kept is scored as
// rankEveryPosting scores it: the same float sum, in the query's term order.
Ranking RankedIndex::rank(const RankedQuery &query, const RankOptions &options) const {
    // Reads terms strongest first until the floor of the best answers exceeds what any unseen
    // record could still gain, then updates only the records found, pruning each that cannot reach
    // the floor, and finally scores the survivors whole.
    if (query.terms.empty() || m_liveCount == 0) {
        Ranking ranking;
        ranking.selfScore = query.selfScore;
        ranking.pooledSelfScore = query.pooledSelfScore;
        return ranking;
    }
    const double average = m_totalLength > 0 ? m_totalLength / double(m_liveCount) : 1;
    const size_t n = query.terms.size();
    std::vector<double> idfs(n);
    std::vector<double> bounds(n);
    std::vector<size_t> order(n);  // strongest term first
    for (size_t k = 0; k < n; ++k) {
        idfs[k] = idf(query.terms[k]);
        bounds[k] = upperBound(query.terms[k], idfs[k], average) * kBoundSlack;
        order[k] = k;
    }
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return bounds[a] > bounds[b]; });
    // Bounds 3, 2 and 1 give 6, 3, 1 and 0: the most a record can still gain from the terms not
    // yet read.
    std::vector<double> boundFrom(n + 1, 0);  // the sum of the bounds of order[k..]
    for (size_t k = n; k-- > 0;)
        boundFrom[k] = boundFrom[k + 1] + bounds[order[k]];
    // With a preferred topic any record might be boosted, so every bound is scaled by the boost.
    const double boost = options.preferredTopic != 0 ? kPreferredTopicBoost : 1;
    const auto boosted = [&](uint32_t record, double score) {
        return options.preferredTopic != 0 && m_parent[record] == options.preferredTopic ? score * kPreferredTopicBoost
                                                                                          : score;
    };

    // Scores so far, of the terms read: never above a record's final score.
    thread_local std::vector<double> partial;
    thread_local std::vector<uint32_t> touched;
    if (partial.size() < m_ids.size())
        partial.resize(m_ids.size(), 0);
    touched.clear();
    // As many answers as the longest of the three lists select builds, so the floor is safe for
    // all of them.
    BestAnswers bestAnswers(size_t(std::max({options.maxAnswers, kShareRecords, kPooledAnswers})));
    const int leftOut = options.leaveOutQuestionOf;
    // A score at or below the floor of a full set changes nothing in it.
    double floorSoFar = 0;
    const auto offer = [&](uint32_t r) {
        // A lower bound on the record's final boosted score; the record at leftOut is not offered,
        // since its final score is its keyword score, which may be lower.
        const double atLeast = boosted(r, partial[r]) / kBoundSlack;
        // Until the set is full the floor is 0 and every score is offered.
        if (int(r) != leftOut && (atLeast > floorSoFar || floorSoFar == 0)) {
            bestAnswers.offer(m_answerOf[r], atLeast);
            floorSoFar = bestAnswers.floor();
        }
    };

    // Terms are read strongest first while a record none of them named could
    // still matter; the rest only add to the records already found.
    const int skippedAnswer = answerLeftOut(options);
    size_t read = 0;
    for (; read < n; ++read) {
        // An untouched record has partial 0, so boundFrom[read] times the boost is all it can
        // reach; once the floor is above that, no new record can matter.
        if (floorSoFar > boundFrom[read] * boost)
            break;
        const size_t k = order[read];
        const double termIdf = idfs[k];
        for (const Posting &posting : m_postings[query.terms[k]]) {
            const uint32_t r = posting.record;
            // Records filtered here never enter touched, partial or the candidates.
            if (m_ku[r] > options.highestKu || m_answerOf[r] == skippedAnswer)
                continue;
            const float norm = float(kBm25K1 * (1 - kBm25B + kBm25B * m_length[r] / average));
            if (partial[r] == 0)
                touched.push_back(r);
            partial[r] += weight(termIdf, posting.count, norm);
            offer(r);
        }
    }

    // The rest of the terms are looked up in the records found, weakest
    // last, dropping each record as soon as it can no longer matter.
    const auto termCount = [this](uint32_t r, uint32_t term) -> uint32_t {
        const TermCount *tc = termOf(r, term);
        return tc ? std::min<uint32_t>(uint32_t(tc->inQuestion) + tc->inKeywords, kMaxCount) : 0;
    };
    const auto normOf = [&](uint32_t r) {
        return float(kBm25K1 * (1 - kBm25B + kBm25B * m_length[r] / average));
    };
    std::vector<uint32_t> candidates;
    candidates.reserve(touched.size());
    // Keeps a record whose partial score plus the bound of the unread terms can still reach the
    // floor; the record at leftOut is always kept.
    const auto keep = [&](size_t next) {
        size_t kept = 0;
        for (const uint32_t r : candidates)
            if (int(r) == leftOut || (partial[r] * kBoundSlack + boundFrom[next]) * boost >= floorSoFar)
                candidates[kept++] = r;
        candidates.resize(kept);
    };
    candidates = touched;
    keep(read);
    // A long posting list read in order costs less than looking the term up
    // in each of many records, whose term lists lie all over memory.
    constexpr size_t kLookupCost = 8;
    thread_local std::vector<char> isCandidate;
    if (isCandidate.size() < m_ids.size())
        isCandidate.resize(m_ids.size(), 0);
    // Partial scores here only decide pruning, since survivors are scored again whole, so one
    // candidate left needs no more terms.
    for (size_t j = read; j < n && candidates.size() > 1; ++j) {
        const size_t k = order[j];
        const std::vector<Posting> &list = m_postings[query.terms[k]];
        if (list.size() < kLookupCost * candidates.size()) {
            for (const uint32_t r : candidates)
                isCandidate[r] = 1;
            for (const Posting &posting : list)
                if (isCandidate[posting.record]) {
                    partial[posting.record] += weight(idfs[k], posting.count, normOf(posting.record));
                    offer(posting.record);
                }
            for (const uint32_t r : candidates)
                isCandidate[r] = 0;
        } else {
            for (const uint32_t r : candidates)
                if (const uint32_t count = termCount(r, query.terms[k])) {
                    partial[r] += weight(idfs[k], count, normOf(r));
                    offer(r);
                }
        }
        keep(j + 1);
    }
    for (const uint32_t r : touched)
        partial[r] = 0;

    // The records that can still matter, scored whole.
    std::vector<Scored> scored;
    // Summed in float in the query's term order, with counts clamped as post clamps them, so each
    // score equals rankEveryPosting's.
    for (const uint32_t r : candidates) {
        const float norm = normOf(r);
        float score = 0.f;
        for (size_t k = 0; k < n; ++k)
            if (const uint32_t count = termCount(r, query.terms[k]))
                score += float(weight(idfs[k], count, norm));
        // The record asked by its keywords alone scores them alone.
        if (int(r) == leftOut && score > 0.f)
            score = float(keywordScore(leftOut, query));
        if (score <= 0.f)
            continue;
        scored.push_back({r, boosted(r, score), score});
    }
    // The record asked by its keywords alone may score above its terms'
    // bounds (its keywords are shorter than the record); it was never pruned
    // above, but may be named only by terms left unread.
    if (leftOut >= 0 && leftOut < size() && m_alive[size_t(leftOut)] && m_ku[size_t(leftOut)] <= options.highestKu &&
        std::none_of(scored.begin(), scored.end(), [&](const Scored &s) { return int(s.record) == leftOut; })) {
        const bool named = std::any_of(query.terms.begin(), query.terms.end(),
                                       [&](uint32_t term) { return termOf(uint32_t(leftOut), term) != nullptr; });
        const float score = named ? float(keywordScore(leftOut, query)) : 0.f;
        if (score > 0.f)
            scored.push_back({uint32_t(leftOut), boosted(uint32_t(leftOut), score), score});
    }
    return select(scored, options, query);
}

// A topic's cover is the total length of its keywords found anywhere in the text, each keyword
// counted once; ties keep the earlier topic, and 0 means none matched.
int RankedIndex::findTopic(QStringView text, MatchNormaliser &normaliser) const {
    const std::u32string normalised = normaliser.normalise(text);
    int bestTopic = 0;
    size_t bestCover = 0;
    for (const Topic &topic : m_topics) {
        size_t cover = 0;
        for (const std::u32string &k : topic.keywords)
            if (normalised.find(k) != std::u32string::npos)
                cover += k.size();
        if (cover > bestCover) {
            bestCover = cover;
            bestTopic = topic.id;
        }
    }
    return bestTopic;
}

} // namespace sabeli
