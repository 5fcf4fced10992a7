/*
 * Puts saved question records into the knowledge base and keeps the full-text index in step with
 * them. QuestionStore checks and shapes the editor's input, inserts or updates the row, and then
 * hands the record to a RecordIndexer. IndexBuilderIndexer serves that through the IndexBuilder's
 * change journal and falls back to adding the text itself.
 */
#include "training/QuestionStore.h"

#include "answer/IndexBuilder.h"
#include "kb/KnowledgeBase.h"
#include "kb/StoredText.h"

namespace sabeli {

bool IndexBuilderIndexer::addToIndex(const QString &id, const QString &question, const QString &answer) {
    bool isNumber = false;
    const int record = id.toInt(&isNumber);
    // An index from before the journal starts following it with this call,
    // past this save: the record is put in by its id.
    const bool followed = readIndexStamp(m_builder.folder()).sequence >= 0;
    // The stamp has to be read before this call, because this call is what starts an old index
    // following the journal. When the journal cannot be followed, or the id is not a number, the
    // text is added directly.
    if (m_builder.followJournal().ok) {
        if (followed)
            return true;
        if (isNumber && m_builder.applyChanges({KbChange{0, ChangedItem::Record, record, ChangeAction::Edited}}).ok)
            return true;
    }
    return m_builder.addToIndex(id, question, answer);
}

bool IndexBuilderIndexer::removeFromIndex(const QString &id) {
    bool isNumber = false;
    const int record = id.toInt(&isNumber);
    // A followed index takes the deletion from the journal. An older index needs the Deleted
    // change applied by number and has no text fallback, so a non-numeric id gives false.
    if (readIndexStamp(m_builder.folder()).sequence >= 0)
        return m_builder.followJournal().ok;
    return m_builder.followJournal().ok && isNumber &&
           m_builder.applyChanges({KbChange{0, ChangedItem::Record, record, ChangeAction::Deleted}}).ok;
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
        // A non-numeric id fails the same way as a refused statement.
        stored = isNumber && m_kb.updateQuestion(id, saved.question, saved.answer, saved.parent, saved.ku,
                                                 saved.storedRtf);
        saved.recordId = input.recordId;
    }
    if (!stored) {
        m_messages.message(QString::fromUtf16(kSaveFailed));
        return std::nullopt;
    }
    // The index gets the answer without the blank appended above, and a failure in the index
    // leaves the stored record in place.
    m_index.addToIndex(saved.recordId, saved.question, saved.answer.chopped(1));
    return saved;
}

bool QuestionStore::deleteRecord(const QString &recordId) {
    bool isNumber = false;
    const int id = recordId.toInt(&isNumber);
    // An empty or non-numeric id never reaches the knowledge base.
    if (isNumber && m_kb.deleteQuestion(id)) {
        m_index.removeFromIndex(recordId);
        return true;
    }
    m_messages.message(QString::fromUtf16(kDeleteFailed));
    return false;
}

} // namespace sabeli
