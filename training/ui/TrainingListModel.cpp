/*
 * A table model over a list of training records that pairs each row with a checked flag and looks
 * up usage counts by record id. setRecords replaces the rows and clears every check, and setUsage
 * swaps in the usage figures. sort reorders the records and their checks together, so a ticked row
 * stays ticked after sorting. The check state lives only in the id column: setData and setChecked
 * write it, and checkedRecords reads it back in row order.
 */
#include "training/ui/TrainingListModel.h"

#include <QDateTime>

#include <algorithm>
#include <numeric>

namespace sabeli::ui {

// A reset rather than dataChanged, because the usage columns of every row may change at once.
void TrainingListModel::setUsage(QHash<int, RecordUsage> usage) {
    beginResetModel();
    m_usage = std::move(usage);
    endResetModel();
}

// Columns outside the model are ignored. Each key is computed once per row before sorting, not
// once per comparison.
void TrainingListModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= ColumnCount)
        return;
    std::vector<int> rows(size_t(m_records.size()));
    std::iota(rows.begin(), rows.end(), 0);
    // Ids, parents and the usage columns compare as integers, so 10 sorts after 9 rather than
    // before it as text would; the last-used column compares by raw seconds.
    const bool number = column == IdColumn || column == ParentColumn || column >= AutoSendsColumn;
    auto key = [&](int row) -> QVariant {
        const TrainingRecord &r = m_records[row];
        // A record with no usage entry gets a default RecordUsage.
        const RecordUsage u = m_usage.value(r.id);
        switch (column) {
        case IdColumn: return qint64(r.id);
        case ParentColumn: return qint64(r.parent);
        case AutoSendsColumn: return qint64(u.automatic);
        case PanelChoicesColumn: return qint64(u.chosen);
        case LastUsedColumn: return u.lastAt;
        default: return data(index(row, column), Qt::DisplayRole);
        }
    };
    std::vector<QVariant> keys;
    keys.reserve(rows.size());
    for (int row : rows)
        keys.push_back(key(row));
    // The sort is stable, so rows with equal keys keep their current relative order.
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
        // Descending order swaps the operands instead of reversing the result. With keys 3 and 5,
        // descending asks whether 5 < 3, which is false, so row 5 comes first.
        const QVariant &x = keys[size_t(order == Qt::AscendingOrder ? a : b)];
        const QVariant &y = keys[size_t(order == Qt::AscendingOrder ? b : a)];
        return number ? x.toLongLong() < y.toLongLong() : x.toString() < y.toString();
    });
    emit layoutAboutToBeChanged();
    QList<TrainingRecord> records;
    std::vector<bool> checked;
    // The checks are permuted along with the records so that both vectors stay the same length and
    // aligned.
    for (int row : rows) {
        records.append(m_records[row]);
        checked.push_back(m_checked[size_t(row)]);
    }
    m_records = std::move(records);
    m_checked = std::move(checked);
    emit layoutChanged();
}

void TrainingListModel::setRecords(QList<TrainingRecord> records) {
    beginResetModel();
    m_records = std::move(records);
    // New rows always start unchecked, and m_checked must match m_records in size because other
    // methods index it without bounds checks.
    m_checked.assign(size_t(m_records.size()), false);
    endResetModel();
}

void TrainingListModel::setChecked(int row, bool checked) {
    // The row must be in range; nothing here checks it.
    m_checked[size_t(row)] = checked;
    const QModelIndex cell = index(row, IdColumn);
    emit dataChanged(cell, cell, {Qt::CheckStateRole});
}

void TrainingListModel::invertChecks() {
    // On an empty list this returns early, since the last row index would otherwise be -1.
    if (m_records.isEmpty())
        return;
    m_checked.flip();
    emit dataChanged(index(0, IdColumn), index(rowCount() - 1, IdColumn), {Qt::CheckStateRole});
}

QList<TrainingRecord> TrainingListModel::checkedRecords() const {
    QList<TrainingRecord> checked;
    for (qsizetype row = 0; row < m_records.size(); ++row)
        if (m_checked[size_t(row)])
            checked.append(m_records[row]);
    return checked;
}

int TrainingListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_records.size());
}

int TrainingListModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TrainingListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_records.size())
        return {};
    const TrainingRecord &r = m_records[index.row()];
    if (role == Qt::CheckStateRole && index.column() == IdColumn)
        return m_checked[size_t(index.row())] ? Qt::Checked : Qt::Unchecked;
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    switch (index.column()) {
    case IdColumn:
        return QString::number(r.id);
    case QuestionColumn:
        return r.question;
    case KeywordsColumn:
        return r.keywords;
    case AnswerColumn:
        return r.answer;
    case ParentColumn:
        return QString::number(r.parent);
    case RtfColumn:
        // RTF text appears in the display role but never as a tooltip.
        return role == Qt::DisplayRole ? QVariant(r.rtf) : QVariant();
    case AutoSendsColumn:
        return QString::number(m_usage.value(r.id).automatic);
    case PanelChoicesColumn:
        return QString::number(m_usage.value(r.id).chosen);
    case LastUsedColumn: {
        const qint64 at = m_usage.value(r.id).lastAt;
        // A zero or negative timestamp means never used and shows "-"; otherwise the local time is
        // shown to the minute.
        return at > 0 ? QDateTime::fromSecsSinceEpoch(at).toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                      : QStringLiteral("-");
    }
    }
    return {};
}

bool TrainingListModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    if (!index.isValid() || index.column() != IdColumn || role != Qt::CheckStateRole)
        return false;
    // Any value other than Qt::Checked, including partially checked, clears the check.
    setChecked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags TrainingListModel::flags(const QModelIndex &index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.column() == IdColumn)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant TrainingListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole)
        return title(section);
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

QString TrainingListModel::title(int column) {
    static const QStringList titles{QStringLiteral("选择"), QStringLiteral("问题"), QStringLiteral("关键词"),
                                    QStringLiteral("回复内容"), QStringLiteral("类型"), QStringLiteral("RTF"),
                                    QStringLiteral("自动发送"), QStringLiteral("面板选用"), QStringLiteral("最近使用")};
    // A column past the end gets an empty title.
    return titles.value(column);
}

int TrainingListModel::width(int column) {
    static constexpr int widths[ColumnCount] = {25, 200, 100, 250, 40, 4, 64, 64, 120};
    return column >= 0 && column < ColumnCount ? widths[column] : 0;
}

} // namespace sabeli::ui
