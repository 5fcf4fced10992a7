#include "answer/AnswerCore.h"

#include "answer/IndexAnalyzer.h"
#include "answer/TextStartupWords.h"
#include "kb/Backup.h"
#include "text/ChineseAnalyzer.h"
#include "text/Segmenter.h"

namespace sabeli {

bool AnswerCore::start(const QString &home, const QString &serverString, StartupSteps steps,
                       MessageSink &messages, EventSink &events) {
    m_home = home;
    m_ready = m_kb.openConnection(home, serverString, messages, events);
    if (steps != StartupSteps::Connection)
        m_ready = loadWords(messages, events) && m_ready;
    if (steps == StartupSteps::Everything) {
        // A step that changes the file's layout is preceded by a copy of it.
        // Only a copy that could not be made is worth an event.
        if (m_kb.isOpen() && m_kb.dialect() == Dialect::SQLite && schemaStepsPending(m_kb.store())) {
            bool failed = false;
            const QString note = backupBeforeStep(m_kb, BackupReason::Schema, QDateTime::currentDateTime(), &failed);
            if (failed)
                events.reportEvent(note);
        }
        m_kb.applyStartupSchemaSteps(messages);
        // The journal grows by a row with every write; what is far behind
        // the newest row is dropped once a run. A failure costs nothing but
        // room and is tried again at the next start.
        if (m_kb.isOpen())
            m_kb.pruneJournal();
    }
    return m_kb.isOpen();
}

bool AnswerCore::loadWords(MessageSink &messages, EventSink &events) {
    TextStartupWords words(m_lexicon, m_home + QStringLiteral("dict.db"), events);
    return m_kb.loadStartupWords(messages, events, &words);
}

TextTools AnswerCore::textTools() {
    Lexicon *lexicon = &m_lexicon;
    TextTools tools;
    tools.wordListOf = [lexicon](const QString &text) { return segmentText(text, *lexicon); };
    tools.newAnalyzer = [lexicon] { return IndexAnalyzer::make<ChineseAnalyzer>(*lexicon); };
    return tools;
}

} // namespace sabeli
