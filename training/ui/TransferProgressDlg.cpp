#include "training/ui/TransferProgressDlg.h"

#include "widgets/DialogUnits.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace sabeli::ui {
namespace {

// The import's bar runs in thousandths of the file, so that files above
// 2 GiB still fit the bar's int range.
constexpr int kImportSteps = 1000;

} // namespace

TransferProgressDlg::TransferProgressDlg(Work work, QWidget *parent) : QDialog(parent) {
    setWindowTitle(work == Work::Import ? QStringLiteral("正在导入，请稍候...") : QStringLiteral("正在导出，请稍候..."));
    setWindowModality(Qt::ApplicationModal);
    setFont(dialogFont());
    const DialogUnits du(font());
    setFixedSize(du.size(259, 60));
    m_status = new QLabel(this);
    setControlId(m_status, kStatusId);
    m_status->setGeometry(du.rect(7, 7, 245, 10));
    m_bar = new QProgressBar(this);
    setControlId(m_bar, kProgressId);
    m_bar->setGeometry(du.rect(7, 20, 245, 14));
    m_bar->setTextVisible(false);
    m_bar->setRange(0, 0);
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    setControlId(m_cancel, kCancelId);
    m_cancel->setGeometry(du.rect(202, 40, 50, 14));
    connect(m_cancel, &QPushButton::clicked, this, &TransferProgressDlg::requestCancel);
}

void TransferProgressDlg::start() {
    m_running = true;
    m_cancelled = false;
    m_cancel->setEnabled(true);
    QDialog::show();
}

void TransferProgressDlg::begin(qint64 totalBytes) {
    m_totalBytes = totalBytes;
    // Unknown size: a busy bar.
    m_bar->setRange(0, totalBytes > 0 ? kImportSteps : 0);
    start();
    report(QStringLiteral("正在读取文件..."));
}

void TransferProgressDlg::advance(qint64 bytesRead, qint64 linesRead, int imported) {
    if (m_totalBytes > 0)
        m_bar->setValue(int(qMin<qint64>(kImportSteps, bytesRead * kImportSteps / m_totalBytes)));
    report(QStringLiteral("已读 %1 行，已导入 %2 条记录").arg(linesRead).arg(imported));
}

void TransferProgressDlg::begin(int totalRecords) {
    m_totalRecords = totalRecords;
    m_bar->setRange(0, qMax(1, totalRecords));
    m_bar->setValue(0);
    start();
    report(QStringLiteral("共 %1 条记录").arg(totalRecords));
}

void TransferProgressDlg::advance(int written) {
    m_bar->setValue(qMin(written, m_bar->maximum()));
    report(QStringLiteral("已导出 %1 / %2 条记录").arg(written).arg(m_totalRecords));
}

void TransferProgressDlg::end() {
    m_running = false;
    QDialog::hide();
}

void TransferProgressDlg::report(const QString &status) {
    if (!m_cancelled)
        m_status->setText(status);
    // Repaints and takes the clicks meant for this window; the modality keeps
    // them from every other window, so no second import can start meanwhile.
    QCoreApplication::processEvents();
    emit progressed();
}

void TransferProgressDlg::requestCancel() {
    if (!m_running || m_cancelled)
        return;
    m_cancelled = true;
    m_cancel->setEnabled(false);
    m_status->setText(QStringLiteral("正在取消..."));
}

QString TransferProgressDlg::status() const {
    return m_status->text();
}

void TransferProgressDlg::reject() {
    // Esc: a cancel request; the work closes the window when it has stopped.
    requestCancel();
}

void TransferProgressDlg::closeEvent(QCloseEvent *event) {
    if (m_running) {
        requestCancel();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace sabeli::ui
