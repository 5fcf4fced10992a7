#pragma once
// The start-up unit of the word sources: the seller's keywords from the
// knowledge base into the user word list, then the word dictionary.
#include "app/Interfaces.h"
#include "text/WordDictionary.h"

#include <QString>
#include <QStringList>

#include <stdexcept>

namespace sabeli {

// What the start-up unit reads from the knowledge base. Implementations throw
// KeywordSourceError for a database error, a connection that is not open or a
// NULL question.
class KeywordSource {
public:
    virtual ~KeywordSource() = default;
    // QUESTION of every t_qa row whose PARENT is not 99999.
    virtual QStringList questions() = 0;
    // Whether the topic table can be read (the start-up probe succeeded).
    virtual bool hasTopics() = 0;
    // KEYWORD of every t_topic row, NULL ones left out.
    virtual QStringList topicKeywordTexts() = 0;
};

class KeywordSourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char16_t *kEventDictionary = u"初始化字典";
inline constexpr const char16_t *kEventDictionaryError = u"初始化字典错误";

// Adds the keywords of the questions and topics to the user word list, adds
// the event "初始化字典", opens `dictionaryFile` and marks the dictionary
// ready. Any error ends the unit with the event "初始化字典错误"; the
// dictionary then stays not ready for the run (keywords added before the
// error stay). Returns whether the unit succeeded.
bool InitDictionary(Lexicon &lexicon, KeywordSource *source, const QString &dictionaryFile, EventSink &events);

// Keywords of stored questions (not the questions themselves).
void addQuestionKeywords(UserWordList &words, const QStringList &storedQuestions);
// Keywords of topics (all but the first of each KEYWORD text).
void addTopicKeywords(UserWordList &words, const QStringList &keywordTexts);

} // namespace sabeli
