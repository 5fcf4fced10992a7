#pragma once
// The progress window of a long job: what is being done, how far it has come
// and a bar. The job runs on the caller's thread; every report that changes
// the line of text lets the window handle its events, so it repaints (once
// per percent in a rebuild of many records, not once per record) without any
// data being used from another thread.
//
// An import or export window (dialog of 60 units) is modal and has "取消":
// the button, the close button or Esc only ask the work to stop at its next
// whole record, and the work then closes the window. The rebuild window
// (dialog 152, 40 units) has no button: a rebuild is never stopped half way.
#include "base/Progress.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace sabeli::ui {

class ProgressWindow : public QDialog, public Progress {
    Q_OBJECT
public:
    static constexpr int kRebuildDialogId = 152;
    static constexpr int kProgressId = 1084;
    static constexpr int kStatusId = 1085;
    static constexpr int kCancelId = 2;

    enum class Work { IndexRebuild, Import, Export };
    explicit ProgressWindow(Work work, QWidget *parent = nullptr);

    void start() override;
    // Any count, also past 65,535: the bar keeps moving.
    void begin(ProgressPhase phase, qint64 total) override;
    void advance(const ProgressCount &count) override;
    // Closes the window (which frees itself when made with Qt::WA_DeleteOnClose).
    void end() override;
    bool cancelled() const override { return m_cancelled; }

    void requestCancel();
    QPushButton *cancelButton() const { return m_cancel; }
    QProgressBar *bar() const { return m_bar; }
    // The line above the bar.
    QString status() const;

signals:
    // After every report the window has shown.
    void progressed();

protected:
    void reject() override;
    void closeEvent(QCloseEvent *event) override;

private:
    void setBar(const ProgressCount &count);
    // The new line of text for this report; empty when it says nothing new.
    QString statusFor(const ProgressCount &count);
    void report(const QString &status);

    Work m_work;
    QLabel *m_status;
    QProgressBar *m_bar;
    QPushButton *m_cancel = nullptr;  // only where the work can be stopped
    ProgressPhase m_phase = ProgressPhase::IndexRecords;
    qint64 m_total = 0;
    int m_shownPercent = -1;
    bool m_running = false;
    bool m_cancelled = false;
};

} // namespace sabeli::ui
