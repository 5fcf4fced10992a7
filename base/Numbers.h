#pragma once
// Numbers read from settings, import files and memo texts.
#include <QString>

namespace sabeli {

// As the C library's atoi: leading blanks, a sign, the digits that follow;
// anything else ends the number, no digits give 0. Saturates instead of
// overflowing.
int toInt(const QString &value);

} // namespace sabeli
