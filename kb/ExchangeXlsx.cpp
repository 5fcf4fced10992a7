// XLSX workbooks: read with libzip and QXmlStreamReader (the first sheet,
// shared and inline strings), written with libxlsxwriter.
#include "kb/ExchangeSheet.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryFile>
#include <QXmlStreamReader>

#include <xlsxwriter.h>
#include <zip.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace sabeli {

namespace {

// The largest part of a workbook read: far above any knowledge base's
// sheet, far below what would exhaust the memory (a zip bomb).
constexpr zip_uint64_t kMaxPartBytes = 512ull * 1024 * 1024;

// Deleter for the archive handle. zip_discard closes the archive and drops any pending changes
// instead of writing them, which suits an archive opened only for reading.
struct ZipCloser {
    void operator()(zip_t *z) const { zip_discard(z); }
};
using Zip = std::unique_ptr<zip_t, ZipCloser>;

// Deleter that lets every return path of readPart close the part it opened.
struct ZipFileCloser {
    void operator()(zip_file_t *f) const { zip_fclose(f); }
};

// One part of the package; false when it is missing or unreadable.
bool readPart(zip_t *zip, const QString &name, QByteArray &out) {
    // Kept alive for both zip_stat and zip_fopen, which look the entry up by its UTF-8 name.
    const QByteArray n = name.toUtf8();
    zip_stat_t st;
    zip_stat_init(&st);
    // The size from the archive's directory decides the buffer. A part with no known size, or one
    // above kMaxPartBytes, is refused before anything is allocated.
    if (zip_stat(zip, n.constData(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || st.size > kMaxPartBytes)
        return false;
    std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen(zip, n.constData(), 0));
    if (!file)
        return false;
    out.resize(qsizetype(st.size));
    zip_int64_t got = 0;
    // zip_fread may return fewer bytes than asked, so the loop repeats until the declared size has
    // arrived. A result of 0 or below before that point counts as unreadable.
    while (got < zip_int64_t(st.size)) {
        const zip_int64_t n2 = zip_fread(file.get(), out.data() + got, st.size - zip_uint64_t(got));
        if (n2 <= 0)
            return false;
        got += n2;
    }
    return true;
}

// "worksheets/sheet1.xml" from xl/workbook.xml and its relationships: the
// first sheet of the workbook, whatever its name.
QString firstSheetPart(zip_t *zip) {
    // Both parts are needed: the workbook names the first sheet's relationship id, and the
    // relationships give its path.
    QByteArray workbook, rels;
    if (!readPart(zip, QStringLiteral("xl/workbook.xml"), workbook) ||
        !readPart(zip, QStringLiteral("xl/_rels/workbook.xml.rels"), rels))
        return QString();
    QString id;
    // The loop stops at the first sheet element with an attribute whose local name is "id", so a
    // prefixed "r:id" matches too.
    for (QXmlStreamReader xml(workbook); !xml.atEnd() && id.isEmpty();)
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"sheet")
            for (const QXmlStreamAttribute &a : xml.attributes())
                if (a.name() == u"id")
                    id = a.value().toString();
    // Runs only when an id was found, and skips every element except the Relationship whose Id
    // equals it.
    for (QXmlStreamReader xml(rels); !xml.atEnd() && !id.isEmpty();) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"Relationship" ||
            xml.attributes().value(QLatin1String("Id")) != id)
            continue;
        const QString target = xml.attributes().value(QLatin1String("Target")).toString();
        // A Target is relative to the xl folder unless it starts with "/", which means the package
        // root. Both "worksheets/sheet1.xml" and "/xl/worksheets/sheet1.xml" become
        // "xl/worksheets/sheet1.xml".
        return target.startsWith(u'/') ? target.mid(1) : QStringLiteral("xl/") + target;
    }
    // Empty when there is no sheet or no matching relationship; the caller then treats the file as
    // no workbook.
    return QString();
}

// The text of the element the reader stands on: its <t> pieces, without
// the phonetic runs (<rPh>) that some writers add.
QString stringItem(QXmlStreamReader &xml) {
    QString text;
    // The name of the starting element (si or is), so the loop stops at that element's own end.
    const QString end = xml.name().toString();
    // Depth of open rPh elements. A t inside any of them is left out, and readElementText consumes
    // through its </t>.
    int phonetic = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType t = xml.readNext();
        if (t == QXmlStreamReader::StartElement) {
            if (xml.name() == u"rPh")
                ++phonetic;
            else if (xml.name() == u"t" && phonetic == 0)
                text += xml.readElementText();
        } else if (t == QXmlStreamReader::EndElement) {
            if (xml.name() == u"rPh")
                --phonetic;
            else if (xml.name() == end)
                break;
        }
    }
    return text;
}

// The shared strings, in the order of their si elements; an "s" cell refers to one by its position
// in this list.
QStringList sharedStrings(zip_t *zip) {
    QStringList strings;
    QByteArray part;
    if (!readPart(zip, QStringLiteral("xl/sharedStrings.xml"), part))
        return strings;  // a sheet of numbers has none
    for (QXmlStreamReader xml(part); !xml.atEnd();)
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"si")
            strings << stringItem(xml);
    return strings;
}

// The column of a cell reference ("C12" -> 2); -1 when there is none.
int columnOf(QStringView ref) {
    int column = 0;
    qsizetype i = 0;
    // Up to three letters read as base 26 with A=1: "C12" gives 3 and returns 2; "AA1" gives 27
    // and returns 26; "12" returns -1.
    for (; i < ref.size() && ref[i].isLetter() && i < 3; ++i)
        column = column * 26 + (ref[i].toUpper().unicode() - 'A' + 1);
    return i == 0 ? -1 : column - 1;
}

// A number as the sheet keeps it, as a person reads it ("1", not "1.0").
QString numberText(const QString &value) {
    bool ok = false;
    const double d = value.toDouble(&ok);
    // Only whole values below 1e15 in magnitude are reprinted: "12.0" becomes "12", while "3.5"
    // and non-numbers come back unchanged.
    if (ok && d == double(qint64(d)) && std::abs(d) < 1e15)
        return QString::number(qint64(d));
    return value;
}

bool readSheet(const QByteArray &part, const QStringList &strings, QList<SheetRow> &rows, QString &problem) {
    QXmlStreamReader xml(part);
    SheetRow row;
    bool inRow = false;
    qint64 nextRow = 1;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType t = xml.readNext();
        if (t == QXmlStreamReader::StartElement && xml.name() == u"row") {
            bool ok = false;
            const qint64 r = xml.attributes().value(QLatin1String("r")).toLongLong(&ok);
            row = SheetRow();
            row.line = ok && r > 0 ? r : nextRow;
            nextRow = row.line + 1;
            inRow = true;
        } else if (t == QXmlStreamReader::EndElement && xml.name() == u"row") {
            rows.append(row);
            inRow = false;
        } else if (t == QXmlStreamReader::StartElement && xml.name() == u"c" && inRow) {
            const QString type = xml.attributes().value(QLatin1String("t")).toString();
            int column = columnOf(xml.attributes().value(QLatin1String("r")));
            // A cell without a reference goes right after the last filled column.
            if (column < 0)
                column = int(row.cells.size());
            QString value;
            bool haveValue = false;
            // Reads through the cell's end. Only v or an inline is supplies the value, so a
            // formula cell yields its stored v result.
            while (!xml.atEnd()) {
                const QXmlStreamReader::TokenType ct = xml.readNext();
                if (ct == QXmlStreamReader::StartElement && xml.name() == u"v") {
                    value = xml.readElementText();
                    haveValue = true;
                } else if (ct == QXmlStreamReader::StartElement && xml.name() == u"is") {
                    value = stringItem(xml);
                    haveValue = true;
                } else if (ct == QXmlStreamReader::EndElement && xml.name() == u"c") {
                    break;
                }
            }
            // A cell with no value changes nothing and does not pad the row.
            if (!haveValue)
                continue;
            if (type == u"s") {
                bool ok = false;
                const int index = value.toInt(&ok);
                // An index outside the shared strings fails the whole sheet, not just the cell.
                if (!ok || index < 0 || index >= strings.size()) {
                    problem = QStringLiteral("第 %1 行有一个单元格指向不存在的共享字符串").arg(row.line);
                    return false;
                }
                value = strings[index];
            } else if (type.isEmpty() || type == u"n") {
                value = numberText(value);
            }
            // 16384 is the XLSX column limit. Three letters can reach 18277, so the check comes
            // before the padding below.
            if (column >= 16384) {
                problem = QStringLiteral("第 %1 行的单元格超出了表格的列数").arg(row.line);
                return false;
            }
            // Gaps are padded with empty strings; a later cell with a lower column overwrites its
            // slot.
            while (row.cells.size() <= column)
                row.cells.append(QString());
            row.cells[column] = value;
        }
    }
    if (xml.hasError()) {
        problem = QStringLiteral("工作表不是有效的 XML：%1").arg(xml.errorString());
        return false;
    }
    return true;
}

// The columns that hold numbers in a row of the given type.
bool isNumberColumn(const QString &type, qsizetype column) {
    // Column 0 holds the row type. Only TOPIC and QA rows have number columns: column 1 for both,
    // plus column 2 for QA and column 4 for TOPIC.
    if (column == 1)
        return type == u"TOPIC" || type == u"QA";
    return (type == u"QA" && column == 2) || (type == u"TOPIC" && column == 4);
}

} // namespace

bool readXlsxFile(const QString &path, QList<SheetRow> &rows, qint64 &size, QString &error) {
    // Set before the open, so size is filled even when the read fails; QFileInfo reports 0 for a
    // missing file.
    size = QFileInfo(path).size();
    int code = 0;
    Zip zip(zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code));
    if (!zip) {
        // Only "no such file" and "cannot open" are reported as an open failure; any other code
        // means the file is not a zip package.
        error = code == ZIP_ER_NOENT || code == ZIP_ER_OPEN
                    ? QStringLiteral("无法打开文件 %1").arg(path)
                    : QStringLiteral("文件 %1 不是 XLSX 工作簿（无法作为 zip 包读取），没有导入").arg(path);
        return false;
    }
    const QString sheetPart = firstSheetPart(zip.get());
    QByteArray sheet;
    if (sheetPart.isEmpty() || !readPart(zip.get(), sheetPart, sheet)) {
        error = QStringLiteral("文件 %1 不是 XLSX 工作簿（找不到第一个工作表），没有导入").arg(path);
        return false;
    }
    QString problem;
    // With no sharedStrings part the list is empty, so any "s" cell then fails the read.
    if (!readSheet(sheet, sharedStrings(zip.get()), rows, problem)) {
        error = QStringLiteral("文件 %1：%2，没有导入").arg(path, problem);
        return false;
    }
    return true;
}

bool writeXlsxFile(const QString &path, const QList<QStringList> &rows, QString &error) {
    // Written beside its place under a name of its own, then renamed over
    // it: a failure leaves the old file alone.
    const QFileInfo target(path);
    QString temporary;
    {
        // A hidden name in the same directory keeps the later rename on one file system.
        // setAutoRemove(false) keeps the file when the object closes at the end of the block, and
        // that close releases Qt's handle before libxlsxwriter writes the same path.
        QTemporaryFile file(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
        file.setAutoRemove(false);
        if (!file.open()) {
            error = QStringLiteral("无法写入 %1：%2").arg(path, file.errorString());
            return false;
        }
        temporary = file.fileName();
    }
    const QByteArray name = QFile::encodeName(temporary);
    lxw_workbook *workbook = workbook_new(name.constData());
    // Each step runs only if the one before it succeeded; any null pointer leaves ok false.
    lxw_worksheet *sheet = workbook ? workbook_add_worksheet(workbook, "knowledge") : nullptr;
    lxw_format *wrap = workbook ? workbook_add_format(workbook) : nullptr;
    bool ok = workbook && sheet && wrap;
    if (ok) {
        format_set_text_wrap(wrap);
        // Columns 3 and 4 are 48 characters wide; from column 3 on, string cells also get the wrap
        // format.
        worksheet_set_column(sheet, 3, 4, 48, nullptr);
    }
    for (qsizetype r = 0; ok && r < rows.size(); ++r) {
        const QStringList &cells = rows[r];
        for (qsizetype c = 0; ok && c < cells.size(); ++c) {
            bool number = false;
            const qint64 value = cells[c].toLongLong(&number);
            lxw_error e;
            // A number is written only for an integer in a number column of its row's type that
            // prints back identically. "007" parses to 7, but "7" differs from "007", so it stays
            // text and keeps its zeros.
            if (number && isNumberColumn(cells.value(0), c) && QString::number(value) == cells[c])
                e = worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(c), double(value), nullptr);
            else
                e = worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), cells[c].toUtf8().constData(),
                                           c >= 3 ? wrap : nullptr);
            if (e != LXW_NO_ERROR) {
                error = QStringLiteral("第 %1 行无法写入工作簿：%2").arg(r + 1).arg(QString::fromUtf8(lxw_strerror(e)));
                ok = false;
            }
        }
    }
    if (workbook) {
        // Called even after a write error, since it writes the file and frees the workbook. Its
        // error is kept only when no earlier one was recorded.
        const lxw_error closed = workbook_close(workbook);
        if (ok && closed != LXW_NO_ERROR) {
            error = QStringLiteral("无法写入 %1：%2").arg(path, QString::fromUtf8(lxw_strerror(closed)));
            ok = false;
        }
    } else {
        // Only reached when workbook_new failed; ok is already false there.
        error = QStringLiteral("无法写入 %1").arg(path);
    }
    if (ok)
        QFile::setPermissions(temporary, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    // Both names go through QFile::encodeName. The message comes from errno, which the failed
    // rename set.
    if (ok && std::rename(name.constData(), QFile::encodeName(path).constData()) != 0) {
        error = QStringLiteral("无法写入 %1：%2").arg(path, QString::fromLocal8Bit(strerror(errno)));
        ok = false;
    }
    // Any failure removes the temporary file and leaves the file at path untouched.
    if (!ok)
        QFile::remove(temporary);
    return ok;
}

} // namespace sabeli
