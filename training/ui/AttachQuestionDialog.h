#pragma once
// Asks which answer a buyer's question belongs to: the candidates are listed
// with their question and answer, the first one preselected.
#include "training/TrainingRecords.h"

#include <QDialog>

class QListWidget;

namespace sabeli::ui {

class AttachQuestionDialog : public QDialog {
    Q_OBJECT
public:
    AttachQuestionDialog(const QString &question, const QList<TrainingRecord> &candidates, QWidget *parent = nullptr);

    QListWidget *candidates() const { return m_list; }
    // The chosen candidate's record id; 0 when none is chosen.
    int chosenRecord() const;

private:
    QListWidget *m_list = nullptr;
};

} // namespace sabeli::ui
