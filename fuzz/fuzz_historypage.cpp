// The history page's markup: messages, senders, times and notices read from
// the element structure, and character references decoded.
#include "FuzzSupport.h"

#include "chat/HistoryPage.h"

using namespace sabeli;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString page = QString::fromUtf8(fuzzsupport::bytes(data, size));
    for (const HistoryMessage &m : readHistoryPage(page)) {
        // The client's own notices have no sender.
        if (m.kind == HistoryMessage::Kind::Notice)
            FUZZ_CHECK(m.author.isEmpty());
    }
    // A reference never stands for more characters than it is written with.
    const QString decoded = decodeHtmlText(page);
    FUZZ_CHECK(decoded.size() <= page.size());
    if (!page.contains(QLatin1Char('&')))
        FUZZ_CHECK(decoded == page);
    return 0;
}
