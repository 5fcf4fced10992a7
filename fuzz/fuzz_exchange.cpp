// The exchange file and the older category format: the file read as a stream
// (encoding, line ends, over-long lines), its lines cut into escaped fields,
// checked and stored. Every line is either stored or refused with a line
// number, and a field read from a line comes back from its own writing.
#include "ScratchKnowledgeBase.h"

#include "kb/Exchange.h"
#include "kb/ExchangeText.h"

using namespace sabeli;

namespace {

// Fields cut out of `line` and written again are cut out the same, for the
// field counts the program reads: four in exchange files, two in the
// learned journal.
void checkFieldsRoundTrip(const QString &line) {
    for (int count : {2, 4}) {
        QStringList fields;
        if (!splitFields(line, count, fields))
            return;
        FUZZ_CHECK(fields.size() == count);
        QString written;
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                written += QStringLiteral("##");
            written += encodeField(fields[i], i + 1 < count);
        }
        QStringList again;
        FUZZ_CHECK(splitFields(written, count, again));
        FUZZ_CHECK(again == fields);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray input = fuzzsupport::bytes(data, size);
    // Exchange files hold "##"; a file without it is a saved conversation
    // (fuzz_chatrecord).
    if (!input.contains("##"))
        return 0;
    for (const QByteArray &line : input.split('\n'))
        checkFieldsRoundTrip(QString::fromUtf8(line));

    KnowledgeBase &kb = fuzzsupport::emptiedKnowledgeBase();
    const QString path = fuzzsupport::writeScratch(QStringLiteral("import.txt"), input);
    const ImportResult r = importKnowledgeFile(kb, path);
    if (!r.opened)
        return 0;
    FUZZ_CHECK(r.complete);
    FUZZ_CHECK(r.imported >= 0 && r.imported <= r.examined);
    FUZZ_CHECK(r.failures.size() <= r.failureCount);
    // The importer's first line is at least the bytes before the first line
    // end of any kind; holding "##", it makes the file an exchange file.
    qsizetype end = 0;
    while (end < input.size() && input[end] != '\n' && input[end] != '\r')
        ++end;
    if (input.left(end).contains("##")) {
        // Every examined line was stored, found already there or refused,
        // and the count reported is what the store holds (the older format
        // seeds up to five topics).
        FUZZ_CHECK(r.imported + r.alreadyThere + r.failureCount == r.examined);
        const int stored = fuzzsupport::storedRecords(kb) + fuzzsupport::storedTopics(kb);
        FUZZ_CHECK(stored >= r.imported && stored <= r.imported + int(seededTopicNames().size()));
    }
    for (const ImportFailure &f : r.failures)
        FUZZ_CHECK(f.line >= 1 && !f.reason.isEmpty());
    return 0;
}
