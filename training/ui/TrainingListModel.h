#pragma once
// The record list of the training workspace as a model: six columns, a check
// box in the first, then how often and when each record was used. Views draw only the rows they show, so a knowledge base of
// tens of thousands of records fills at once.
#include "kb/KbStatistics.h"
#include "training/TrainingRecords.h"

#include <QHash>

#include <QAbstractTableModel>

#include <vector>

namespace sabeli::ui {

class TrainingListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { IdColumn, QuestionColumn, KeywordsColumn, AnswerColumn, ParentColumn, RtfColumn,
                  AutoSendsColumn, PanelChoicesColumn, LastUsedColumn, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    void setRecords(QList<TrainingRecord> records);
    void clear() { setRecords({}); }
    // The usage the usage columns show, by record id; a record not in it was never used.
    void setUsage(QHash<int, RecordUsage> usage);
    const TrainingRecord &record(int row) const { return m_records[row]; }

    bool isChecked(int row) const { return m_checked[size_t(row)]; }
    void setChecked(int row, bool checked);
    // Every row's mark turned over.
    void invertChecks();
    // The checked rows' records, first row to last.
    QList<TrainingRecord> checkedRecords() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Counts and times sort as numbers, the texts as texts; rows of equal
    // value keep their order, and their check marks go with them.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // The column's title and its usual width in pixels.
    static QString title(int column);
    static int width(int column);

private:
    QList<TrainingRecord> m_records;
    std::vector<bool> m_checked;
    QHash<int, RecordUsage> m_usage;
};

} // namespace sabeli::ui
