/*
 * Paints the program icon at five square sizes: a blue disc, two yellow dots and a white rounded
 * bar. QIcon picks the nearest size for each use.
 */
#include "widgets/Icons.h"

#include <QPainter>
#include <QPixmap>

namespace sabeli::ui {

QIcon programIcon() {
    QIcon icon;
    for (int side : {16, 24, 32, 48, 64}) {
        QPixmap pm(side, side);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(46, 70, 165));
        // The half-pixel inset keeps the antialiased edge inside the pixmap.
        p.drawEllipse(QRectF(0.5, 0.5, side - 1, side - 1));
        p.setBrush(QColor(255, 196, 0));
        const qreal r = side * 0.18;
        p.drawEllipse(QPointF(side * 0.36, side * 0.42), r, r);
        p.drawEllipse(QPointF(side * 0.64, side * 0.42), r, r);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(side * 0.28, side * 0.66, side * 0.44, side * 0.1), side * 0.05,
                          side * 0.05);
        // The painter is ended before the pixmap is copied into the icon.
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

} // namespace sabeli::ui
