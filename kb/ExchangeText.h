#pragma once
// The text layer of the exchange files: how one field is written inside a
// line and read back, how a line is cut into its fields, and how a file of
// any size is read line by line in the character set it was written in.
//
// Field escapes. A backslash starts an escape only before "#", before the
// letters "r\n" (so "\r\n" is a line break, as files always had it), and
// before "x0A" or "x0D" (a line feed or a carriage return standing alone).
// A run of k backslashes before one of those stands for k/2 backslashes
// (rounded down); when k is odd the character after it is escaped: "#" is
// a plain "#" that never takes part in a "##" separator, "r\n", "x0A" and
// "x0D" are the line-end characters. Every other backslash is itself. So a
// file written before these escapes existed reads as it always did, unless
// it held a backslash right before "#" or before "r\n" (its own "\r\n" line
// breaks excepted).
#include "base/CodePage.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

namespace sabeli {

// The field as written inside a line. `beforeSeparator`: another field
// follows it in the line, so its end must not run into the "##".
QString encodeField(const QString &field, bool beforeSeparator);
// The text a written field stands for. `beforeSeparator` as for
// encodeField: a backslash run at the end then stands for half its length.
QString decodeField(const QString &written, bool beforeSeparator = false);

// Cuts `line` at its first `count - 1` separators "##" that are not escaped
// and decodes the fields; the last field is the rest of the line. False when
// the line has fewer separators.
bool splitFields(const QString &line, int count, QStringList &fields);

// One line of a text file, without its line end. `problem` is set when the
// line could not be read as text (it is then not to be stored).
struct TextLine {
    qint64 number = 0;  // from 1
    QString text;
    QString problem;
};

// Where an import's lines come from: a text file, or the rows of a
// spreadsheet, each given as a line of the export format.
class ImportSource {
public:
    virtual ~ImportSource() = default;
    // The next line; false at the end or after a read error (error() says).
    virtual bool next(TextLine &line) = 0;
    virtual const QString &error() const = 0;
    // The source's size in bytes (0 when unknown) and how much has been read.
    virtual qint64 size() const = 0;
    virtual qint64 position() const = 0;
};

// Reads a file as lines, a piece at a time, so that its size never matters.
// The character set is taken from the whole file (from its start for a
// pipe): a UTF-8 byte-order mark, or a line that is valid UTF-8 and not
// plausible code page 936, make it UTF-8; anything else is code page 936.
// A file with lines of both is refused. Lines end with LF or CR LF, or with
// CR alone in a file whose start holds CR but no LF.
class TextLineReader : public ImportSource {
public:
    // Lines longer than this are skipped with a problem, so that a file
    // without line ends cannot exhaust the memory.
    static constexpr qint64 kMaxLineBytes = 4 * 1024 * 1024;

    // False with error() set when the file cannot be opened or is no text
    // (NUL bytes, UTF-16, both character sets in one file).
    bool open(const QString &path);
    const QString &error() const override { return m_error; }
    TextEncoding encoding() const { return m_encoding; }
    // The file's size, 0 when unknown (a pipe), and how much has been read.
    qint64 size() const override { return m_size; }
    qint64 position() const override { return m_consumed; }

    // The next line; false at the end of the file or after a read error
    // (error() then says so).
    bool next(TextLine &line) override;

private:
    bool fill();
    QString decode(const QByteArray &bytes, QString &problem) const;

    QFile m_file;
    QString m_error;
    TextEncoding m_encoding = TextEncoding::CodePage936;
    bool m_crOnly = false;
    bool m_eof = false;
    QByteArray m_buffer;
    qsizetype m_start = 0;     // first byte of m_buffer not yet returned
    qint64 m_size = 0;
    qint64 m_consumed = 0;
    qint64 m_lineNumber = 0;
};

// The character set of a whole text held in memory, judged line by line as
// TextLineReader judges a file (a byte-order mark is removed from `bytes`).
// False with `error` set when lines need both sets; `name` names the text.
bool detectWholeEncoding(QByteArray &bytes, const QString &name, TextEncoding &encoding, QString &error);

} // namespace sabeli
