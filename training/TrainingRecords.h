#pragma once
// What the training workspace shows, read from the knowledge base: the topic
// tree's items and the record list's rows, and the texts that travel between
// them and the editors.
#include "kb/KnowledgeBase.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace sabeli {

// One row of the record list.
struct TrainingRecord {
    int id = 0;
    QString question;  // the stored question up to the first "||"
    QString keywords;  // what follows the first "||", still "||"-separated
    QString answer;
    int parent = 0;
    QString rtf;       // as stored; empty when NULL
};

// The stored question split at its first "||" only: "q||a||b" gives q and a||b.
void splitAtFirstSeparator(const QString &stored, QString &question, QString &keywords);

// The records of `scope` whose answer or question is LIKE "%filter%", in the
// order the list shows them: by answer, descending. An error while reading
// ends the list where it happened.
QList<TrainingRecord> readTrainingRecords(KnowledgeBase &kb, const QString &filter, QaScope scope);

// Every record of both knowledge bases by id.
QHash<int, TrainingRecord> recordsById(KnowledgeBase &kb);

// The records a buyer's question may be attached to: those named by `ids`,
// in that order, one per answer text; ids of records gone are passed over.
QList<TrainingRecord> attachCandidates(const QHash<int, TrainingRecord> &records, const QList<int> &ids);

// A topic item of the tree.
struct TopicNode {
    int id = 0;
    QString text;  // name, or name + " (" + keyword + ")"
    int base = 0;  // the root it hangs under: 0 automatic, 1 manual
};

// Every topic in the order the table returns them; an error ends the list.
QList<TopicNode> readTopicNodes(KnowledgeBase &kb);

// The tree text of a topic: the bare name when the keyword is NULL or empty.
QString topicItemText(const QString &name, const std::optional<QString> &keyword);
// The text an edited topic gets: the brackets even when the keywords are empty.
QString editedTopicItemText(const QString &name, const QString &keywords);

// Name and keywords back out of a tree text: the keywords are what stands
// between the first "(" and the last character, the name what precedes the
// blank in front of that "(".
struct TopicText {
    QString name;
    QString keywords;
};
TopicText splitTopicItemText(const QString &text);

// The keywords column as the question editor takes them: every non-empty
// piece followed by one blank ("a||b" gives "a b ").
QString editorKeywords(const QString &keywordColumn);

} // namespace sabeli
