/*
 * Feeds keywords into a user word list, from stored questions (split by splitQuestion) and from
 * topic keyword texts (split by topicKeywords), then opens the word dictionary. The two free
 * functions take plain text lists; the member functions read rows and fill the lexicon's own list.
 */
#include "answer/TextStartupWords.h"

#include "kb/Keywords.h"

namespace sabeli {

void addQuestionKeywords(UserWordList &words, const QStringList &storedQuestions) {
    for (const QString &q : storedQuestions)
        for (const QString &k : splitQuestion(q).keywords)
            words.addUserWord(k);
}

void addTopicKeywords(UserWordList &words, const QStringList &keywordTexts) {
    for (const QString &t : keywordTexts)
        for (const QString &k : topicKeywords(t))
            words.addUserWord(k);
}

void TextStartupWords::loadQuestionKeywords(const RowSet &rows) {
    for (const Row &row : rows)
        for (const QString &k : splitQuestion(row.text(u"QUESTION")).keywords)
            m_lexicon.userWords.addUserWord(k);
}

void TextStartupWords::loadTopicKeywords(const RowSet &rows) {
    // A row whose KEYWORD is absent adds nothing.
    for (const Row &row : rows)
        if (const std::optional<QString> keyword = row.optionalText(u"KEYWORD"))
            for (const QString &k : topicKeywords(*keyword))
                m_lexicon.userWords.addUserWord(k);
}

void TextStartupWords::openWordDictionary() {
    m_events.reportEvent(QString::fromUtf16(kEventDictionary));
    WordDictionary &dictionary = m_lexicon.dictionary;
    // The dictionary stays marked not ready when the open fails, since the throw comes before
    // setReady(true).
    dictionary.setReady(false);
    dictionary.setFile(m_file);
    dictionary.openDictionary();
    // A second start-up in the same run finds the open already tried.
    if (!dictionary.isOpen())
        throw DictionaryError("the word dictionary could not be opened");
    dictionary.setReady(true);
}

} // namespace sabeli
