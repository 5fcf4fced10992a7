#pragma once
// The import and export that the import/export dialog runs. The dialog sees
// only this seam, so the file format's own code can change behind it.
#include "kb/Backup.h"
#include "kb/Exchange.h"

namespace sabeli {

class KnowledgeTransfer {
public:
    virtual ~KnowledgeTransfer() = default;
    // `progress` (may be null) hears how far the work has gone and may cancel it.
    virtual ImportResult importFile(const QString &path, Progress *progress) = 0;
    virtual ExportResult exportFile(const QString &path, QaScope scope, const QString &keyword,
                                    Progress *progress) = 0;
    // Why the copy of the knowledge base before the last import could not
    // be made; empty when it was, or was not needed.
    virtual QString backupFailure() const { return QString(); }
};

// The knowledge base's own import and export (kb/Exchange.h).
class ExchangeTransfer : public KnowledgeTransfer {
public:
    explicit ExchangeTransfer(KnowledgeBase &kb) : m_kb(kb) {}
    ImportResult importFile(const QString &path, Progress *progress) override {
        bool failed = false;
        const QString note = backupBeforeStep(m_kb, BackupReason::Import, QDateTime::currentDateTime(), &failed);
        m_backupFailure = failed ? note : QString();
        return importKnowledgeFile(m_kb, path, progress);
    }
    QString backupFailure() const override { return m_backupFailure; }
    ExportResult exportFile(const QString &path, QaScope scope, const QString &keyword,
                            Progress *progress) override {
        return exportKnowledgeFile(m_kb, path, scope, keyword, progress);
    }

private:
    KnowledgeBase &m_kb;
    QString m_backupFailure;
};

} // namespace sabeli
