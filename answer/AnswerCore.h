#pragma once
// The start-up of everything an answer needs, in the robot's order: the
// knowledge base (the home folder's data.db or the deployment's server), the
// seller's keywords as user words, the word dictionary, and the cutter and
// analyzer bound to those words. The robot and every terminal command start
// through here; nothing is process-wide, so a test or a tool can run several.
#include "answer/QaSearcher.h"
#include "base/Interfaces.h"
#include "kb/KnowledgeBase.h"
#include "text/WordDictionary.h"

#include <QString>

namespace sabeli {

// How far start() goes.
enum class StartupSteps {
    Connection,  // open the knowledge base (steps 1 to 4)
    Words,       // and load the seller's keywords and the dictionary (5 to 7)
    Everything,  // and apply the start-up schema steps (8) and cut the change journal, as the robot does
};

class AnswerCore {
public:
    AnswerCore() = default;
    AnswerCore(const AnswerCore &) = delete;
    AnswerCore &operator=(const AnswerCore &) = delete;

    // Opens the knowledge base of `home` (ending with "/"), or the server
    // that `serverString` names when it is usable, and runs the later steps
    // up to `steps` whether or not the connection opened, so that their
    // messages show as at the robot's start-up. Returns whether the knowledge
    // base is open.
    bool start(const QString &home, const QString &serverString, StartupSteps steps, MessageSink &messages,
               EventSink &events);

    // Steps 5 to 7 on the knowledge base as it is now, with the dictionary
    // of the home folder given to start(): for a caller that stores records
    // between opening and loading the words.
    // False when the knowledge base could not be read (see
    // KnowledgeBase::loadStartupWords).
    bool loadWords(MessageSink &messages, EventSink &events);
    // Whether the last start() opened the knowledge base and read the
    // seller's words from it.
    bool ready() const { return m_ready; }

    KnowledgeBase &knowledgeBase() { return m_kb; }
    Lexicon &lexicon() { return m_lexicon; }
    // The cutter and the index analyzer over this core's words.
    TextTools textTools();

    QString indexFolder() const { return indexFolderOf(m_home); }

private:
    QString m_home;
    KnowledgeBase m_kb;
    Lexicon m_lexicon;
    bool m_ready = false;
};

} // namespace sabeli
