/*
 * Shows the progress of a full-text index rebuild as the `IndexProgress` that the builder drives.
 * `setRange`, `setStep` and `stepIt` move the bar, while a separate count of finished steps drives
 * the status line. Because of `WA_DeleteOnClose` the window deletes itself when it is closed.
 */
#include "training/ui/CProgressDlg.h"

#include "widgets/DialogUnits.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>

namespace sabeli::ui {

CProgressDlg::CProgressDlg() : QDialog(nullptr) {
    setProperty("dialogId", kDialogId);
    // Once closed, the window is deleted, so no pointer to it may be used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("正在索引，请稍后..."));
    setFont(dialogFont());
    const DialogUnits du(font());
    setFixedSize(du.size(259, 40));
    m_status = new QLabel(QStringLiteral("正在重建全文索引..."), this);
    m_status->setGeometry(du.rect(7, 5, 245, 10));
    m_bar = new QProgressBar(this);
    setControlId(m_bar, kProgressId);
    m_bar->setGeometry(du.rect(7, 19, 245, 14));
    m_bar->setTextVisible(false);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
}

void CProgressDlg::show() {
    QDialog::show();
    refresh();
}

void CProgressDlg::setRange(int lower, int upper) {
    // An upper bound below the lower one is raised to it, leaving an empty range. Resetting
    // `m_shownPercent` to -1 makes the next `showCount()` always redraw.
    m_bar->setRange(lower, qMax(lower, upper));
    m_bar->setValue(lower);
    m_done = 0;
    m_shownPercent = -1;
    showCount();
}

void CProgressDlg::showCount() {
    const int total = m_bar->maximum() - m_bar->minimum();
    // Redrawn once per percent: a rebuild of many records is not slowed by it.
    const int percent = total > 0 ? int(qint64(qMin(m_done, total)) * 100 / total) : 100;
    if (percent == m_shownPercent)
        return;
    m_shownPercent = percent;
    m_status->setText(QStringLiteral("正在重建全文索引：%1 / %2 条（%3%）").arg(qMin(m_done, total)).arg(total).arg(percent));
}

void CProgressDlg::setStep(int step) {
    m_step = step;
}

void CProgressDlg::stepIt() {
    // Like a progress control, stepping past the end starts again.
    int next = m_bar->value() + m_step;
    // For example, with a range of 0 to 100, value 98 and step 5, the next value is 103, which
    // wraps to 3. `m_done` still grows to its full count.
    if (next > m_bar->maximum())
        next = m_bar->minimum() + (next - m_bar->maximum());
    m_bar->setValue(next);
    m_done += m_step;
    showCount();
}

void CProgressDlg::refresh() {
    // Lets the window repaint during the rebuild while ignoring input, so no clicks are handled in
    // the middle of it.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void CProgressDlg::close() {
    QDialog::close();
}

// The window is created without a parent and handed to the builder, which decides when to show and
// close it.
bool RebuildIndexWithProgress(IndexBuilder &builder) {
    auto *window = new CProgressDlg;
    return builder.RebuildIndex(*window);
}

} // namespace sabeli::ui
