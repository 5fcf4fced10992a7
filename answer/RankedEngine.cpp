/*
 * Keeps an in-memory ranked index of the knowledge base's records and topics and decides how sure
 * its best answer to a buyer message is. The whole index is rebuilt whenever the knowledge base's
 * change count or the full-text index's version differs from the stamps taken at the last build.
 * Each build is followed by a calibration that asks a sample of records their own question with
 * that question text left out and derives the sending threshold from how often the best answer was
 * right. choose checks the stamps through refresh before every ranking.
 */
#include "answer/RankedEngine.h"

#include "kb/Keywords.h"

#include <CLucene.h>

#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace sabeli {

namespace {

// Splits the QUESTION column into question and keywords; a missing QUESTION or ANSWER becomes an
// empty string, and RTF is read only when the row has that column.
std::vector<RankedRecord> readRecords(KnowledgeBase &kb) {
    std::vector<RankedRecord> records;
    const RowSet rows = kb.selectQuestionsForIndex();
    records.reserve(size_t(rows.count()));
    for (const Row &row : rows) {
        // A record the database cannot give whole (a NULL where a value
        // belongs) is left out rather than ending the build.
        try {
            const QuestionParts parts = splitQuestion(row.optionalText(u"QUESTION").value_or(QString()));
            RankedRecord r;
            r.id = row.integer(u"ID");
            r.question = parts.question;
            r.keywords = parts.keywords;
            r.answer = row.optionalText(u"ANSWER").value_or(QString());
            r.ku = row.integer(u"KU");
            r.parent = row.integer(u"PARENT");
            // Self-learned records are sent as the plain text the seller typed.
            if (r.parent != kSelfLearnedTopic && row.hasColumn(u"RTF"))
                r.rtf = row.optionalText(u"RTF").value_or(QString());
            records.push_back(std::move(r));
        } catch (const DbError &) {
        }
    }
    return records;
}

// Topic keywords are split on whitespace, ASCII commas and full-width commas, with empty pieces
// dropped, so "a, b，c" gives a, b and c; rows that raise DbError are skipped.
std::vector<RankedTopic> readTopics(KnowledgeBase &kb) {
    static const QRegularExpression separators(QStringLiteral("[\\s,，]+"));
    std::vector<RankedTopic> topics;
    const RowSet rows = kb.selectTopicsForIndex();
    for (const Row &row : rows) {
        try {
            RankedTopic t;
            t.id = row.integer(u"ID");
            t.keywords = row.optionalText(u"KEYWORD").value_or(QString()).split(separators, Qt::SkipEmptyParts);
            topics.push_back(std::move(t));
        } catch (const DbError &) {
        }
    }
    return topics;
}

// The comparison ignores case, so "NO" and "No" are refused like "no".
bool isRefusedMessage(const QString &message) {
    return message.isEmpty() || message.compare(QLatin1String("no"), Qt::CaseInsensitive) == 0 ||
           !QaSearcher::IsSearchable(message);
}

} // namespace

// Walks items from most to least confident and tests a threshold only at the last item of each run
// of equal confidences, so ties are sent or held together. A later qualifying run overwrites an
// earlier one, which leaves the lowest confidence that qualifies. With twenty right items at 0.9,
// 20 ≥ 0.985 × 20 = 19.7 gives 0.9. Ten more at 0.5 with one wrong give 29 < 29.55, so the
// threshold stays at 0.9. When nothing qualifies, the fallback stays in place with sent and right
// at 0.
Calibration deriveThreshold(std::vector<CalibrationItem> items, double target) {
    Calibration c;
    c.asked = int(items.size());
    std::sort(items.begin(), items.end(),
              [](const CalibrationItem &a, const CalibrationItem &b) { return a.confidence > b.confidence; });
    int sent = 0, right = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        ++sent;
        right += items[i].right ? 1 : 0;
        // A threshold falls only between two different confidences, and an
        // item with none (nothing found) is never sent.
        const bool lastOfItsValue = i + 1 == items.size() || items[i + 1].confidence < items[i].confidence;
        if (!lastOfItsValue || items[i].confidence <= 0)
            continue;
        if (sent >= kCalibrationMinimum && right >= target * sent) {
            c.threshold = items[i].confidence;
            c.derived = true;
            c.sent = sent;
            c.right = right;
        }
    }
    return c;
}

RankedAnswerEngine::RankedAnswerEngine(KnowledgeBase &kb, QString indexFolder)
    : m_kb(kb), m_indexFolder(std::move(indexFolder)), m_normaliser(std::make_unique<MatchNormaliser>()) {}

RankedAnswerEngine::~RankedAnswerEngine() = default;

// A missing index and a CLucene error both give -1, so two builds without an index compare as
// unchanged.
qint64 RankedAnswerEngine::fullTextVersion() const {
    try {
        const QByteArray path = QFile::encodeName(m_indexFolder);
        if (lucene::index::IndexReader::indexExists(path.constData()))
            return lucene::index::IndexReader::getCurrentVersion(path.constData());
    } catch (CLuceneError &) {
    }
    return -1;
}

void RankedAnswerEngine::refresh() {
    if (!m_built || m_kb.changeCount() != m_builtChanges || fullTextVersion() != m_builtVersion)
        rebuild();
}

// The stamps are taken before the records are read, so a change that lands during the build makes
// the next refresh build again.
void RankedAnswerEngine::rebuild() {
    m_builtChanges = m_kb.changeCount();
    m_builtVersion = fullTextVersion();
    m_index.build(readRecords(m_kb), readTopics(m_kb), *m_normaliser);
    m_built = true;
    calibrate();
}

void RankedAnswerEngine::calibrate() {
    // The questions of the automatic knowledge base, spread evenly when
    // there are more than the calibration asks.
    std::vector<int> candidates;
    for (int r = 0; r < m_index.size(); ++r)
        if (m_index.record(r).ku <= kAutomaticBase && !m_index.record(r).question.trimmed().isEmpty())
            candidates.push_back(r);
    const size_t asked = std::min(candidates.size(), size_t(kCalibrationQuestions));
    std::vector<CalibrationItem> items;
    items.reserve(asked);
    for (size_t i = 0; i < asked; ++i) {
        // Spreads the sample evenly over the candidates: with 2500 candidates and 1000 asked, the
        // picks are 0, 2, 5, 7 and so on.
        const int r = candidates[i * candidates.size() / asked];
        const RankedQuery query = m_index.prepare(m_index.record(r).question, *m_normaliser);
        const Ranking ranking = m_index.rank(query, {.highestKu = kAutomaticBase, .leaveOutQuestionOf = r});
        CalibrationItem item;
        if (!ranking.isEmpty()) {
            item.confidence = ranking.confidence();
            // Any record that shares the asked record's answer counts as right; an empty ranking
            // keeps confidence 0 and is never sent.
            item.right = m_index.answerOf(ranking.answers.front().record) == m_index.answerOf(r);
        }
        items.push_back(item);
    }
    m_calibration = deriveThreshold(std::move(items));
}

RankedChoice RankedAnswerEngine::choose(TopicContext &topics, const QString &buyer, const QString &message,
                                        int highestKu, int maxAnswers) {
    RankedChoice choice;
    if (isRefusedMessage(message))
        return choice;
    refresh();
    // A topic of 0 means the message names none, and then the topic remembered for this buyer is
    // used.
    int topic = m_index.findTopic(message, *m_normaliser);
    if (topic != 0)
        topics.remember(buyer, topic);
    else
        topic = topics.topicOf(buyer);
    const RankedQuery query = m_index.prepare(message, *m_normaliser);
    choice.ranking = m_index.rank(query, {.highestKu = highestKu, .preferredTopic = topic, .maxAnswers = maxAnswers});
    choice.confidence = choice.ranking.confidence();
    // An empty ranking is never sure, even when an override of 0 sets the threshold.
    choice.sure = !choice.ranking.isEmpty() && choice.confidence >= threshold();
    return choice;
}

} // namespace sabeli
