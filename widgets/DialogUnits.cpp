/*
 * Converts dialog units to pixels from the font's base units, and tags widgets with numeric
 * control ids that can be searched for later.
 */
#include "widgets/DialogUnits.h"

#include <QFontMetrics>

namespace sabeli::ui {

QFont dialogFont() {
    QFont font;
    font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC"),
                      QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("DejaVu Sans")});
    font.setPointSize(8);
    return font;
}

DialogUnits::DialogUnits(const QFont &font) {
    // The dialog manager's rule: the average width of the 52 letters,
    // rounded, and the height of the font.
    const QFontMetrics fm(font);
    const int letters =
        fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // With the 52 letters 364 pixels wide: 364 / 26 = 14, then (14 + 1) / 2 = 7, which is 364 / 52
    // rounded to the nearest whole number.
    m_baseX = qMax(1, (letters / 26 + 1) / 2);
    m_baseY = qMax(1, fm.height());
}

// Rounded as MulDiv rounds.
static int mulDiv(int value, int num, int den) {
    const long long p = static_cast<long long>(value) * num;
    // Rounds half away from zero: 5 × 7 / 4 = 8.75 gives 9, and -35 / 4 gives -9.
    return static_cast<int>(p >= 0 ? (p + den / 2) / den : -((-p + den / 2) / den));
}

// One horizontal unit is a quarter of baseX, and one vertical unit is an eighth of baseY.
int DialogUnits::x(int units) const { return mulDiv(units, m_baseX, 4); }
int DialogUnits::y(int units) const { return mulDiv(units, m_baseY, 8); }

QRect DialogUnits::rect(int x, int y, int w, int h) const {
    return QRect(this->x(x), this->y(y), this->x(w), this->y(h));
}

QSize DialogUnits::size(int w, int h) const { return QSize(x(w), y(h)); }

void setControlId(QWidget *widget, int id) {
    widget->setProperty("controlId", id);
    widget->setObjectName(QString::number(id));
}

// Widgets never given an id answer -1.
int controlId(const QWidget *widget) {
    const QVariant v = widget->property("controlId");
    return v.isValid() ? v.toInt() : -1;
}

// findChildren searches the whole subtree, so with a duplicate id the first widget in its order
// wins.
QWidget *findControl(const QWidget *root, int id) {
    const auto children = root->findChildren<QWidget *>();
    for (QWidget *w : children)
        if (controlId(w) == id)
            return w;
    return nullptr;
}

} // namespace sabeli::ui
