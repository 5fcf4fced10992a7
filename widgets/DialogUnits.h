#pragma once
// Dialog templates are laid out in dialog units of their font. Every window
// of the program keeps its template's geometry by converting through the
// base units of the 8-point dialog font, and keeps its control ids so that
// code and tests find a control by its number.
#include <QFont>
#include <QRect>
#include <QWidget>

namespace sabeli::ui {

// The dialog font: 8 points, a face that holds Chinese.
QFont dialogFont();

class DialogUnits {
public:
    explicit DialogUnits(const QFont &font = dialogFont());

    int baseX() const { return m_baseX; }
    int baseY() const { return m_baseY; }
    int x(int units) const;
    int y(int units) const;
    QRect rect(int x, int y, int w, int h) const;
    QSize size(int w, int h) const;

private:
    int m_baseX;
    int m_baseY;
};

// Control ids: the property "controlId" and the object name (the decimal id).
void setControlId(QWidget *widget, int id);
int controlId(const QWidget *widget);
QWidget *findControl(const QWidget *root, int id);

template <class T>
T *control(const QWidget *root, int id) {
    return qobject_cast<T *>(findControl(root, id));
}

} // namespace sabeli::ui
