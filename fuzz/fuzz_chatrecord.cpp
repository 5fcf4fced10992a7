// A conversation saved by the chat client: its message lines are found by
// their layout, and each buyer question followed by the seller's answer
// becomes a self-learned record.
#include "ScratchKnowledgeBase.h"

#include "kb/Exchange.h"
#include "kb/ExchangeText.h"

using namespace sabeli;

namespace {

// Whether the importer takes the file for an exchange file: its first line,
// as decoded, holds "##". Decoding may make "##" of bytes that do not hold
// it (a code page 936 lead byte dropped between two "#").
bool readsAsExchangeFile(const QString &path) {
    TextLineReader reader;
    TextLine first;
    return reader.open(path) && reader.next(first) && first.text.contains(QStringLiteral("##"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray input = fuzzsupport::bytes(data, size);
    for (const QByteArray &line : input.split('\n')) {
        QString text;
        chatMessageText(QString::fromUtf8(line), text);
    }

    // A first line holding "##" makes an exchange file (fuzz_exchange).
    const QString path = fuzzsupport::writeScratch(QStringLiteral("chat.txt"), input);
    if (readsAsExchangeFile(path))
        return 0;
    KnowledgeBase &kb = fuzzsupport::emptiedKnowledgeBase();
    const ImportResult r = importKnowledgeFile(kb, path);
    if (!r.opened)
        return 0;
    FUZZ_CHECK(r.complete);
    // A conversation gives self-learned records only, each one counted.
    FUZZ_CHECK(fuzzsupport::storedTopics(kb) == 0);
    FUZZ_CHECK(fuzzsupport::storedRecords(kb) == r.imported);
    FUZZ_CHECK(r.imported <= r.examined);
    return 0;
}
