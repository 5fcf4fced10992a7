/*
 * Adds a buyer's question to the knowledge base under the answer of a chosen record. Both public
 * functions go through addQuestionTo and differ only in placement. One stores a self-learned
 * record; the other stores a question record copying the chosen record's parent, knowledge base
 * and rich text. A duplicate is found by comparing normalised question keys across every record
 * whose answer text equals the chosen one.
 */
#include "answer/ChoiceLearning.h"

#include "answer/AnswerLogging.h"
#include "kb/Keywords.h"
#include "kb/KnowledgeBase.h"
#include "text/MatchNormaliser.h"

namespace sabeli {

namespace {

// Where a question added to a chosen answer goes.
enum class Placement {
    SelfLearned,   // a self-learned record: offered, sent once the seller moves it
    BesideChosen,  // the chosen record's topic and knowledge base
};

ChoiceLearned addQuestionTo(KnowledgeBase &kb, int record, const QString &question, Placement placement) {
    const QString asked = question.trimmed();
    // A blank question or a non-positive record id learns nothing, and the knowledge base is not
    // touched.
    if (asked.isEmpty() || record <= 0)
        return ChoiceLearned::Nothing;
    QString answer, rtf;
    int parent = 0, ku = 0;
    try {
        const RowSet chosen = kb.selectQuestion(record);
        if (chosen.isEmpty())
            return chosen.ok() ? ChoiceLearned::Nothing : ChoiceLearned::Failed;
        const Row &row = chosen.at(0);
        answer = row.text(u"answer");
        rtf = row.optionalText(u"rtf").value_or(QString());
        parent = row.integer(u"parent");
        ku = row.integer(u"ku");
    } catch (const DbError &e) {
        qCWarning(lcAnswer) << "choice learning: record" << record << "cannot be read:" << e.description();
        return ChoiceLearned::Nothing;
    }
    if (answer.trimmed().isEmpty())
        return ChoiceLearned::Nothing;
    MatchNormaliser normaliser;
    const QString key = normaliser.questionKey(asked);
    // A question whose key is empty after normalising has nothing to compare or store.
    if (key.isEmpty())
        return ChoiceLearned::Nothing;
    // Matching on the exact answer text makes records of that answer in any topic or base count as
    // already knowing the question.
    const RowSet same = kb.query(QStringLiteral("SELECT QUESTION FROM t_qa WHERE ANSWER = ?"), {answer});
    if (!same.ok())
        return ChoiceLearned::Failed;
    for (const Row &row : same) {
        const std::optional<QString> stored = row.optionalText(u"question");
        // Stored questions pass through splitQuestion and are keyed by the same normaliser as the
        // new one, so both sides compare alike.
        if (stored && normaliser.questionKey(splitQuestion(*stored).question) == key)
            return ChoiceLearned::AlreadyKnown;
    }
    const bool stored = placement == Placement::SelfLearned ? kb.insertSelfLearned(asked, answer)
                                                            : kb.insertQuestion(asked, answer, parent, ku, rtf);
    return stored ? ChoiceLearned::Learned : ChoiceLearned::Failed;
}

} // namespace

ChoiceLearned learnChosenQuestion(KnowledgeBase &kb, int record, const QString &question) {
    return addQuestionTo(kb, record, question, Placement::SelfLearned);
}

ChoiceLearned attachQuestion(KnowledgeBase &kb, int record, const QString &question) {
    return addQuestionTo(kb, record, question, Placement::BesideChosen);
}

} // namespace sabeli
