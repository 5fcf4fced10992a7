#pragma once
// Where the program lives, as the build names it (top CMakeLists.txt), for
// the windows that show it.
#include <QString>

namespace sabeli {

// The program's home page, an http or https address.
QString homePage();

} // namespace sabeli
