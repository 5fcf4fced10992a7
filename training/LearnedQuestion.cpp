#include "training/LearnedQuestion.h"

#include "kb/KnowledgeBase.h"
#include "kb/StoredText.h"
#include "training/QuestionStore.h"

namespace sabeli {

QStringList learnedTypeNames() {
    return seededTopicNames();
}

int seededTopicOfType(const QString &type) {
    const qsizetype at = seededTopicNames().indexOf(type);
    return at < 0 ? 1 : int(at) + 1;
}

bool storeLearnedQuestion(KnowledgeBase &kb, RecordIndexer &index, const QString &question,
                          const QString &answer, const QString &type) {
    if (question.isEmpty())
        return false;
    const QString storedQuestion = replaceApostrophes(question);
    const QString storedAnswer = replaceApostrophes(answer);
    if (!kb.insertLearnedQuestion(storedQuestion, storedAnswer + QLatin1Char(' '), type))
        return false;
    // Without a topic and a knowledge base the record would drop out of the
    // workspace and out of the next index rebuild.
    const qint64 id = kb.lastInsertId();
    if (id <= 0 || !kb.moveQuestion(int(id), seededTopicOfType(type), kAutomaticBase)) {
        if (id > 0)
            kb.deleteQuestion(int(id));
        return false;
    }
    index.addToIndex(QString::number(id), storedQuestion, storedAnswer);
    return true;
}

} // namespace sabeli
