#pragma once
// The progress window of a long import or export: a bar, what has been done
// so far and "取消". It is modal while the work runs on the caller's thread:
// every report lets the window handle its events, so it repaints and hears
// "取消" (or its close button, or Esc) without the knowledge base ever being
// used from another thread. A cancel is only a request: the work stops at
// its next whole record and then closes the window.
#include "kb/Exchange.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace sabeli::ui {

class TransferProgressDlg : public QDialog, public ImportProgress, public ExportProgress {
    Q_OBJECT
public:
    static constexpr int kProgressId = 1084;
    static constexpr int kStatusId = 1085;
    static constexpr int kCancelId = 2;

    enum class Work { Import, Export };
    explicit TransferProgressDlg(Work work, QWidget *parent = nullptr);

    // ImportProgress
    void begin(qint64 totalBytes) override;
    void advance(qint64 bytesRead, qint64 linesRead, int imported) override;
    // ExportProgress
    void begin(int totalRecords) override;
    void advance(int written) override;
    // Both
    void end() override;
    bool cancelled() const override { return m_cancelled; }

    void requestCancel();
    QPushButton *cancelButton() const { return m_cancel; }
    QProgressBar *bar() const { return m_bar; }
    QString status() const;

signals:
    // After every report, once the window shows it.
    void progressed();

protected:
    void reject() override;
    void closeEvent(QCloseEvent *event) override;

private:
    void start();
    void report(const QString &status);

    QProgressBar *m_bar;
    QLabel *m_status;
    QPushButton *m_cancel;
    qint64 m_totalBytes = 0;
    int m_totalRecords = 0;
    bool m_running = false;
    bool m_cancelled = false;
};

} // namespace sabeli::ui
