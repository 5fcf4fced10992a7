#include "kb/KnowledgeBase.h"

#include <limits>

namespace sabeli {

DbError::DbError(const QString &description) : std::runtime_error(description.toStdString()) {}

namespace detail {
int ColumnLookup::indexOf(QStringView name) const {
    for (int i = 0; i < names.size(); ++i)
        if (QStringView(names[i]).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}
} // namespace detail

Row::Row(std::shared_ptr<const detail::ColumnLookup> columns, std::vector<detail::Cell> cells)
    : m_columns(std::move(columns)), m_cells(std::move(cells)) {}

const detail::Cell &Row::cell(QStringView column) const {
    const int i = m_columns ? m_columns->indexOf(column) : -1;
    if (i < 0 || size_t(i) >= m_cells.size())
        throw DbError(QStringLiteral("在对应所需名称或序数的集合中，未找到项目: %1").arg(column));
    return m_cells[size_t(i)];
}

bool Row::hasColumn(QStringView column) const {
    return m_columns && m_columns->indexOf(column) >= 0;
}

bool Row::isNull(QStringView column) const {
    return cell(column).null;
}

QString Row::text(QStringView column) const {
    const detail::Cell &c = cell(column);
    if (c.null)
        throw DbError(QStringLiteral("类型不匹配: %1 为 NULL").arg(column));
    return c.text;
}

std::optional<QString> Row::optionalText(QStringView column) const {
    const detail::Cell &c = cell(column);
    if (c.null)
        return std::nullopt;
    return c.text;
}

int Row::integer(QStringView column) const {
    const detail::Cell &c = cell(column);
    if (c.null)
        throw DbError(QStringLiteral("类型不匹配: %1 为 NULL").arg(column));
    bool ok = false;
    const qint64 value = c.text.trimmed().toLongLong(&ok);
    if (!ok || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        throw DbError(QStringLiteral("类型不匹配: %1 不是整数").arg(column));
    return int(value);
}

RowSet RowSet::failure(const QString &error) {
    RowSet r;
    r.m_error = error.isEmpty() ? QStringLiteral("unknown database error") : error;
    return r;
}

void RowSet::throwIfFailed() const {
    if (!ok())
        throw DbError(m_error);
}

QStringList RowSet::columnNames() const {
    return m_columns ? m_columns->names : QStringList();
}

void RowSet::setColumns(QStringList names) {
    auto columns = std::make_shared<detail::ColumnLookup>();
    columns->names = std::move(names);
    m_columns = std::move(columns);
}

void RowSet::append(std::vector<detail::Cell> cells) {
    m_rows.emplace_back(m_columns, std::move(cells));
}

} // namespace sabeli
