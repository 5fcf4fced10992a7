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

// The top row of the panel is laid out for the width the panel gets: each
// control keeps its template place while there is room, widens to show its
// whole text, and what does not fit left of the candidate list's right edge
// moves into an overflow menu. Controls of one `group` (a caption and its
// box) stay together; groups go left to right in the order of their numbers.
// Call once the control has its template place.
void markTopRowControl(QWidget *control, int group);

// The top row's groups, in order.
enum TopRowGroup {
    kRowParcel = 10,
    kRowAddress,
    kRowShipping,
    kRowTrade,
    kRowClear,
    kRowPostage,
    kRowAutoSelect,
    kRowAdd,
    kRowDelete,
    kRowRating,
};
inline constexpr const char *kTopRowGroupProperty = "panelTopRowGroup";
inline constexpr const char *kTemplateRectProperty = "panelTemplateRect";

} // namespace sabeli::ui
