/*
 * Reads a leading integer as atoi does, skipping only ASCII blanks, and counts in 64 bits so it
 * can saturate at the int limits.
 */
#include "base/Numbers.h"

#include <limits>

namespace sabeli {

int toInt(const QString &value) {
    qsizetype i = 0;
    while (i < value.size() && value[i].unicode() < 0x80 && value[i].isSpace())
        ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == QLatin1Char('-') || value[i] == QLatin1Char('+')))
        negative = value[i++] == QLatin1Char('-');
    qint64 n = 0;
    for (; i < value.size() && value[i] >= QLatin1Char('0') && value[i] <= QLatin1Char('9'); ++i) {
        n = n * 10 + (value[i].unicode() - '0');
        // This is checked after each digit, so n stays far below the 64-bit limit; "-99999999999"
        // gives the int minimum.
        if (n > std::numeric_limits<int>::max())
            return negative ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
    }
    return int(negative ? -n : n);
}

} // namespace sabeli
