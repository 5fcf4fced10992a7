#pragma once
// The start-up unit of the word sources: the seller's keywords from the
// knowledge base into the user word list, then the word dictionary. The
// knowledge base drives the unit (KnowledgeBase::loadStartupWords) and turns
// any exception into the event "初始化字典错误".
#include "base/Interfaces.h"
#include "kb/KnowledgeBase.h"
#include "text/WordDictionary.h"

#include <QString>
#include <QStringList>

namespace sabeli {

inline constexpr const char16_t *kEventDictionary = u"初始化字典";
inline constexpr const char16_t *kEventDictionaryError = u"初始化字典错误";

// Keywords of stored questions (not the questions themselves).
void addQuestionKeywords(UserWordList &words, const QStringList &storedQuestions);
// Keywords of topics (all but the first of each KEYWORD text).
void addTopicKeywords(UserWordList &words, const QStringList &keywordTexts);

// The text module's side of the unit, for a lexicon and a dictionary file.
class TextStartupWords : public StartupWords {
public:
    TextStartupWords(Lexicon &lexicon, QString dictionaryFile, EventSink &events)
        : m_lexicon(lexicon), m_file(std::move(dictionaryFile)), m_events(events) {}

    // QUESTION of every row; a NULL question throws DbError.
    void loadQuestionKeywords(const RowSet &rows) override;
    // KEYWORD of every row; NULL ones are skipped.
    void loadTopicKeywords(const RowSet &rows) override;
    // The event "初始化字典", then opens the file and marks the dictionary
    // ready; throws DictionaryError when it cannot be opened (the dictionary
    // then stays not ready for the run).
    void openWordDictionary() override;

private:
    Lexicon &m_lexicon;
    QString m_file;
    EventSink &m_events;
};

} // namespace sabeli
