// The RTF reader on rich text from stored knowledge bases and the chat
// client's clipboard; what it reads, written again, reads back the same.
#include "FuzzSupport.h"

#include "rtf/RtfCodec.h"

using namespace sabeli;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString rtf = QString::fromUtf8(fuzzsupport::bytes(data, size));
    const RtfReadResult read = readRtf(rtf);
    rtfPlainText(rtf);

    const QString written = writeRtf(read.document);
    for (const QChar c : written)
        FUZZ_CHECK(c.unicode() < 0x80);
    const RtfReadResult again = readRtf(written);
    FUZZ_CHECK(again.problems.isEmpty());
    FUZZ_CHECK(again.document.plainText() == read.document.plainText());
    return 0;
}
