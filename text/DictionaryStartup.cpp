/*
 * Loads the word lists the segmenter uses. InitDictionary first adds the keywords of every stored
 * question, then those of the topics when there are any, to the lexicon's user words. It then
 * points the dictionary at the file and opens it. Any std::exception, including a missing source
 * or a dictionary that will not open, is caught, recorded as an error event, and reported as
 * false.
 */
#include "text/DictionaryStartup.h"

#include "text/Keywords.h"

namespace sabeli {

void addQuestionKeywords(UserWordList &words, const QStringList &storedQuestions) {
    for (const QString &q : storedQuestions)
        for (const QString &k : splitQuestion(q).keywords)
            words.AddUserWord(k);
}

void addTopicKeywords(UserWordList &words, const QStringList &keywordTexts) {
    for (const QString &t : keywordTexts)
        for (const QString &k : topicKeywords(t))
            words.AddUserWord(k);
}

bool InitDictionary(Lexicon &lexicon, KeywordSource *source, const QString &dictionaryFile, EventSink &events) {
    try {
        // A missing source takes the same path as any other failure: the error event is recorded
        // and false is returned.
        if (!source)
            throw KeywordSourceError("the knowledge base is not open");
        addQuestionKeywords(lexicon.userWords, source->questions());
        if (source->hasTopics())
            addTopicKeywords(lexicon.userWords, source->topicKeywordTexts());
        events.addEvent(QString::fromUtf16(kEventDictionary));
        // The dictionary is marked not ready before its file is changed, so a failed open leaves
        // it not ready rather than still pointing at an older file.
        lexicon.dictionary.setReady(false);
        lexicon.dictionary.setFile(dictionaryFile);
        lexicon.dictionary.OpenDictionary();
        // A second start-up unit in the same run finds the open already tried.
        if (!lexicon.dictionary.isOpen())
            throw DictionaryError("the word dictionary could not be opened");
        lexicon.dictionary.setReady(true);
        return true;
    } catch (const std::exception &) {
        events.addEvent(QString::fromUtf16(kEventDictionaryError));
        return false;
    }
}

} // namespace sabeli
