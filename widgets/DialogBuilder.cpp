/*
 * Turns template coordinates into child widgets of the dialog, through the DialogUnits taken from
 * the dialog's font when the builder is made.
 */
#include "widgets/DialogBuilder.h"

namespace sabeli::ui {

DialogBuilder::DialogBuilder(QWidget *dialog) : m_dialog(dialog), m_units(dialog->font()) {}

QLabel *DialogBuilder::caption(const QString &text, int x, int y, CaptionPlace place) {
    auto *label = new QLabel(text, m_dialog);
    // The two-pixel raise is applied after the units are converted to pixels.
    label->move(m_units.x(x), m_units.y(y) - (place == CaptionPlace::Raised ? 2 : 0));
    if (place != CaptionPlace::Unsized)
        label->adjustSize();
    return label;
}

QLabel *DialogBuilder::rowCaption(const QString &text, int x, int y, int height) {
    auto *label = new QLabel(text, m_dialog);
    label->adjustSize();
    // Centred by half the spare height: a 14-unit row with baseY 16 is 28 pixels, so a 16-pixel
    // label moves down 6.
    label->move(m_units.x(x), m_units.y(y) + (m_units.y(height) - label->height()) / 2);
    return label;
}

QPushButton *DialogBuilder::buttonAt(int id, const QString &text, const QRect &pixelRect, ButtonKey key) {
    auto *b = controlAt<QPushButton>(id, pixelRect, text);
    // ButtonKey::Dialog leaves the button's default settings untouched.
    if (key == ButtonKey::Default)
        b->setDefault(true);
    else if (key == ButtonKey::None)
        b->setAutoDefault(false);
    return b;
}

} // namespace sabeli::ui
