#pragma once
// Teaching the robot from the event list: the buyer's question and the
// seller's answer become a record of the automatic knowledge base, in the
// seeded topic named by the chosen type, and join the index at once.
#include <QString>
#include <QStringList>

namespace sabeli {

class KnowledgeBase;
class RecordIndexer;

inline constexpr const char16_t *kEmptyLearnedAnswer = u"请输入发送内容";

// The topic names the learn dialog offers: the seeded topics.
QStringList learnedTypeNames();

// The seeded topic of a type name, by the rule the schema upgrade moves
// records by TYPE: the n-th seeded name is topic n. Any other name (also the
// empty one) is the first topic, as the older import format does.
int seededTopicOfType(const QString &type);

// Stores question and answer (apostrophes replaced, one blank behind the
// answer) with TYPE, PARENT and KU 0, then adds them to the index. Nothing is
// stored for an empty question. False when the knowledge base refused it
// (then nothing of it stays and the index is left alone).
bool storeLearnedQuestion(KnowledgeBase &kb, RecordIndexer &index, const QString &question,
                          const QString &answer, const QString &type);

} // namespace sabeli
