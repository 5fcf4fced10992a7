#include "widgets/ProgressWindow.h"

#include "widgets/DialogBuilder.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QProgressBar>

#include <algorithm>
#include <climits>

namespace sabeli::ui {
namespace {

// An import's bar runs in thousandths of the file, so that files above
// 2 GiB still fit the bar's int range.
constexpr int kImportSteps = 1000;

QString titleOf(ProgressWindow::Work work) {
    switch (work) {
    case ProgressWindow::Work::IndexRebuild: return QStringLiteral("正在索引，请稍后...");
    case ProgressWindow::Work::Import: return QStringLiteral("正在导入，请稍候...");
    case ProgressWindow::Work::Export: return QStringLiteral("正在导出，请稍候...");
    }
    return QString();
}

} // namespace

ProgressWindow::ProgressWindow(Work work, QWidget *parent) : QDialog(parent), m_work(work) {
    setWindowTitle(titleOf(work));
    setFont(dialogFont());
    DialogBuilder b(this);
    if (work == Work::IndexRebuild) {
        setProperty("dialogId", kRebuildDialogId);
        setFixedSize(b.units().size(259, 40));
        m_status = b.control<QLabel>(kStatusId, {7, 5, 245, 10}, QStringLiteral("正在重建全文索引..."));
        m_bar = b.control<QProgressBar>(kProgressId, {7, 19, 245, 14});
        m_bar->setRange(0, 100);
        m_bar->setValue(0);
    } else {
        setWindowModality(Qt::ApplicationModal);
        setFixedSize(b.units().size(259, 60));
        m_status = b.control<QLabel>(kStatusId, {7, 7, 245, 10});
        m_bar = b.control<QProgressBar>(kProgressId, {7, 20, 245, 14});
        m_bar->setRange(0, 0);
        m_cancel = b.button(kCancelId, QStringLiteral("取消"), {202, 40, 50, 14}, this, &ProgressWindow::requestCancel);
    }
    m_bar->setTextVisible(false);
}

void ProgressWindow::start() {
    m_running = true;
    m_cancelled = false;
    if (m_cancel)
        m_cancel->setEnabled(true);
    QDialog::show();
    report(QString());
}

void ProgressWindow::begin(ProgressPhase phase, qint64 total) {
    m_phase = phase;
    m_total = qMax<qint64>(0, total);
    m_shownPercent = -1;
    if (!m_running)
        start();
    switch (phase) {
    case ProgressPhase::Import:
        // Unknown size: a busy bar.
        m_bar->setRange(0, m_total > 0 ? kImportSteps : 0);
        report(QStringLiteral("正在读取文件..."));
        return;
    case ProgressPhase::Export:
        m_bar->setRange(0, int(std::clamp<qint64>(m_total, 1, INT_MAX)));
        m_bar->setValue(0);
        report(QStringLiteral("共 %1 条记录").arg(m_total));
        return;
    case ProgressPhase::IndexRecords:
    case ProgressPhase::IndexTopics:
        m_bar->setRange(0, int(qMin<qint64>(m_total, INT_MAX)));
        m_bar->setValue(0);
        report(statusFor({}));
        return;
    }
}

void ProgressWindow::advance(const ProgressCount &count) {
    setBar(count);
    const QString text = statusFor(count);
    if (!text.isEmpty())
        report(text);
}

void ProgressWindow::setBar(const ProgressCount &count) {
    if (m_phase == ProgressPhase::Import) {
        if (m_total > 0)
            m_bar->setValue(int(qMin<qint64>(kImportSteps, count.done * kImportSteps / m_total)));
        return;
    }
    m_bar->setValue(int(std::clamp<qint64>(count.done, 0, m_bar->maximum())));
}

QString ProgressWindow::statusFor(const ProgressCount &count) {
    switch (m_phase) {
    case ProgressPhase::Import:
        return QStringLiteral("已读 %1 行，已导入 %2 条记录").arg(count.lines).arg(count.stored);
    case ProgressPhase::Export:
        return QStringLiteral("已导出 %1 / %2 条记录").arg(count.done).arg(m_total);
    case ProgressPhase::IndexRecords:
    case ProgressPhase::IndexTopics:
        break;
    }
    // A rebuild reports every record: the line, and with it the window, is
    // redrawn once per percent.
    const qint64 done = qMin(count.done, m_total);
    const int percent = m_total > 0 ? progressPercent(done, m_total) : 100;
    if (percent == m_shownPercent)
        return QString();
    m_shownPercent = percent;
    return QStringLiteral("正在重建全文索引：%1 / %2 条（%3%）").arg(done).arg(m_total).arg(percent);
}

void ProgressWindow::report(const QString &status) {
    if (!status.isEmpty() && !m_cancelled)
        m_status->setText(status);
    // A window that can be stopped is modal: it takes the clicks meant for
    // it and the modality keeps them from every other window, so no second
    // import can start meanwhile. The rebuild window only repaints.
    QCoreApplication::processEvents(m_cancel ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    emit progressed();
}

void ProgressWindow::end() {
    m_running = false;
    QDialog::close();
}

void ProgressWindow::requestCancel() {
    if (!m_cancel || !m_running || m_cancelled)
        return;
    m_cancelled = true;
    m_cancel->setEnabled(false);
    m_status->setText(QStringLiteral("正在取消..."));
}

QString ProgressWindow::status() const {
    return m_status->text();
}

void ProgressWindow::reject() {
    // Esc while the work runs: a cancel request; the work closes the window
    // when it has stopped.
    if (m_cancel && m_running)
        requestCancel();
    else
        QDialog::reject();
}

void ProgressWindow::closeEvent(QCloseEvent *event) {
    if (m_cancel && m_running) {
        requestCancel();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace sabeli::ui
