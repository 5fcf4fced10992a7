#include "answer/ChoiceLearning.h"

#include "kb/KnowledgeBase.h"
#include "kb/Keywords.h"
#include "text/MatchText.h"

namespace sabeli {

ChoiceLearned learnChosenQuestion(KnowledgeBase &kb, int record, const QString &question) {
    const QString asked = question.trimmed();
    if (asked.isEmpty() || record <= 0)
        return ChoiceLearned::Nothing;
    QString answer;
    try {
        const RowSet chosen = kb.selectQuestion(record);
        if (chosen.isEmpty())
            return chosen.ok() ? ChoiceLearned::Nothing : ChoiceLearned::Failed;
        answer = chosen.at(0).text(u"answer");
    } catch (const DbError &) {
        return ChoiceLearned::Nothing;
    }
    if (answer.trimmed().isEmpty())
        return ChoiceLearned::Nothing;
    MatchNormaliser normaliser;
    const QString key = normaliser.questionKey(asked);
    if (key.isEmpty())
        return ChoiceLearned::Nothing;
    const RowSet same = kb.query(QStringLiteral("SELECT QUESTION FROM t_qa WHERE ANSWER = ?"), {answer});
    if (!same.ok())
        return ChoiceLearned::Failed;
    for (const Row &row : same) {
        const std::optional<QString> stored = row.optionalText(u"question");
        if (stored && normaliser.questionKey(splitQuestion(*stored).question) == key)
            return ChoiceLearned::AlreadyKnown;
    }
    return kb.insertSelfLearned(asked, answer) ? ChoiceLearned::Learned : ChoiceLearned::Failed;
}

} // namespace sabeli
