#pragma once
// Topics and records as spreadsheet rows, for sellers who keep their answers
// in a spreadsheet: CSV (RFC 4180: a header row, fields quoted when they hold
// a comma, a quote or a line break; UTF-8 or code page 936 as spreadsheet
// programs save it) and XLSX (the first sheet, shared or inline strings).
// A row has the columns of a line of the export format: its type ("TOPIC"
// or "QA") and the four fields, each cell holding its text as it is, line
// breaks included (as LF, see sheetCellText), with no escapes.
#include "kb/ExchangeText.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace sabeli {

enum class ExchangeFormat { Text, Csv, Xlsx };

// The format a file name asks for, by its extension (any letter case):
// ".csv", ".xlsx", anything else the text format.
ExchangeFormat exchangeFormatOf(const QString &path);

// Line breaks inside a cell: spreadsheet programs keep them as LF, the
// program's texts as CR LF. A cell is written with every CR LF (and CR
// alone) as LF, and read with every line break as CR LF.
QString sheetCellText(const QString &text);
QString textOfSheetCell(const QString &cell);

// The header row that export writes and import skips.
QStringList sheetHeader();

// One row of a sheet and the line of the file where it starts (from 1).
struct SheetRow {
    qint64 line = 0;
    QStringList cells;
};

// A CSV record as written: fields joined by commas, a field quoted when it
// holds a comma, a quote, a CR or an LF (quotes inside doubled), CR LF at
// the end.
QString csvRecord(const QStringList &cells);

// The records of a CSV text. A quote that opens no field or closes one
// early is taken as text, as spreadsheet programs take it; a quoted field
// still open at the end ends there (`problem` says so).
QList<SheetRow> parseCsv(const QString &text, QString &problem);

// The rows of a sheet as lines of the export format, for the importer. The
// header row is skipped, rows of empty cells too; a row whose type is
// neither TOPIC nor QA is refused with the reason.
class SheetLines : public ImportSource {
public:
    SheetLines(QList<SheetRow> rows, qint64 size) : m_rows(std::move(rows)), m_size(size) {}
    bool next(TextLine &line) override;
    const QString &error() const override { return m_error; }
    qint64 size() const override { return m_size; }
    qint64 position() const override;

private:
    QList<SheetRow> m_rows;
    qsizetype m_next = 0;
    qint64 m_size = 0;
    QString m_error;
};

// Reads a CSV file whole (character set as TextLineReader decides it).
// False with `error` set when it cannot be read or mixes character sets.
bool readCsvFile(const QString &path, QList<SheetRow> &rows, TextEncoding &encoding, qint64 &size, QString &error);

// Reads the first sheet of an XLSX file. False with `error` set when the
// file is no workbook this reader understands.
bool readXlsxFile(const QString &path, QList<SheetRow> &rows, qint64 &size, QString &error);

// Writes rows to an XLSX file at `path` (replacing it only once the whole
// workbook is written). False with `error` set.
bool writeXlsxFile(const QString &path, const QList<QStringList> &rows, QString &error);

} // namespace sabeli
