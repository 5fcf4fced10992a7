/*
 * An import and export dialog over a KnowledgeTransfer. exec first fills the scope list from the
 * knowledge base's topics. The Browse buttons ask a replaceable file chooser for a path. Import
 * and Export each run the transfer with a progress window on their own stack frame, announced
 * through progressOpened before the work starts. Each run ends by passing one assembled message to
 * the MessageSink, made of the result's text plus any error or backup failure; the dialog stays
 * open. The export scope follows the combo index: three fixed entries, then one per topic carrying
 * its id.
 */
#include "training/ui/ImportExportDialog.h"

#include "base/Interfaces.h"
#include "kb/KnowledgeBase.h"
#include "widgets/DialogBuilder.h"
#include "widgets/ProgressWindow.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace sabeli::ui {
namespace {

// The text format first, as it always was; the import and export choose
// the format by the file's extension.
const QString kTextFilter = QStringLiteral("(*.txt) (*.txt)");
const QString kCsvFilter = QStringLiteral("CSV 表格 (*.csv)");
const QString kXlsxFilter = QStringLiteral("Excel 工作簿 (*.xlsx)");
// ";;" is QFileDialog's separator between filters, so the dialogs offer text, CSV and Excel, in
// that order.
const QString kFilters = kTextFilter + QStringLiteral(";;") + kCsvFilter + QStringLiteral(";;") + kXlsxFilter;

// Opening uses Qt's open dialog with no extension added. Both dialogs return an empty string on
// Cancel, which the callers treat as no choice.
QString chooseWithDialog(QWidget *parent, bool save) {
    if (!save)
        return QFileDialog::getOpenFileName(parent, QString(), QString(), kFilters);
    // Preset so the text filter is selected when the save dialog opens; Qt writes back the filter
    // the user ends on.
    QString chosenFilter = kTextFilter;
    QString path = QFileDialog::getSaveFileName(parent, QString(), QStringLiteral("export.txt"), kFilters, &chosenFilter);
    // A name typed without its extension takes the chosen type's.
    if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty())
        path += chosenFilter == kCsvFilter ? QStringLiteral(".csv")
                : chosenFilter == kXlsxFilter ? QStringLiteral(".xlsx") : QStringLiteral(".txt");
    // Example: "data" saved under the CSV filter becomes "data.csv", while "data.xlsx" keeps its
    // suffix even under the text filter.
    return path;
}

} // namespace

ImportExportDialog::ImportExportDialog(KnowledgeBase &kb, KnowledgeTransfer &transfer, MessageSink &messages, QWidget *parent)
    : QDialog(parent), m_kb(kb), m_transfer(transfer), m_messages(messages), m_chooseFile(chooseWithDialog) {
    setProperty("dialogId", kDialogId);
    setWindowTitle(QStringLiteral("导入导出问题"));
    setFont(dialogFont());
    DialogBuilder b(this);
    setFixedSize(b.units().size(290, 146));

    b.make<QGroupBox>({7, 4, 276, 36}, QStringLiteral("导入【支持旺旺聊天记录和本软件导出格式】"));
    m_importPath = b.control<QLineEdit>(kImportPathId, {14, 18, 186, 14});
    b.button(kBrowseImportId, QStringLiteral("..."), {203, 18, 20, 14}, this, &ImportExportDialog::onBrowseImport,
             ButtonKey::None);
    b.button(kImportId, QStringLiteral("导入"), {228, 18, 48, 14}, this, &ImportExportDialog::onImport, ButtonKey::None);

    b.make<QGroupBox>({7, 44, 276, 76}, QStringLiteral("导出"));
    m_scope = b.control<QComboBox>(kScopeId, {14, 58, 120, 14});
    b.label(QStringLiteral("关键字:"), {140, 60, 30, 10});
    m_keyword = b.control<QLineEdit>(kKeywordId, {172, 58, 104, 14});
    m_exportPath = b.control<QLineEdit>(kExportPathId, {14, 80, 186, 14});
    b.button(kBrowseExportId, QStringLiteral("..."), {203, 80, 20, 14}, this, &ImportExportDialog::onBrowseExport,
             ButtonKey::None);
    b.button(kExportId, QStringLiteral("导出"), {228, 80, 48, 14}, this, &ImportExportDialog::onExport, ButtonKey::None);

    b.button(kCancelId, QStringLiteral("取消"), {233, 126, 50, 14}, this, &QDialog::reject, ButtonKey::None);
}

void ImportExportDialog::initialise() {
    // Clearing first keeps repeated exec calls from piling up duplicate entries.
    m_scope->clear();
    m_scope->addItem(QStringLiteral("==全部=="));
    m_scope->addItem(QStringLiteral("自动知识库"));
    m_scope->addItem(QStringLiteral("手动知识库"));
    // selectTopicsOrdered is called outside the try, so only a DbError raised while reading fields
    // of the rows is caught here.
    const RowSet topics = m_kb.selectTopicsOrdered();
    try {
        for (const Row &row : topics) {
            // A nonzero parent labels the topic as manual and zero as automatic. The topic id goes
            // in as item data, which chosenScope reads back.
            const QString base = row.integer(u"parent") != 0 ? QStringLiteral("手动知识库-") : QStringLiteral("自动知识库-");
            m_scope->addItem(base + row.text(u"name"), row.integer(u"id"));
        }
    } catch (const DbError &) {
        // The fixed entries stay.
    }
    // Each opening starts at "==全部==", the whole export.
    m_scope->setCurrentIndex(0);
}

int ImportExportDialog::exec() {
    initialise();
    return QDialog::exec();
}

void ImportExportDialog::onBrowseImport() {
    const QString path = m_chooseFile(this, false);
    if (!path.isEmpty())
        m_importPath->setText(path);
}

void ImportExportDialog::onBrowseExport() {
    const QString path = m_chooseFile(this, true);
    if (!path.isEmpty())
        m_exportPath->setText(path);
}

void ImportExportDialog::onImport() {
    const QString path = m_importPath->text().trimmed();
    // Trimmed first, so a path of only spaces counts as none.
    if (path.isEmpty()) {
        m_messages.message(QString::fromUtf16(kNoImportFile));
        return;
    }
    // The progress window lives on this stack frame until onImport returns, so receivers of
    // progressOpened must not keep the pointer beyond that.
    ProgressWindow progress(ProgressWindow::Work::Import, this);
    emit progressOpened(&progress);
    const ImportResult r = m_transfer.importFile(path, &progress);
    QString text = r.message();
    // An import that stopped on an error says why and where, instead of
    // passing for complete with a short count.
    if (r.opened && !r.complete && !r.cancelled)
        text += QStringLiteral("\r\n") + r.error;
    // A backup failure is reported whatever the import's outcome, on its own line.
    if (!m_transfer.backupFailure().isEmpty())
        text += QStringLiteral("\r\n") + m_transfer.backupFailure();
    m_messages.message(text);
}

QaScope ImportExportDialog::chosenScope() const {
    // Indexes 0 to 2 are the fixed entries and 3 onwards are topics. An index of -1, from an empty
    // list, falls to default, where the invalid data converts to topic 0.
    switch (m_scope->currentIndex()) {
    case 0:
        return QaScope::everything();
    case 1:
        return QaScope::base(kAutomaticBase);
    case 2:
        return QaScope::base(kManualBase);
    default:
        return QaScope::topic(m_scope->currentData().toInt());
    }
}

void ImportExportDialog::onExport() {
    const QString path = m_exportPath->text().trimmed();
    if (path.isEmpty()) {
        m_messages.message(QString::fromUtf16(kNoExportFile));
        return;
    }
    ProgressWindow progress(ProgressWindow::Work::Export, this);
    emit progressOpened(&progress);
    // The keyword goes as typed, untrimmed, while the path has been trimmed.
    const ExportResult r = m_transfer.exportFile(path, chosenScope(), m_keyword->text(), &progress);
    QString text = r.message();
    // A cancelled export reports only the result's own text, skipping the dropped and incomplete
    // notes.
    if (r.cancelled) {
        m_messages.message(text);
        return;
    }
    // The dropped note comes before the incomplete note, so a single message can carry both.
    if (r.dropped > 0)
        text += QStringLiteral("\r\n") + r.droppedNote();
    // An export that stopped early says why instead of passing for complete.
    if (!r.complete)
        text += QStringLiteral("\r\n导出未完成：") + r.error;
    m_messages.message(text);
}

} // namespace sabeli::ui
