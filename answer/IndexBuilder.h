#pragma once
// Builds the full-text index whose layout answer/IndexLayout.h defines:
// rebuilt whole on the seller's request; single records are appended when
// they are saved.
#include "answer/IndexLayout.h"
#include "base/Interfaces.h"
#include "base/Progress.h"
#include "base/Result.h"
#include "text/WordDictionary.h"

#include <QString>

#include <future>
#include <vector>

namespace sabeli {

class KnowledgeBase;
struct KbChange;

// What the full-text index in a folder holds of the knowledge base: the last
// change journal sequence applied (-1: unknown, an index from before the
// journal), and which build it is (a new one with every full rebuild).
struct IndexStamp {
    qint64 sequence = -1;
    QString build;
};
IndexStamp readIndexStamp(const QString &folder);
// Replaces the stamp in one step. False when it could not be written.
bool writeIndexStamp(const QString &folder, const IndexStamp &stamp);

// What a change to the index came to: whether it succeeded, and if not why,
// in the seller's words; the callers choose what to show.
struct IndexOutcome {
    bool ok = true;
    QString reason;
    int applied = 0;       // records and topics brought up to date
    bool rebuilt = false;  // the journal could not say: the index was built again
    // The journal could not say, and the index is being built again aside:
    // the index in force answers until the new one is whole.
    bool aside = false;
};

inline constexpr const char16_t *kRebuildFailed = u"建立索引失败!";
inline constexpr const char16_t *kAddFailed = u"添加索引失败!";

class IndexBuilder {
public:
    IndexBuilder(KnowledgeBase &kb, QString indexFolder, MessageSink &messages,
                 Lexicon &lexicon);
    // Waits for a build aside; one not taken in yet is dropped.
    ~IndexBuilder();
    IndexBuilder(const IndexBuilder &) = delete;
    IndexBuilder &operator=(const IndexBuilder &) = delete;

    // Replaces the index with every record whose PARENT is above 0 and every
    // topic; keywords of the records join the user word list. The new index
    // is written into a folder beside the old one and takes its place only
    // when it is complete, so a failure (a damaged knowledge base, a full
    // disk, no rights, a leftover lock) keeps the old index and leaves no
    // lock or folder behind; it shows why and "建立索引失败!". Where there
    // was no index, what was added before a database error is kept. The
    // progress window is closed in every case. Returns whether everything
    // was indexed.
    bool rebuildIndex(Progress &progress);

    // Puts one record into the existing index in place of any earlier
    // document with the same id (the id may be empty: then it is only
    // appended); its keywords join the user word list. Any failure shows
    // "添加索引失败!".
    bool addToIndex(const QString &id, const QString &question, const QString &answer);

    // Brings the index up to the knowledge base by its change journal: each
    // record or topic changed since the index's stamp loses its documents
    // (by its id term) and gets the one its row now gives, if any. A gap in
    // the journal, or more changes than kJournalFollowed, rebuilds instead.
    // An index from before the journal is followed from now on. Shows nothing.
    // With rebuildAside(), an index of more than kBuildInPlace documents is
    // built again on a worker thread instead: the calls until it is done
    // change nothing (the index in force answers), the one after puts it in
    // place whole and follows the journal from where the build read it.
    IndexOutcome followJournal();
    // Whether followJournal builds a large index again aside rather than at
    // once (the robot, whose tick and window must not wait for it).
    void setRebuildAside(bool aside) { m_rebuildAside = aside; }
    bool rebuildingAside() const { return m_aside.valid(); }
    // Waits until a build aside is done, without taking it in: the next
    // followJournal does. For tools and tests.
    void waitForAside() const;
    // The documents of these records and topics, as their rows are now.
    IndexOutcome applyChanges(const std::vector<KbChange> &changes);

    const QString &folder() const { return m_folder; }

private:
    // What a build aside leaves for the thread that takes it in.
    struct AsideBuild {
        bool ok = false;
        QString failure;    // why not, in the seller's words
        QString staging;    // the folder the complete index waits in, stamped
        UserWordList userWords;  // the words it cut with, the records' keywords among them
    };

    Status rebuild(Progress &progress);
    Status rebuildInPlace(Progress &progress);
    // A failure when the index folder may not be replaced now.
    Status mayReplace() const;
    IndexOutcome followStamp();
    bool startAside();
    IndexOutcome takeAside();
    // Runs on the worker thread, over a connection and words of its own.
    static AsideBuild buildAside(KnowledgeBase &kb, Lexicon &lexicon, const QString &staging);

    KnowledgeBase &m_kb;
    QString m_folder;
    MessageSink &m_messages;
    Lexicon &m_lexicon;
    bool m_rebuildAside = false;
    std::future<AsideBuild> m_aside;
};

// Creates an empty index in `folder` unless one is there. False with `error`
// set when it could not.
bool createEmptyIndex(const QString &folder, QString &error);

// The library's global clean-up, for the end of the program: no index or
// search may be used after it. Runs once however often it is called.
void shutdownFullText();

} // namespace sabeli
