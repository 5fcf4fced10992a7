/*
 * Turns a link into the text handed to the launcher. The length is checked on the raw link, the
 * scheme is matched in any case, an optional "//" and its trailing "/" are removed, and then each
 * "%XX" is decoded in one pass; any problem leaves text empty.
 */
#include "LaunchUrl.h"

#include "launcher/Launcher.h"

#include <strings.h>

namespace launch {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

UrlProblem textOfUrl(const std::string &url, std::string &text) {
    text.clear();
    if (url.size() > SABELI_MAX_PARAMS)
        return UrlProblem::TooLong;
    const std::string scheme = SABELI_URL_SCHEME ":";
    if (url.size() < scheme.size() || strncasecmp(url.c_str(), scheme.c_str(), scheme.size()) != 0)
        return UrlProblem::NotOurScheme;
    std::string rest = url.substr(scheme.size());
    if (rest.compare(0, 2, "//") == 0) {
        rest.erase(0, 2);
        if (!rest.empty() && rest.back() == '/')
            rest.pop_back();
    }
    for (std::string::size_type i = 0; i < rest.size(); ++i) {
        // After a decode, i skips both hex digits, so "%2541" gives "%41" and not "A"; a "%4" at
        // the end lacks two characters and stays as it is.
        const int high = rest[i] == '%' && i + 2 < rest.size() ? hexValue(rest[i + 1]) : -1;
        const int low = high >= 0 ? hexValue(rest[i + 2]) : -1;
        if (low < 0) {
            text += rest[i];
            continue;
        }
        text += char(high * 16 + low);
        i += 2;
    }
    if (text.find('\0') != std::string::npos) {
        text.clear();
        return UrlProblem::HoldsNul;
    }
    return UrlProblem::None;
}

} // namespace launch
