#include "training/QuestionStore.h"

#include "answer/IndexBuilder.h"
#include "kb/KnowledgeBase.h"
#include "kb/StoredText.h"

namespace sabeli {

bool IndexBuilderIndexer::AddToIndex(const QString &id, const QString &question, const QString &answer) {
    return m_builder.AddToIndex(id, question, answer);
}

std::optional<SavedQuestion> QuestionStore::save(const QuestionInput &input) {
    const QString question = input.question.trimmed();
    const QString answer = input.answer.trimmed();
    if (answer.isEmpty() || question.isEmpty() || !input.topic) {
        m_messages.message(QString::fromUtf16(kIncompleteQuestion));
        return std::nullopt;
    }
    SavedQuestion saved;
    saved.question = packQuestion(replaceApostrophes(question), input.keywords);
    saved.answer = replaceApostrophes(answer) + QLatin1Char(' ');
    saved.storedRtf = toStoredRtf(input.rtf);
    saved.parent = input.topic->id;
    saved.ku = input.topic->ku;

    bool stored = false;
    if (input.recordId.isEmpty()) {
        stored = m_kb.insertQuestion(saved.question, saved.answer, saved.parent, saved.ku, saved.storedRtf);
        // The index learns the new record's id, so that a search hit can be
        // read back from the table before the next rebuild.
        if (stored && m_kb.lastInsertId() > 0)
            saved.recordId = QString::number(m_kb.lastInsertId());
    } else {
        bool isNumber = false;
        const int id = input.recordId.toInt(&isNumber);
        stored = isNumber && m_kb.updateQuestion(id, saved.question, saved.answer, saved.parent, saved.ku,
                                                 saved.storedRtf);
        saved.recordId = input.recordId;
    }
    if (!stored) {
        m_messages.message(QString::fromUtf16(kSaveFailed));
        return std::nullopt;
    }
    m_index.AddToIndex(saved.recordId, saved.question, saved.answer.chopped(1));
    return saved;
}

bool QuestionStore::deleteRecord(const QString &recordId) {
    bool isNumber = false;
    const int id = recordId.toInt(&isNumber);
    if (isNumber && m_kb.deleteQuestion(id))
        return true;
    m_messages.message(QString::fromUtf16(kDeleteFailed));
    return false;
}

} // namespace sabeli
