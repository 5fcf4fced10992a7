#pragma once
// The record list of the training workspace as a model: six columns, a check
// box in the first. Views draw only the rows they show, so a knowledge base of
// tens of thousands of records fills at once.
#include "training/TrainingRecords.h"

#include <QAbstractTableModel>

#include <vector>

namespace sabeli::ui {

class TrainingListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { IdColumn, QuestionColumn, KeywordsColumn, AnswerColumn, ParentColumn, RtfColumn, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    void setRecords(QList<TrainingRecord> records);
    void clear() { setRecords({}); }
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

    // The column's title and its width in pixels.
    static QString title(int column);
    static int width(int column);

private:
    QList<TrainingRecord> m_records;
    std::vector<bool> m_checked;
};

} // namespace sabeli::ui
