#pragma once
// Self-learned records that the knowledge base could not take when they were
// learned (locked by another program, the server away) wait here, in a small
// file of the home folder, and go in when the store is back. A record that
// the store can never hold (a question too long for the shared server) is
// not kept: it is reported once and dropped.
//
// The file is UTF-8, one record per line: the question and the answer as
// fields of the exchange format. Every change is written to disk before it
// is reported, and the file is replaced whole, never rewritten in place.
#include "base/Interfaces.h"
#include "kb/KnowledgeBase.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace sabeli {

class LearnedJournal {
public:
    // `path`: the journal file (see fileIn()).
    explicit LearnedJournal(QString path);

    static QString fileIn(const QString &home) { return home + QStringLiteral("learned-journal.txt"); }

    const QString &path() const { return m_path; }

    // Stores a learned record: the waiting ones first, so that the order
    // stays; a record that cannot be stored now waits in the journal.
    // Every outcome but a plain success adds an event. Returns false only
    // when the record is lost (it can never fit, or the journal itself
    // cannot be written).
    bool store(KnowledgeBase &kb, const QString &question, const QString &answer, EventSink &events);

    // Writes the waiting records that the store takes now, in order; stops
    // at the first it refuses. Adds an event when some went in. Returns how
    // many are still waiting.
    int flush(KnowledgeBase &kb, EventSink &events);

    // The waiting records, oldest first.
    std::vector<std::pair<QString, QString>> waiting() const;

private:
    bool append(const QString &question, const QString &answer);
    bool rewrite(const std::vector<std::pair<QString, QString>> &records);

    QString m_path;
    bool m_cleanupReported = false;  // an empty journal that would not go was said once
};

} // namespace sabeli
