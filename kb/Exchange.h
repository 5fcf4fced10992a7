#pragma once
// Moving topics and records between installations as text: the export format
// (one "TOPIC##" or "QA##" line per row, fields separated by "##", line breaks
// inside a field written as the four characters "\r\n"), the older format of
// category lines, and conversation records saved by the chat client, whose
// question/answer pairs become self-learned records. Files are code page 936.
// Importing does not touch the full-text index: rebuild it afterwards.
#include "kb/KnowledgeBase.h"

#include <QString>
#include <QStringList>

namespace sabeli {

struct ImportResult {
    bool opened = true;  // false: the file could not be read
    QString path;
    int examined = 0;    // lines that were records (or meant to be)
    int imported = 0;    // rows actually stored
    int tooLong = 0;     // records refused for an answer above kMaxAnswerChars
    // "一共 %d 条记录, 成功导入 %d 条记录", then how many answers were too
    // long when there were any, or the error naming the file.
    QString message() const;
};

struct ExportResult {
    bool complete = true;  // false: the export stopped early (see error)
    QString error;
    int written = 0;       // record lines written
    // "一共导出了 %d 条记录"
    QString message() const;
    // Characters that code page 936 cannot hold (emoji), left out of the file.
    int dropped = 0;
    // What the final message adds when characters were left out; else empty.
    QString droppedNote() const;
};

// Reads `path` (code page 936) and stores what it holds. A record counts as
// imported only when its row was stored; a topic whose id exists already is
// examined but not imported.
ImportResult importKnowledgeFile(KnowledgeBase &kb, const QString &path);
// The same for lines already read (no line-end characters, except a CR left
// at the end of a line).
ImportResult importKnowledgeLines(KnowledgeBase &kb, const QStringList &lines);

// Writes the topics and records of `scope` whose question or answer contains
// `keyword` (empty: all) to `path` (replacing it). Topics come first. Stops at
// the first database error, keeping the lines written so far; characters that
// code page 936 cannot hold are left out and counted in `dropped`.
ExportResult exportKnowledgeFile(KnowledgeBase &kb, const QString &path, QaScope scope,
                                 const QString &keyword);

// ---- The line format, for tools and tests --------------------------------
// Every line break inside a field becomes the four characters "\r\n".
QString escapeLineBreaks(const QString &field);
// "\r\n" back to a CR LF pair.
QString unescapeLineBreaks(const QString &field);
// "TOPIC##id##name##keyword##parent" and "QA##ku##parent##question##answer",
// without the line end.
QString topicLine(int id, const QString &name, const QString &keyword, int parent);
QString recordLine(int ku, int parent, const QString &question, const QString &answer);

// A line of a saved conversation that begins a message: its first space is at
// position 10 or 19. `text` is what follows the first ")" and one more
// character, or else the first ":" at or after position 20, without edge blanks.
bool chatMessageText(const QString &line, QString &text);

// The file's lines as code page 936 text; false when it cannot be read.
bool readAnsiLines(const QString &path, QStringList &lines);

} // namespace sabeli
