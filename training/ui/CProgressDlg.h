#pragma once
// Dialog 152: the progress window of an index rebuild. Created on the heap and
// shown without a parent; it frees itself when the rebuild closes it, after
// which the caller must not touch it.
#include "answer/IndexBuilder.h"

#include <QDialog>

class QProgressBar;

namespace sabeli::ui {

class CProgressDlg : public QDialog, public IndexProgress {
    Q_OBJECT
public:
    static constexpr int kDialogId = 152;
    static constexpr int kProgressId = 1084;

    CProgressDlg();

    QProgressBar *bar() const { return m_bar; }

    void show() override;
    // Any count the rebuild brings, also past 65,535: the bar keeps moving.
    void setRange(int lower, int upper) override;
    void setStep(int step) override;
    void stepIt() override;
    void refresh() override;
    void close() override;

private:
    QProgressBar *m_bar;
    int m_step = 1;
};

// Rebuilds the index with a progress window; the result of RebuildIndex.
bool RebuildIndexWithProgress(IndexBuilder &builder);

} // namespace sabeli::ui
