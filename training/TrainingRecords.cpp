/*
 * Turns knowledge-base rows into the training workspace's record and topic lists, and converts
 * between stored texts and the editors' texts. Both readers keep whatever rows were read before a
 * DbError. recordsById gathers the lists of both bases through readTrainingRecords, and
 * attachCandidates picks records out of that map.
 */
#include "training/TrainingRecords.h"

#include "training/TrainingLogging.h"

#include <QStringList>

#include <algorithm>

namespace sabeli {
namespace {

// Separates the question from its keywords and the keywords from one another.
const QString kSeparator = QStringLiteral("||");

} // namespace

void splitAtFirstSeparator(const QString &stored, QString &question, QString &keywords) {
    const qsizetype at = stored.indexOf(kSeparator);
    if (at < 0) {
        question = stored;
        keywords.clear();
        return;
    }
    question = stored.left(at);
    keywords = stored.mid(at + kSeparator.size());
}

QList<TrainingRecord> readTrainingRecords(KnowledgeBase &kb, const QString &filter, QaScope scope) {
    QList<TrainingRecord> records;
    const RowSet found = kb.selectTrainingList(filter, scope);
    records.reserve(found.count());
    try {
        for (const Row &row : found) {
            TrainingRecord r;
            r.id = row.integer(u"id");
            splitAtFirstSeparator(row.text(u"question"), r.question, r.keywords);
            r.answer = row.text(u"answer");
            r.parent = row.integer(u"parent");
            r.rtf = row.optionalText(u"rtf").value_or(QString());
            records.append(std::move(r));
        }
    } catch (const DbError &e) {
        // What was read stays.
        qCWarning(lcTraining) << "the record list stops at an unreadable record:" << e.description();
    }
    // Each record goes on top of the list, so the list runs backwards.
    std::reverse(records.begin(), records.end());
    return records;
}

QList<TopicNode> readTopicNodes(KnowledgeBase &kb) {
    QList<TopicNode> nodes;
    const RowSet rows = kb.selectTopicsForTree();
    try {
        for (const Row &row : rows) {
            TopicNode node;
            node.id = row.integer(u"id");
            node.text = topicItemText(row.text(u"name"), row.optionalText(u"keyword"));
            // Any non-zero parent puts the topic under the manual root.
            node.base = row.integer(u"parent") != 0 ? kManualBase : kAutomaticBase;
            nodes.append(std::move(node));
        }
    } catch (const DbError &e) {
        qCWarning(lcTraining) << "the topic tree stops at an unreadable topic:" << e.description();
    }
    return nodes;
}

QString topicItemText(const QString &name, const std::optional<QString> &keyword) {
    if (!keyword || keyword->isEmpty())
        return name;
    return editedTopicItemText(name, *keyword);
}

QString editedTopicItemText(const QString &name, const QString &keywords) {
    return name + QStringLiteral(" (") + keywords + QLatin1Char(')');
}

// Example: "Greet (hi)" has its "(" at 6, so the keywords are the 2 characters from 7, "hi", and
// the name is the 5 characters before, "Greet". qMax keeps both lengths at zero or more when "("
// opens the text or ends it.
TopicText splitTopicItemText(const QString &text) {
    const qsizetype open = text.indexOf(QLatin1Char('('));
    if (open < 0)
        return {text, QString()};
    TopicText parts;
    parts.keywords = text.mid(open + 1, qMax<qsizetype>(0, text.size() - open - 2));
    parts.name = text.left(qMax<qsizetype>(0, open - 1));
    return parts;
}

// Empty pieces are skipped, so "a||||b" also gives "a b ", and an empty column gives an empty
// text.
QString editorKeywords(const QString &keywordColumn) {
    QString text;
    for (const QString &piece : keywordColumn.split(kSeparator, Qt::SkipEmptyParts))
        text += piece + QLatin1Char(' ');
    return text;
}

QHash<int, TrainingRecord> recordsById(KnowledgeBase &kb) {
    QHash<int, TrainingRecord> byId;
    // An id found in both bases keeps its manual record, because that one is inserted last.
    for (int ku : {kAutomaticBase, kManualBase})
        for (const TrainingRecord &r : readTrainingRecords(kb, QString(), QaScope::base(ku)))
            byId.insert(r.id, r);
    return byId;
}

QList<TrainingRecord> attachCandidates(const QHash<int, TrainingRecord> &records, const QList<int> &ids) {
    QList<TrainingRecord> candidates;
    QStringList answers;
    // The first id with a given answer wins: for ids 5, 3, 7, where 3 repeats the answer of 5, the
    // result is records 5 and 7.
    for (int id : ids) {
        const auto r = records.constFind(id);
        if (r == records.cend() || answers.contains(r->answer))
            continue;
        answers << r->answer;
        candidates << *r;
    }
    return candidates;
}

} // namespace sabeli
