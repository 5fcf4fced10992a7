#pragma once
// What the seller's choice in the answer panel teaches: the buyer's question
// becomes a self-learned question of the chosen answer, so that the same
// question finds that answer first the next time.
#include <QString>

namespace sabeli {

class KnowledgeBase;

enum class ChoiceLearned {
    Learned,       // stored as a new record with the chosen answer
    AlreadyKnown,  // a record of that answer has this question already
    Nothing,       // no question, or the record is gone or has no answer
    Failed,        // the knowledge base refused it (lastError() says why)
};

// `question` as the buyer wrote it; `record` the chosen candidate's record.
// Questions are compared as the ranked engine matches them, so punctuation,
// blanks, letter case and traditional forms make no second copy.
ChoiceLearned learnChosenQuestion(KnowledgeBase &kb, int record, const QString &question);

// The seller attaches a buyer's question to an existing answer on purpose:
// it becomes a question record beside `record`, in its topic and knowledge
// base, with its answer and rich answer, so that the robot sends it as it
// sends that record. No copy of a question that answer already has.
ChoiceLearned attachQuestion(KnowledgeBase &kb, int record, const QString &question);

} // namespace sabeli
