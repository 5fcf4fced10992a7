#pragma once
// The import and export that the import/export dialog runs. The dialog sees
// only this seam, so the file format's own code can change behind it.
#include "kb/Exchange.h"

namespace sabeli {

class KnowledgeTransfer {
public:
    virtual ~KnowledgeTransfer() = default;
    // `progress` (may be null) hears how far the work has gone and may cancel it.
    virtual ImportResult importFile(const QString &path, ImportProgress *progress) = 0;
    virtual ExportResult exportFile(const QString &path, QaScope scope, const QString &keyword,
                                    ExportProgress *progress) = 0;
};

// The knowledge base's own import and export (kb/Exchange.h).
class ExchangeTransfer : public KnowledgeTransfer {
public:
    explicit ExchangeTransfer(KnowledgeBase &kb) : m_kb(kb) {}
    ImportResult importFile(const QString &path, ImportProgress *progress) override {
        return importKnowledgeFile(m_kb, path, progress);
    }
    ExportResult exportFile(const QString &path, QaScope scope, const QString &keyword,
                            ExportProgress *progress) override {
        return exportKnowledgeFile(m_kb, path, scope, keyword, progress);
    }

private:
    KnowledgeBase &m_kb;
};

} // namespace sabeli
