/*
 * Holds query results for the database connections. setColumns() starts a shared Table, addCell()
 * copies each cell's UTF-8 bytes into the table's blocks and records a span, and endRow() makes a
 * Row that shares the table and knows where its cells start. Row accessors find a column by name
 * without regard to case and convert the bytes. They throw DbError for a missing column, an
 * unexpected NULL or a value that is not an integer. setColumns() must come before any addCell().
 */
#include "kb/KnowledgeBase.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace sabeli {

DbError::DbError(const QString &description) : std::runtime_error(description.toStdString()) {}

namespace detail {
int ColumnLookup::indexOf(QStringView name) const {
    // The size test skips the comparison for names that cannot match.
    for (int i = 0; i < names.size(); ++i)
        if (names[i].size() == name.size() && QStringView(names[i]).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}
namespace {
// Blocks small enough to come from the heap the last read gave back.
constexpr qsizetype kTableBlock = 64 * 1024;
} // namespace

const char *Table::keep(const char *utf8, qsizetype size) {
    // An empty value gets a non-null pointer, which keeps it apart from NULL, whose span has a
    // null data pointer.
    if (size == 0)
        return "";
    if (size > blockSize - blockUsed) {
        // Example: with 60 KiB of a 64 KiB block used, a 10 KiB cell starts a fresh 64 KiB block
        // and the rest of the old block stays unused; a 100 KiB cell gets a block of exactly its
        // size.
        const qsizetype wanted = std::max(size, kTableBlock);
        // Blocks are never moved or freed while the table lives, so earlier spans stay valid.
        blocks.push_back(std::make_unique_for_overwrite<char[]>(size_t(wanted)));
        blockSize = wanted;
        blockUsed = 0;
    }
    char *kept = blocks.back().get() + blockUsed;
    std::memcpy(kept, utf8, size_t(size));
    blockUsed += size;
    return kept;
}
} // namespace detail

Row::Row(std::shared_ptr<const detail::Table> table, qsizetype firstCell)
    : m_table(std::move(table)), m_firstCell(firstCell) {}

std::string_view Row::cell(QStringView column) const {
    const int i = m_table ? m_table->columns.indexOf(column) : -1;
    // A row whose cells the table does not hold gets the same error as an unknown column.
    if (i < 0 || size_t(m_firstCell + i) >= m_table->cells.size())
        throw DbError(QStringLiteral("在对应所需名称或序数的集合中，未找到项目: %1").arg(column));
    const detail::Table::Span span = m_table->cells[size_t(m_firstCell + i)];
    return std::string_view(span.data, size_t(span.size));
}

bool Row::hasColumn(QStringView column) const {
    return m_table && m_table->columns.indexOf(column) >= 0;
}

bool Row::isNull(QStringView column) const {
    return cell(column).data() == nullptr;
}

QString Row::text(QStringView column) const {
    const std::string_view c = cell(column);
    if (!c.data())
        throw DbError(QStringLiteral("类型不匹配: %1 为 NULL").arg(column));
    return QString::fromUtf8(c.data(), qsizetype(c.size()));
}

std::optional<QString> Row::optionalText(QStringView column) const {
    const std::string_view c = cell(column);
    if (!c.data())
        return std::nullopt;
    return QString::fromUtf8(c.data(), qsizetype(c.size()));
}

int Row::integer(QStringView column) const {
    const std::string_view c = cell(column);
    if (!c.data())
        throw DbError(QStringLiteral("类型不匹配: %1 为 NULL").arg(column));
    bool ok = false;
    // Blanks around the digits are allowed; a value outside int's range is refused rather than
    // cut.
    const qint64 value = QByteArray::fromRawData(c.data(), qsizetype(c.size())).trimmed().toLongLong(&ok);
    if (!ok || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        throw DbError(QStringLiteral("类型不匹配: %1 不是整数").arg(column));
    return int(value);
}

RowSet RowSet::failure(const QString &error) {
    RowSet r;
    // A failure always carries text, even when the driver gave none.
    r.m_error = error.isEmpty() ? QStringLiteral("unknown database error") : error;
    return r;
}

void RowSet::throwIfFailed() const {
    if (!ok())
        throw DbError(m_error);
}

QStringList RowSet::columnNames() const {
    return m_table ? m_table->columns.names : QStringList();
}

void RowSet::setColumns(QStringList names) {
    m_table = std::make_shared<detail::Table>();
    m_table->columns.names = std::move(names);
}

void RowSet::addCell(const char *utf8, qsizetype size) {
    if (!utf8)
        m_table->cells.push_back({});
    else
        m_table->cells.push_back({m_table->keep(utf8, size), size});
}

void RowSet::endRow() {
    m_rows.emplace_back(m_table, m_rowStart);
    // The next row's cells start right after the ones just added.
    m_rowStart = qsizetype(m_table->cells.size());
}

} // namespace sabeli
