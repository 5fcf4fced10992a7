#include "answer/RankedAnswerEngine.h"

#include "answer/AnswerLogging.h"
#include "kb/Keywords.h"
#include "kb/KbStatistics.h"

#include <CLucene.h>

#include "answer/IndexBuilder.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <unordered_map>

namespace sabeli {

namespace {

// A record the database cannot give whole (a NULL where a value belongs) is
// left out rather than ending the build.
std::optional<RankedRecord> recordOf(const Row &row) {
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
        return r;
    } catch (const DbError &e) {
        qCWarning(lcAnswer) << "ranked engine: a record is left out:" << e.description();
        return std::nullopt;
    }
}

std::optional<RankedTopic> topicOf(const Row &row) {
    static const QRegularExpression separators(QStringLiteral("[\\s,，]+"));
    try {
        RankedTopic t;
        t.id = row.integer(u"ID");
        t.keywords = row.optionalText(u"KEYWORD").value_or(QString()).split(separators, Qt::SkipEmptyParts);
        return t;
    } catch (const DbError &e) {
        qCWarning(lcAnswer) << "ranked engine: a topic is left out:" << e.description();
        return std::nullopt;
    }
}

// Records read from the knowledge base at a time for a build.
constexpr int kRecordsPerRead = 5000;

// Each record goes into the index as it is read, a few thousand at a time:
// neither the rows read nor the records are ever held all at once beside
// the index.
void readRecordsInto(RankedIndex &index, KnowledgeBase &kb, MatchNormaliser &normaliser) {
    index.startBuild(0);
    int lastId = 0;
    for (;;) {
        const RowSet rows = kb.selectQuestionsForIndex(lastId, kRecordsPerRead);
        for (const Row &row : rows) {
            if (std::optional<RankedRecord> r = recordOf(row))
                index.addToBuild(std::move(*r), normaliser);
            lastId = std::max(lastId, int(row.integer(u"ID")));
        }
        if (rows.count() < kRecordsPerRead)
            return;
    }
}

std::vector<RankedTopic> readTopics(KnowledgeBase &kb) {
    std::vector<RankedTopic> topics;
    const RowSet rows = kb.selectTopicsForIndex();
    for (const Row &row : rows)
        if (std::optional<RankedTopic> t = topicOf(row))
            topics.push_back(std::move(*t));
    return topics;
}

std::vector<ConfusablePair> confusablePairs(const RankedIndex &index, const std::map<std::pair<int, int>, int> &confused) {
    if (confused.empty())
        return {};
    // Each answer is named by its record of the lowest id.
    std::unordered_map<int, int> lowestRecord;
    for (int r = 0; r < index.size(); ++r) {
        if (!index.isLive(r))
            continue;
        auto [it, fresh] = lowestRecord.try_emplace(index.answerOf(r), index.idOf(r));
        if (!fresh)
            it->second = std::min(it->second, index.idOf(r));
    }
    std::vector<ConfusablePair> pairs;
    for (const auto &[answers, times] : confused)
        pairs.push_back({lowestRecord[answers.first], lowestRecord[answers.second], times});
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const ConfusablePair &a, const ConfusablePair &b) { return a.times > b.times; });
    return pairs;
}

// A question of a calibration as the gate sees it.
struct Asked {
    GateExample example;
    CalibrationItem item;
    int fold = 0;
    bool found = false;  // an empty ranking is never sent, whatever the gate
};

Asked askedOf(const RankedIndex &index, const RankedQuery &query, const Ranking &ranking, bool right, int fold) {
    Asked a;
    a.fold = fold;
    a.found = !ranking.isEmpty();
    a.example = {gateFeatures(ranking, query, index), right};
    a.item.right = right;
    return a;
}

// The items with the chance `chanceOf` gives each question found.
template <typename Chance>
std::vector<CalibrationItem> judged(const std::vector<Asked> &asked, Chance chanceOf) {
    std::vector<CalibrationItem> items;
    items.reserve(asked.size());
    for (size_t i = 0; i < asked.size(); ++i) {
        CalibrationItem item = asked[i].item;
        item.confidence = asked[i].found ? chanceOf(i) : 0;
        items.push_back(item);
    }
    return items;
}

Calibration calibrate(const RankedIndex &index, MatchNormaliser &normaliser,
                      const std::vector<NegativeExample> &corrections) {
    // The questions of the automatic knowledge base, spread evenly when
    // there are more than the calibration asks.
    std::vector<int> candidates;
    for (int r = 0; r < index.size(); ++r)
        if (index.isLive(r) && index.kuOf(r) <= kAutomaticBase && !index.questionOf(r).trimmed().isEmpty())
            candidates.push_back(r);
    const size_t count = std::min(candidates.size(), size_t(kCalibrationQuestions));
    std::vector<Asked> asked;
    asked.reserve(2 * count + corrections.size());
    std::map<std::pair<int, int>, int> confused;  // answers (lower first) -> times
    for (size_t i = 0; i < count; ++i) {
        const int r = candidates[i * candidates.size() / count];
        // A question and its twin not held fall in the same half.
        const int fold = int(i % 2);
        const RankedQuery query = index.prepare(index.questionOf(r), normaliser);
        const Ranking held = index.rank(query, {.highestKu = kAutomaticBase, .leaveOutQuestionOf = r});
        const bool right = !held.isEmpty() && index.answerOf(held.answers.front().record) == index.answerOf(r);
        if (!held.isEmpty() && !right)
            ++confused[std::minmax(index.answerOf(r), index.answerOf(held.answers.front().record))];
        asked.push_back(askedOf(index, query, held, right, fold));
        // Without its keywords, which name its own answer, and with none of
        // its answer's records: whatever it finds is wrong.
        const Ranking notHeld = index.rank(query, {.highestKu = kAutomaticBase, .leaveOutAnswerOf = r});
        asked.push_back(askedOf(index, query, notHeld, false, fold));
        asked.back().item.notHeld = true;
    }
    // A reply the seller corrected is wrong while the same answer comes first.
    for (size_t i = 0; i < corrections.size(); ++i) {
        const int r = index.positionOf(corrections[i].record);
        if (r < 0)
            continue;
        const RankedQuery query = index.prepare(corrections[i].question, normaliser);
        const Ranking again = index.rank(query, {.highestKu = kAutomaticBase});
        if (again.isEmpty() || index.answerOf(again.answers.front().record) != index.answerOf(r))
            continue;
        asked.push_back(askedOf(index, query, again, false, int(i % 2)));
        asked.back().item.corrected = true;
    }

    // The fitted gate is judged on the questions it was not fitted on, the
    // prior on all of them; the one that sends more at the target is taken.
    std::vector<GateExample> examples;
    std::vector<int> halves;
    for (const Asked &a : asked)
        if (a.found) {
            examples.push_back(a.example);
            halves.push_back(a.fold);
        }
    const CrossFit fit = crossFitGate(examples, halves);
    size_t next = 0;
    std::vector<double> chances(asked.size(), 0);
    for (size_t i = 0; i < asked.size(); ++i)
        if (asked[i].found)
            chances[i] = fit.chances[next++];
    const GateModel prior = GateModel::prior();
    Calibration learned = deriveThreshold(judged(asked, [&](size_t i) { return chances[i]; }), kCalibrationTarget,
                                          kGatePriorWrong);
    Calibration c = deriveThreshold(judged(asked, [&](size_t i) { return prior.chance(asked[i].example.features); }),
                                    kCalibrationTarget, kGatePriorWrong);
    if (learned.derived && (!c.derived || learned.sent > c.sent)) {
        // The gate in force says what the two judged halves say, rather
        // than a third one fitted on all, surer than those the threshold
        // was derived for.
        c = learned;
        c.gate = fit.average();
        c.learned = true;
    }
    c.confusable = confusablePairs(index, confused);
    return c;
}

// The newest corrected replies, no more than the questions a calibration
// asks: each is ranked again.
std::vector<NegativeExample> correctedReplies(KnowledgeBase &kb) {
    return KbStatistics(kb).negativeExamples(kCalibrationQuestions);
}

QString thresholdEvent(const Calibration &c) {
    const QString threshold = QString::number(c.threshold, 'f', 2);
    const QString corrected =
        c.corrected > 0 ? QStringLiteral("、卖家纠正过的 %1 个回复").arg(c.corrected) : QString();
    const QString tried = QStringLiteral("试问了知识库的 %1 个问题和 %2 个它没有的问题%3，门槛以上答了 %4 个，答对 %5 个")
                              .arg(c.asked).arg(c.notHeld).arg(corrected).arg(c.sent).arg(c.right);
    if (!c.derived)
        return QStringLiteral("新的回答门槛已生效：%1（知识库的问题太少，不足以定出门槛，用默认值；%2）").arg(threshold, tried);
    return QStringLiteral("新的回答门槛已生效：%1（%2，答对率至少 %3%）")
        .arg(threshold, tried)
        .arg(int(std::floor(100 * c.surelyRight())));
}

bool isRefusedMessage(const QString &message) {
    return asksNothing(message) || !QaSearcher::isSearchable(message);
}

} // namespace

double Calibration::surelyRight() const {
    if (sent <= 0)
        return 0;
    // Wilson's score interval at 95 %.
    constexpr double z = 1.96;
    const double n = sent;
    const double p = double(right) / n;
    const double centre = p + z * z / (2 * n);
    const double spread = z * std::sqrt(p * (1 - p) / n + z * z / (4 * n * n));
    return std::max(0.0, (centre - spread) / (1 + z * z / n));
}

Calibration deriveThreshold(std::vector<CalibrationItem> items, double target, double priorWrong) {
    Calibration c;
    for (const CalibrationItem &item : items)
        ++(item.corrected ? c.corrected : item.notHeld ? c.notHeld : c.asked);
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
        if (sent >= kCalibrationMinimum && right >= target * (sent + priorWrong)) {
            c.threshold = items[i].confidence;
            c.derived = true;
            c.sent = sent;
            c.right = right;
        }
    }
    if (!c.derived) {
        for (const CalibrationItem &item : items) {
            if (item.confidence > 0 && item.confidence >= c.threshold) {
                ++c.sent;
                c.right += item.right ? 1 : 0;
            }
        }
    }
    return c;
}

namespace {
const QLatin1String kCalibrationFile("threshold.sabeli");
const QLatin1String kConfusableFile("confusable.sabeli");
}

std::optional<SavedCalibration> readSavedCalibration(const QString &indexFolder) {
    QFile file(indexFolder + QLatin1Char('/') + kCalibrationFile);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // "sequence records threshold derived asked sent right", then
    // "gate learned" and the gate's weights: a file without them holds a
    // threshold of another gate.
    const QList<QByteArray> parts = file.readLine(256).trimmed().split(' ');
    const QList<QByteArray> gate = file.readLine(1024).trimmed().split(' ');
    if (parts.size() != 7 || gate.size() != 2 + kGateFeatures || gate[0] != "gate")
        return std::nullopt;
    bool ok[7] = {};
    SavedCalibration saved;
    saved.sequence = parts[0].toLongLong(&ok[0]);
    saved.records = parts[1].toInt(&ok[1]);
    saved.calibration.threshold = parts[2].toDouble(&ok[2]);
    saved.calibration.derived = parts[3].toInt(&ok[3]) != 0;
    saved.calibration.asked = parts[4].toInt(&ok[4]);
    saved.calibration.sent = parts[5].toInt(&ok[5]);
    saved.calibration.right = parts[6].toInt(&ok[6]);
    bool weightsOk = gate[1] == "0" || gate[1] == "1";
    saved.calibration.learned = gate[1] == "1";
    for (int i = 0; i < kGateFeatures; ++i) {
        bool weightOk = false;
        saved.calibration.gate.weights[size_t(i)] = gate[2 + i].toDouble(&weightOk);
        weightsOk = weightsOk && weightOk && std::isfinite(saved.calibration.gate.weights[size_t(i)]);
    }
    if (!std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; }) || !weightsOk || saved.sequence < 0 ||
        !(saved.calibration.threshold >= 0 && saved.calibration.threshold <= 1))
        return std::nullopt;
    saved.calibration.confusable = readConfusablePairs(indexFolder);
    return saved;
}

std::vector<ConfusablePair> readConfusablePairs(const QString &indexFolder) {
    QFile file(indexFolder + QLatin1Char('/') + kConfusableFile);
    std::vector<ConfusablePair> pairs;
    if (!file.open(QIODevice::ReadOnly))
        return pairs;
    // One pair a line: "recordA recordB times".
    while (!file.atEnd()) {
        const QList<QByteArray> parts = file.readLine(128).trimmed().split(' ');
        if (parts.size() != 3)
            continue;
        bool ok[3] = {};
        const ConfusablePair p{parts[0].toInt(&ok[0]), parts[1].toInt(&ok[1]), parts[2].toInt(&ok[2])};
        if (ok[0] && ok[1] && ok[2] && p.times > 0)
            pairs.push_back(p);
    }
    return pairs;
}

namespace {
bool writeConfusablePairs(const QString &indexFolder, const std::vector<ConfusablePair> &pairs) {
    QSaveFile file(indexFolder + QLatin1Char('/') + kConfusableFile);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (const ConfusablePair &p : pairs)
        file.write(QByteArray::number(p.recordA) + ' ' + QByteArray::number(p.recordB) + ' ' +
                   QByteArray::number(p.times) + '\n');
    return file.commit();
}
} // namespace

bool writeSavedCalibration(const QString &indexFolder, const SavedCalibration &saved) {
    QDir().mkpath(indexFolder);
    // The pairs go first: a calibration taken up at start then has its pairs.
    if (!writeConfusablePairs(indexFolder, saved.calibration.confusable))
        return false;
    QSaveFile file(indexFolder + QLatin1Char('/') + kCalibrationFile);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const Calibration &c = saved.calibration;
    file.write(QByteArray::number(saved.sequence) + ' ' + QByteArray::number(saved.records) + ' ' +
               QByteArray::number(c.threshold, 'g', 17) + ' ' + QByteArray::number(c.derived ? 1 : 0) + ' ' +
               QByteArray::number(c.asked) + ' ' + QByteArray::number(c.sent) + ' ' + QByteArray::number(c.right) +
               '\n');
    QByteArray gate = "gate " + QByteArray(c.learned ? "1" : "0");
    for (const double w : c.gate.weights)
        gate += ' ' + QByteArray::number(w, 'g', 17);
    file.write(gate + '\n');
    return file.commit();
}

RankedAnswerEngine::Built buildRankedIndex(KnowledgeBase &kb, const QString &indexFolder, bool calibrated) {
    RankedAnswerEngine::Built built;
    // Where the journal and the full-text index stand is read before the
    // records: a change committed in between is then applied once more, never
    // missed.
    built.applied = kb.journalEnd();
    built.fullTextBuild = readIndexStamp(indexFolder).build;
    MatchNormaliser normaliser;
    readRecordsInto(built.index, kb, normaliser);
    built.index.finishBuild(readTopics(kb), normaliser);
    if (calibrated)
        built.calibration = calibrate(built.index, normaliser, correctedReplies(kb));
    built.ok = true;
    return built;
}

RankedAnswerEngine::RankedAnswerEngine(KnowledgeBase &kb, QString indexFolder)
    : m_kb(kb), m_indexFolder(std::move(indexFolder)), m_normaliser(std::make_unique<MatchNormaliser>()) {}

RankedAnswerEngine::~RankedAnswerEngine() {
    if (m_aside.valid())
        m_aside.wait();
}

QString RankedAnswerEngine::fullTextBuild() const {
    return readIndexStamp(m_indexFolder).build;
}

void RankedAnswerEngine::refresh() {
    if (!m_built) {
        buildAtStart();
        return;
    }
    takeAside();
    if (m_applied < 0) {
        // A knowledge base without a journal: only this connection's own
        // writes can be seen.
        if (m_kb.changeCount() != m_builtChanges)
            rebuild();
        return;
    }
    // Changes are applied in place even while a build runs aside; the build
    // takes them in again when it is swapped in.
    bool buildAgain = fullTextBuild() != m_fullTextBuild;
    if (!followJournal())
        buildAgain = true;
    if (!buildAgain && !m_thresholdStale)
        return;
    if (m_index.liveCount() <= kBuildInPlace) {
        // Small enough to do at once: no thread for a few milliseconds.
        if (buildAgain) {
            rebuild();
        } else {
            m_thresholdStale = false;
            putInForce(calibrate(m_index, *m_normaliser, correctedReplies(m_kb)));
            saveCalibration();
        }
        return;
    }
    if (!m_aside.valid())
        startAside();
}

void RankedAnswerEngine::buildAtStart() {
    const std::optional<SavedCalibration> saved = readSavedCalibration(m_indexFolder);
    Built built = buildRankedIndex(m_kb, m_indexFolder, false);
    m_builtChanges = m_kb.changeCount();
    m_index = std::move(built.index);
    m_applied = built.applied;
    m_fullTextBuild = built.fullTextBuild;
    m_built = true;
    if (saved && m_applied >= 0 && saved->sequence == m_applied && saved->records == m_index.liveCount()) {
        m_calibration = saved->calibration;
        m_thresholdStale = false;
        return;
    }
    if (m_index.liveCount() <= kBuildInPlace) {
        m_calibration = calibrate(m_index, *m_normaliser, correctedReplies(m_kb));
        m_thresholdStale = false;
        saveCalibration();
        return;
    }
    // The last threshold answers until the one of these records is derived.
    m_calibration = saved ? saved->calibration : Calibration();
    startAside();
}

void RankedAnswerEngine::saveCalibration() {
    if (m_applied >= 0)
        writeSavedCalibration(m_indexFolder, {m_calibration, m_applied, m_index.liveCount()});
}

void RankedAnswerEngine::putInForce(const Calibration &calibration) {
    const bool changed = calibration.threshold != m_calibration.threshold;
    m_calibration = calibration;
    if (changed && m_events)
        m_events->reportEvent(thresholdEvent(m_calibration));
}

bool RankedAnswerEngine::followJournal() {
    const JournalRead read = m_kb.readJournal(m_applied, kJournalFollowed);
    if (!read.ok)
        return true;  // tried again at the next look
    if (read.gap || read.more)
        return false;
    for (const KbChange &c : read.changes)
        applyChange(c);
    if (!read.changes.empty())
        m_thresholdStale = true;
    m_applied = read.last;
    return true;
}

void RankedAnswerEngine::applyChange(const KbChange &change) {
    // The row as it is now: a later change of the same row is then applied
    // twice, which changes nothing.
    if (change.item == ChangedItem::Topic) {
        const RowSet rows = m_kb.selectTopic(change.id);
        std::optional<RankedTopic> topic = rows.isEmpty() ? std::nullopt : topicOf(rows.at(0));
        if (topic)
            m_index.upsertTopic(*topic, *m_normaliser);
        else if (rows.ok())
            m_index.removeTopic(change.id);
        return;
    }
    const RowSet rows = m_kb.selectQuestion(change.id);
    if (!rows.ok())
        return;
    std::optional<RankedRecord> record = rows.isEmpty() ? std::nullopt : recordOf(rows.at(0));
    // The index holds the records a rebuild reads: PARENT above 0.
    if (record && record->parent > 0)
        m_index.upsert(std::move(*record), *m_normaliser);
    else
        m_index.remove(change.id);
}

void RankedAnswerEngine::rebuild() {
    if (m_aside.valid())
        m_aside.wait();
    m_aside = {};
    Built built = buildRankedIndex(m_kb, m_indexFolder);
    m_builtChanges = m_kb.changeCount();
    m_index = std::move(built.index);
    m_calibration = built.calibration;
    m_applied = built.applied;
    m_fullTextBuild = built.fullTextBuild;
    m_thresholdStale = false;
    m_built = true;
    saveCalibration();
}

void RankedAnswerEngine::startAside() {
    m_thresholdStale = false;
    std::shared_ptr<KnowledgeBase> sibling = m_kb.openSibling();
    if (!sibling) {
        rebuild();
        return;
    }
    const QString folder = m_indexFolder;
    m_aside = std::async(std::launch::async, [sibling, folder] { return buildRankedIndex(*sibling, folder); });
}

void RankedAnswerEngine::takeAside() {
    if (!m_aside.valid() || m_aside.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    Built built = m_aside.get();
    if (!built.ok)
        return;
    m_index = std::move(built.index);
    m_applied = built.applied;
    m_fullTextBuild = built.fullTextBuild;
    putInForce(built.calibration);
    saveCalibration();
    // The changes committed since the build read the records; a threshold
    // that should take them in comes from the next build.
    m_thresholdStale = false;
    if (m_applied >= 0 && !followJournal())
        startAside();
}

void RankedAnswerEngine::finishAside() {
    while (m_aside.valid()) {
        m_aside.wait();
        takeAside();
    }
}

RankedChoice RankedAnswerEngine::choose(TopicContext &topics, const QString &buyer, const QString &message,
                                        int highestKu, int maxAnswers) {
    RankedChoice choice;
    if (isRefusedMessage(message))
        return choice;
    refresh();
    const int topic = topics.follow(buyer, m_index.findTopic(message, *m_normaliser));
    const RankedQuery query = m_index.prepare(message, *m_normaliser);
    choice.ranking = m_index.rank(query, {.highestKu = highestKu, .preferredTopic = topic, .maxAnswers = maxAnswers});
    if (!choice.ranking.isEmpty())
        choice.confidence = m_calibration.gate.chance(gateFeatures(choice.ranking, query, m_index));
    choice.sure = !choice.ranking.isEmpty() && choice.confidence >= threshold();
    return choice;
}

} // namespace sabeli
