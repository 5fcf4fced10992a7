#pragma once
// The import and export that the import/export dialog runs. The dialog sees
// only this seam, so the file format's own code can change behind it.
#include "kb/Exchange.h"

namespace sabeli {

class KnowledgeTransfer {
public:
    virtual ~KnowledgeTransfer() = default;
    virtual ImportResult importFile(const QString &path) = 0;
    virtual ExportResult exportFile(const QString &path, QaScope scope, const QString &keyword) = 0;
};

// The knowledge base's own import and export (kb/Exchange.h).
class ExchangeTransfer : public KnowledgeTransfer {
public:
    explicit ExchangeTransfer(KnowledgeBase &kb) : m_kb(kb) {}
    ImportResult importFile(const QString &path) override { return importKnowledgeFile(m_kb, path); }
    ExportResult exportFile(const QString &path, QaScope scope, const QString &keyword) override {
        return exportKnowledgeFile(m_kb, path, scope, keyword);
    }

private:
    KnowledgeBase &m_kb;
};

} // namespace sabeli
