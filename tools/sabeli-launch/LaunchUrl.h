#pragma once
// The text of a "sabeli:" link, as a browser hands the whole link to its
// handler: "sabeli:tbid=shop%20a" gives "tbid=shop a".
#include <string>

namespace launch {

enum class UrlProblem { None, NotOurScheme, TooLong, HoldsNul };

// Takes the scheme off (in any case; "sabeli://TEXT" and "sabeli://TEXT/",
// which some browsers make of a link, give TEXT as well) and decodes each
// "%XX" once; a "%" without two hex digits stays as it is. A link longer
// than SABELI_MAX_PARAMS bytes, or one whose text holds a NUL byte (no
// program argument can), gives no text.
UrlProblem textOfUrl(const std::string &url, std::string &text);

} // namespace launch
