#pragma once
// A knowledge base for the import harnesses: one SQLite file for the whole
// run, emptied before every input, without disk syncs (it is scratch).
#include "FuzzSupport.h"

#include "kb/KnowledgeBase.h"

namespace fuzzsupport {

inline sabeli::KnowledgeBase &emptiedKnowledgeBase() {
    static sabeli::KnowledgeBase *kb = [] {
        auto *opened = new sabeli::KnowledgeBase;
        if (!opened->openLocal(scratchPath(QStringLiteral("data.db")))) {
            std::fprintf(stderr, "fuzz: %s\n", qPrintable(opened->openError()));
            std::abort();
        }
        opened->executeSql(QStringLiteral("PRAGMA synchronous=OFF"));
        opened->executeSql(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE"));
        opened->executeSql(QStringLiteral("PRAGMA journal_mode=MEMORY"));
        return opened;
    }();
    FUZZ_CHECK(kb->executeSql(QStringLiteral("DELETE FROM t_qa")));
    FUZZ_CHECK(kb->executeSql(QStringLiteral("DELETE FROM t_topic")));
    return *kb;
}

inline int storedRecords(sabeli::KnowledgeBase &kb) {
    return kb.selectForExport(QString(), sabeli::QaScope::everything()).count();
}

inline int storedTopics(sabeli::KnowledgeBase &kb) {
    return kb.selectTopicsOrdered().count();
}

} // namespace fuzzsupport
