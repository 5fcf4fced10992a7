#pragma once
// One character format written in a line, for the RTF codec and editor tests.
#include "rtf/RtfDocument.h"

#include <optional>

namespace testsupport {

inline sabeli::RtfCharFormat rtfFormat(const QString &font, int halfPoints,
                                       std::optional<quint32> colour = std::nullopt, bool bold = false,
                                       bool italic = false, bool underline = false) {
    sabeli::RtfCharFormat f;
    f.font = font;
    f.halfPoints = halfPoints;
    f.colour = colour;
    f.bold = bold;
    f.italic = italic;
    f.underline = underline;
    return f;
}

} // namespace testsupport
