#pragma once
// Saving a question/answer record from the question editor: the checks, the
// stored-text conventions, the insert or update, and the record's place in the
// full-text index.
#include "base/Interfaces.h"
#include "training/TopicChoices.h"

#include <QString>

#include <optional>

namespace sabeli {

class KnowledgeBase;
class IndexBuilder;

// Appends one saved record to the full-text index; shows its own message
// when that fails.
class RecordIndexer {
public:
    virtual ~RecordIndexer() = default;
    virtual bool addToIndex(const QString &id, const QString &question, const QString &answer) = 0;
    // A deleted record leaves the index.
    virtual bool removeFromIndex(const QString &id) { return true; }
};

// The index of a home folder, brought up to the knowledge base by its change
// journal: the saved record goes in whole (in place of its old document),
// with whatever else changed meanwhile.
class IndexBuilderIndexer : public RecordIndexer {
public:
    explicit IndexBuilderIndexer(IndexBuilder &builder) : m_builder(builder) {}
    bool addToIndex(const QString &id, const QString &question, const QString &answer) override;
    bool removeFromIndex(const QString &id) override;

private:
    IndexBuilder &m_builder;
};

inline constexpr const char16_t *kIncompleteQuestion = u"请输入问题和答案及类别";
inline constexpr const char16_t *kIncompleteAnswer = u"请输入问题和答案";
inline constexpr const char16_t *kSaveFailed = u"保存失败";
inline constexpr const char16_t *kDeleteFailed = u"删除错误";

// What the editor hands over for a save.
struct QuestionInput {
    QString recordId;  // decimal id of the record; empty for a new one
    QString question;  // without keywords
    QString keywords;  // separated by blanks; the placeholder counts as none
    QString answer;    // the answer editor's plain text
    QString rtf;       // the answer editor's RTF
    std::optional<TopicChoice> topic;
};

// What a save stored.
struct SavedQuestion {
    QString recordId;  // the id the record has now
    QString question;  // as stored, keywords included
    QString answer;    // as stored, with its trailing blank
    QString storedRtf;
    int parent = 0;
    int ku = 0;
};

class QuestionStore {
public:
    QuestionStore(KnowledgeBase &kb, RecordIndexer &index, MessageSink &messages)
        : m_kb(kb), m_index(index), m_messages(messages) {}

    // Refuses an empty question, an empty answer or a missing topic with
    // "请输入问题和答案及类别"; a statement that fails shows "保存失败" and
    // leaves the index alone. Otherwise the record is stored and appended to
    // the index.
    std::optional<SavedQuestion> save(const QuestionInput &input);

    // Deletes the record; "删除错误" when that fails (also for an empty id).
    bool deleteRecord(const QString &recordId);

private:
    KnowledgeBase &m_kb;
    RecordIndexer &m_index;
    MessageSink &m_messages;
};

} // namespace sabeli
