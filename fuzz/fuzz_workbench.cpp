// The rules that read the chat client's workbench: the buyer named on its
// buyer-information page, the account in its title, a conversation window's
// title, and the text handed to the page's script.
#include "FuzzSupport.h"

#include "chat/ChatWindowDriver.h"

using namespace sabeli;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString text = QString::fromUtf8(fuzzsupport::bytes(data, size));

    const QString buyer = ChatWindowDriver::buyerFromInfoPage(text, QString());
    FUZZ_CHECK(buyer.size() <= text.size());

    const QString account = ChatWindowDriver::workbenchAccount(text);
    FUZZ_CHECK(account.size() <= text.size());

    if (const auto title = ChatWindowDriver::splitConversationTitle(text))
        FUZZ_CHECK(title->buyer.size() + title->account.size() < text.size());

    // Inside a single-quoted script string nothing may end the string, the
    // line or the host page's script element.
    const QString escaped = ChatWindowDriver::escapeJavaScriptString(text);
    for (qsizetype i = 0; i < escaped.size(); ++i) {
        const char16_t c = escaped[i].unicode();
        FUZZ_CHECK(c != '\n' && c != '\r' && c != '<' && c != 0x2028 && c != 0x2029);
        if (c == '\\') {
            ++i;  // the escaped character
            continue;
        }
        FUZZ_CHECK(c != '\'');
    }
    return 0;
}
