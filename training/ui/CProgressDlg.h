#pragma once
// Dialog 152: the progress window of an index rebuild. Created on the heap and
// shown without a parent; it frees itself when the rebuild closes it, after
// which the caller must not touch it.
#include "answer/IndexBuilder.h"

#include <QDialog>

class QLabel;
class QProgressBar;

namespace sabeli::ui {

class CProgressDlg : public QDialog, public IndexProgress {
    Q_OBJECT
public:
    static constexpr int kDialogId = 152;
    static constexpr int kProgressId = 1084;

    CProgressDlg();

    QProgressBar *bar() const { return m_bar; }
    // The line above the bar: what is being done and how far it has come.
    QLabel *status() const { return m_status; }

    void show() override;
    // Any count the rebuild brings, also past 65,535: the bar keeps moving.
    void setRange(int lower, int upper) override;
    void setStep(int step) override;
    void stepIt() override;
    void refresh() override;
    void close() override;

private:
    void showCount();

    QLabel *m_status;
    QProgressBar *m_bar;
    int m_step = 1;
    int m_done = 0;      // steps since the range was set
    int m_shownPercent = -1;
};

// Rebuilds the index with a progress window; the result of RebuildIndex.
bool RebuildIndexWithProgress(IndexBuilder &builder);

} // namespace sabeli::ui
