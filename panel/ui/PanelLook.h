#pragma once
// The answer panel's look, shared by its own controls and the shop tools':
// the face, the red static text on light blue, and the red semi-flat push
// buttons.
#include <QColor>

class QPushButton;
class QWidget;

namespace sabeli::ui {

inline constexpr QRgb kPanelFace = qRgb(218, 238, 243);
inline constexpr QRgb kPanelText = qRgb(255, 0, 0);
inline constexpr QRgb kPanelTextBack = qRgb(191, 219, 255);
inline constexpr QRgb kPanelButtonFace = qRgb(239, 245, 247);

// A push button of the panel: red text on its own face, semi-flat, never
// taking Enter.
void stylePanelButton(QPushButton *button);
// A static control of the panel (labels, the check box): red text on light blue.
void stylePanelStatic(QWidget *widget);

} // namespace sabeli::ui
