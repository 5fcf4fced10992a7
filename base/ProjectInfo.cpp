/*
 * Turns the home page address fixed at build time into a QString.
 */
#include "base/ProjectInfo.h"

namespace sabeli {

QString homePage() { return QStringLiteral(SABELI_HOMEPAGE); }

} // namespace sabeli
