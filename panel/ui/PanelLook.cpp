/*
 * Turns the panel's colour constants into Qt style sheets for push buttons and static controls. It
 * also tags top-row controls with their group and template geometry as dynamic properties, which
 * the row layout reads later.
 */
#include "panel/ui/PanelLook.h"

#include <QPushButton>
#include <QVariant>

namespace sabeli::ui {

namespace {

// Formats a colour as a CSS rgb() triple and drops alpha, so qRgb(255, 0, 0) gives "rgb(255,0,0)".
QString css(QRgb c) {
    return QStringLiteral("rgb(%1,%2,%3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

} // namespace

void stylePanelButton(QPushButton *button) {
    button->setAutoDefault(false);
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background-color: %2; border: 1px solid %3; "
                                         "border-radius: 2px; padding: 0 2px; }"
                                         "QPushButton:hover { border-color: %1; }"
                                         "QPushButton:pressed { background-color: %3; }"
                                         "QPushButton:disabled { color: gray; }")
                              .arg(css(kPanelText), css(kPanelButtonFace), css(kPanelTextBack)));
}

void stylePanelStatic(QWidget *widget) {
    widget->setStyleSheet(
        QStringLiteral("color: %1; background-color: %2;").arg(css(kPanelText), css(kPanelTextBack)));
}

void markTopRowControl(QWidget *control, int group) {
    control->setProperty(kTopRowGroupProperty, group);
    control->setProperty(kTemplateRectProperty, control->geometry());
}

} // namespace sabeli::ui
