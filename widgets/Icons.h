#pragma once
// The program's pictures, drawn rather than shipped as files.
#include <QIcon>

namespace sabeli::ui {

// The window and tray icon (icon 137).
QIcon programIcon();

} // namespace sabeli::ui
