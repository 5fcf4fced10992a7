/*
 * Turns spreadsheet rows into lines of the export format and back. readCsvFile reads a CSV file
 * whole, refuses UTF-16, NUL bytes and mixed character sets, decodes the text and hands it to
 * parseCsv, which splits it into rows that keep the line they start on. SheetLines then gives the
 * importer those rows one at a time as "TOPIC##…" or "QA##…" lines, escaping each cell with
 * encodeField. For writing, csvRecord quotes cells as needed, and exchangeFormatOf picks the
 * format from the file's extension.
 */
#include "kb/ExchangeSheet.h"

#include <QFile>

namespace sabeli {

namespace {

const QString kTopicType = QStringLiteral("TOPIC");
const QString kRecordType = QStringLiteral("QA");
constexpr int kColumns = 5;

bool needsQuotes(const QString &cell) {
    // An empty cell is never quoted, so it is written as nothing between two commas.
    for (const QChar c : cell)
        if (c == u',' || c == u'"' || c == u'\r' || c == u'\n')
            return true;
    // Blanks at the edges survive readers that trim unquoted fields.
    return !cell.isEmpty() && (cell.front().isSpace() || cell.back().isSpace());
}

} // namespace

ExchangeFormat exchangeFormatOf(const QString &path) {
    if (path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        return ExchangeFormat::Csv;
    if (path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        return ExchangeFormat::Xlsx;
    return ExchangeFormat::Text;
}

QString sheetCellText(const QString &text) {
    if (!text.contains(QLatin1Char('\r')))
        return text;
    // CR LF must be replaced before a lone CR: the other order would turn "a\r\nb" into "a\n\nb",
    // two breaks.
    return QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

QString textOfSheetCell(const QString &cell) {
    const QString lf = sheetCellText(cell);
    // Going through LF first makes "a\r\nb" and "a\rb" both come out as "a\r\nb"; replacing LF
    // directly would turn a CR LF into CR CR LF.
    return lf.contains(QLatin1Char('\n')) ? QString(lf).replace(QLatin1Char('\n'), QLatin1String("\r\n")) : lf;
}

QStringList sheetHeader() {
    return {QStringLiteral("类型(TOPIC/QA)"), QStringLiteral("主题编号 / 知识库(KU)"),
            QStringLiteral("主题名称 / 主题编号"), QStringLiteral("关键字 / 问题"), QStringLiteral("知识库 / 答案")};
}

QString csvRecord(const QStringList &cells) {
    QString out;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (i > 0)
            out += QLatin1Char(',');
        const QString &cell = cells[i];
        if (needsQuotes(cell))
            out += QLatin1Char('"') + QString(cell).replace(QLatin1String("\""), QLatin1String("\"\"")) +
                   QLatin1Char('"');
        else
            out += cell;
    }
    return out + QStringLiteral("\r\n");
}

QList<SheetRow> parseCsv(const QString &text, QString &problem) {
    QList<SheetRow> rows;
    SheetRow row;
    QString cell;
    // Counts the file's lines, so that every row can report the line it starts on.
    qint64 line = 1;
    row.line = 1;
    bool quoted = false;     // inside a quoted field
    bool wasQuoted = false;  // the field began with a quote
    const qsizetype n = text.size();
    const auto endCell = [&] {
        row.cells.append(cell);
        cell.clear();
        wasQuoted = false;
    };
    const auto endRow = [&] {
        endCell();
        rows.append(row);
        row = SheetRow();
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < n && text[i + 1] == u'"') {
                    cell += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                // Line breaks inside a quoted cell still count, so rows after a multi-line cell
                // keep the right number; CR LF counts once, because a CR counts only when no LF
                // follows it.
                if (c == u'\n' || (c == u'\r' && !(i + 1 < n && text[i + 1] == u'\n')))
                    ++line;
                cell += c;
            }
            continue;
        }
        // A quote opens a field only as the cell's first character, and only once. Otherwise it is
        // text: `a"b` stays `a"b`, and `"x"y` gives `xy`.
        if (c == u'"' && cell.isEmpty() && !wasQuoted) {
            quoted = wasQuoted = true;
        } else if (c == u',') {
            endCell();
        } else if (c == u'\r' || c == u'\n') {
            // CR LF ends one row, not two.
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            endRow();
            row.line = ++line;
        } else {
            cell += c;
        }
    }
    if (quoted)
        problem = QStringLiteral("第 %1 行起的带引号字段直到文件末尾都没有结束").arg(row.line);
    // A trailing line break leaves no empty last row, but a last row holding only `""` is still
    // kept.
    if (!cell.isEmpty() || !row.cells.isEmpty() || wasQuoted)
        endRow();
    return rows;
}

bool SheetLines::next(TextLine &line) {
    while (m_next < m_rows.size()) {
        const SheetRow &row = m_rows[m_next++];
        QStringList cells = row.cells;
        // Trailing empty cells are dropped, so extra blank columns neither fail the column count
        // nor make a row look non-empty.
        while (!cells.isEmpty() && cells.last().isEmpty())
            cells.removeLast();
        if (cells.isEmpty())
            continue;  // an empty row
        const QString type = cells.first().trimmed();
        // Only the first row can be skipped as a header, and only when its type is neither TOPIC
        // nor QA.
        if (m_next == 1 && type != kTopicType && type != kRecordType)
            continue;  // the header
        line = TextLine();
        line.number = row.line;
        if (type != kTopicType && type != kRecordType) {
            // The "QA##" tag makes the importer count the row as examined and report its problem.
            line.text = QStringLiteral("QA##");  // examined, and refused for its problem
            line.problem = QStringLiteral("第一列应为 TOPIC（主题）或 QA（问答），这里是“%1”").arg(type.left(20));
            return true;
        }
        if (cells.size() > kColumns) {
            line.text = QStringLiteral("QA##");
            line.problem = QStringLiteral("这一行有 %1 列，应为 %2 列").arg(cells.size()).arg(kColumns);
            return true;
        }
        // A line of the export format: the cells' text escaped where the
        // format needs it, so that the importer reads it back exactly.
        line.text = type + QStringLiteral("##");
        for (qsizetype i = 1; i < cells.size(); ++i) {
            if (i > 1)
                line.text += QStringLiteral("##");
            // Each cell except the last is followed by a separator, so it is escaped for one.
            line.text += encodeField(textOfSheetCell(cells[i]), i + 1 < cells.size());
        }
        return true;
    }
    return false;
}

qint64 SheetLines::position() const {
    // An estimate from rows consumed: after 3 of 10 rows of a 1000-byte file it reports 300.
    return m_rows.isEmpty() ? m_size : m_size * m_next / m_rows.size();
}

bool readCsvFile(const QString &path, QList<SheetRow> &rows, TextEncoding &encoding, qint64 &size, QString &error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("无法打开文件 %1：%2").arg(path, file.errorString());
        return false;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        error = QStringLiteral("读取文件 %1 时出错：%2").arg(path, file.errorString());
        return false;
    }
    size = bytes.size();
    // A UTF-16 byte order mark is refused before any decoding is tried.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        error = QStringLiteral("文件 %1 是 UTF-16 文本，无法导入：请另存为 UTF-8 或代码页 936（GBK）的 CSV").arg(path);
        return false;
    }
    if (bytes.contains('\0')) {
        error = QStringLiteral("文件 %1 不是文本文件（含有 NUL 字节），没有导入").arg(path);
        return false;
    }
    // Strips a UTF-8 byte order mark from `bytes` in place, so the decoded text does not begin
    // with it.
    if (!detectWholeEncoding(bytes, path, encoding, error))
        return false;
    QString text;
    if (encoding == TextEncoding::Utf8)
        decodeUtf8(bytes, text);
    else
        text = fromAnsi(bytes);
    QString problem;
    rows = parseCsv(text, problem);
    if (!problem.isEmpty()) {
        error = QStringLiteral("文件 %1：%2，没有导入").arg(path, problem);
        return false;
    }
    return true;
}

} // namespace sabeli
