#pragma once
// Dialog 142: imports a file of the export format, the older category format
// or a saved conversation of the chat client, and exports topics and records
// (all, one knowledge base or one topic, narrowed by a keyword).
#include "training/KnowledgeTransfer.h"

#include <QDialog>

class QComboBox;
class QLineEdit;

namespace sabeli {
class MessageSink;
}

namespace sabeli::ui {

class ProgressWindow;

class ImportExportDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 142;
    static constexpr int kImportPathId = 1002;
    static constexpr int kBrowseImportId = 1060;
    static constexpr int kImportId = 1058;
    static constexpr int kScopeId = 1014;
    static constexpr int kKeywordId = 1072;
    static constexpr int kExportPathId = 1003;
    static constexpr int kBrowseExportId = 1001;
    static constexpr int kExportId = 1059;
    static constexpr int kCancelId = 2;

    // Asks for a file: (parent, to save?) to a path, empty on Cancel.
    using FileChooser = std::function<QString(QWidget *parent, bool save)>;

    ImportExportDialog(KnowledgeBase &kb, KnowledgeTransfer &transfer, MessageSink &messages, QWidget *parent = nullptr);

    // Fills the scope list; exec() does it first.
    void initialise();
    int exec() override;

    void onBrowseImport();
    void onBrowseExport();
    void onImport();
    void onExport();

    // The file dialogs by default; tests put their own answer here.
    void setFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }

signals:
    // An import or export is about to start with this progress window, which
    // lives until the work ends.
    void progressOpened(ProgressWindow *window);

private:
    QaScope chosenScope() const;

    KnowledgeBase &m_kb;
    KnowledgeTransfer &m_transfer;
    MessageSink &m_messages;
    FileChooser m_chooseFile;
    QLineEdit *m_importPath;
    QComboBox *m_scope;
    QLineEdit *m_keyword;
    QLineEdit *m_exportPath;
};

inline constexpr const char16_t *kNoImportFile = u"请选择要导入的文件";
inline constexpr const char16_t *kNoExportFile = u"请选择导出的文件";

} // namespace sabeli::ui
