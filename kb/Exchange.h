#pragma once
// Moving topics and records between installations as text: the export format
// (one "TOPIC##" or "QA##" line per row, fields separated by "##", line breaks
// inside a field written as the four characters "\r\n"), the older format of
// category lines, and conversation records saved by the chat client, whose
// question/answer pairs become self-learned records. Files are written in
// code page 936; a UTF-8 file is recognised and read as such.
// Importing does not touch the full-text index: rebuild it afterwards.
#include "base/Progress.h"
#include "kb/ExchangeText.h"
#include "kb/KnowledgeBase.h"

#include <QString>
#include <QStringList>

namespace sabeli {

// One line that was not stored, and why.
struct ImportFailure {
    qint64 line = 0;
    QString reason;
};

struct ImportResult {
    bool opened = true;    // false: the file could not be read at all (error says why)
    bool complete = true;  // false: the import stopped before the file's end (error says why)
    bool cancelled = false;  // the progress asked to stop; what was stored before stays
    QString path;
    QString error;
    TextEncoding encoding = TextEncoding::CodePage936;
    int examined = 0;      // lines that were records (or meant to be)
    int imported = 0;      // rows stored and committed: the new ones
    // Topics whose id and name, and records whose topic, question and answer
    // the knowledge base held already (also from earlier lines of the same
    // file): examined, not stored again, no failure.
    int alreadyThere = 0;
    int tooLong = 0;       // records refused for an answer above kMaxAnswerChars
    // The lines that were examined but not stored, in file order; only the
    // first kMaxListedFailures are listed, failureCount counts them all.
    QList<ImportFailure> failures;
    int failureCount = 0;
    static constexpr int kMaxListedFailures = 1000;

    // "一共 %d 条记录, 成功导入 %d 条记录", with how many were new, already
    // there and refused when any was not new, then how many answers were too
    // long when there were any, or the error naming the file; after a cancel,
    // how many records went in before it.
    QString message() const;
    // The reminder to rebuild the full-text index after records went in, for
    // an engine that answers from it; empty when there is nothing to say.
    QString rebuildNote(bool engineUsesTheIndex) const;
};

// Records go in batches of this many statements, one commit each: an
// interruption leaves whole records only, and the disk is synced once per
// batch instead of once per record.
inline constexpr int kImportBatchStatements = 2000;

struct ExportResult {
    bool complete = true;  // false: the export stopped early (see error)
    bool cancelled = false;  // the progress asked to stop; no file was written
    QString error;
    int written = 0;       // record lines written
    // "一共导出了 %d 条记录", or that the export was cancelled.
    QString message() const;
    // Characters that code page 936 cannot hold (emoji), left out of the file.
    int dropped = 0;
    // What the final message adds when characters were left out; else empty.
    QString droppedNote() const;
};

// Reads `path` (code page 936, or UTF-8 when the file is UTF-8) as a stream
// and stores what it holds. A line whose fields are missing, not numbers or
// out of range is rejected with its line number and never stored; a record
// counts as imported only once its row is committed. A topic whose id exists
// already with the same name, and a record identical to one stored, are
// already there; a topic id that exists with another name is refused. When
// the store refuses every write (read-only, full disk) the import stops
// there, incomplete. A CR right before a line's "TOPIC##" or "QA##" tag ends
// the line before it.
// The progress hears the import as phase Import: bytes of the file as steps,
// every few hundred lines and after every commit; it is asked before every
// line whether to stop, and a cancel keeps the records committed so far (none
// is stored in part). Called on the import's own thread.
ImportResult importKnowledgeFile(KnowledgeBase &kb, const QString &path, Progress *progress = nullptr);

// Writes the topics and records of `scope` whose question or answer contains
// `keyword` (empty: all) to `path` (replacing it). Topics come first. The file
// is written beside its place and takes it only at the end, so that a cancel
// or a failed write leaves no half-written file. Stops at the first database
// error, keeping the lines written so far; characters that code page 936
// cannot hold are left out and counted in `dropped`. The progress hears the
// export as phase Export, records as steps, every few hundred records; a
// cancel it asks for leaves the file as it was before (absent, or its old
// contents).
ExportResult exportKnowledgeFile(KnowledgeBase &kb, const QString &path, QaScope scope,
                                 const QString &keyword, Progress *progress = nullptr);

// ---- The line format, for tools and tests --------------------------------
// "TOPIC##id##name##keyword##parent" and "QA##ku##parent##question##answer",
// without the line end, each field written with encodeField.
QString topicLine(int id, const QString &name, const QString &keyword, int parent);
QString recordLine(int ku, int parent, const QString &question, const QString &answer);

// A line of a saved conversation that begins a message: its first space is at
// position 10 or 19. `text` is what follows the first ")" and one more
// character, or else the first ":" at or after position 20, without edge blanks.
bool chatMessageText(const QString &line, QString &text);

// The file's lines as code page 936 text; false when it cannot be read. For
// small files of the program's own.
bool readAnsiLines(const QString &path, QStringList &lines);

} // namespace sabeli
