/*
 * Draws the settings program's icons with QPainter on transparent pixmaps at run time. The
 * envelope is scaled from its size, while the status circles use coordinates fixed for 32 x 32.
 */
#include "config/ConfigIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <functional>

namespace {

constexpr int kStatusIconSize = 32;

QPixmap Blank(int size) {
    QPixmap pixmap(size, size);
    // A new QPixmap's pixels are undefined, so they are cleared before drawing.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QPixmap StatusCircle(const QColor& fill, const std::function<void(QPainter&)>& mark) {
    QPixmap pixmap = Blank(kStatusIconSize);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(fill.darker(130), 1.5));
    painter.setBrush(fill);
    // Insetting by 2 keeps the 1.5-pixel outline inside the pixmap.
    painter.drawEllipse(QRectF(2, 2, kStatusIconSize - 4, kStatusIconSize - 4));
    // The thick white round pen is set before mark is called, so each mark's lines are drawn with
    // it.
    painter.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    mark(painter);
    return pixmap;
}

QPixmap Envelope(int size) {
    QPixmap pixmap = Blank(size);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // At size 32: margin 4, body (4, 8, 24, 16), pen width 1.33, corner radius 1.
    const qreal margin = size / 8.0;
    const QRectF body(margin, size / 4.0, size - 2 * margin, size / 2.0);
    painter.setPen(QPen(QColor(0x1f, 0x4e, 0x8c), qMax(1.0, size / 24.0)));
    painter.setBrush(QColor(0xe8, 0xf0, 0xfa));
    painter.drawRoundedRect(body, size / 32.0, size / 32.0);
    QPainterPath flap;
    flap.moveTo(body.topLeft());
    // The flap's point sits 60 % down the body, at y 17.6 for size 32.
    flap.lineTo(body.center().x(), body.top() + body.height() * 0.6);
    flap.lineTo(body.topRight());
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(flap);
    return pixmap;
}

}  // namespace

QIcon ApplicationIcon() {
    QIcon icon;
    // The four sizes let QIcon pick the closest drawn pixmap instead of scaling one.
    for (int size : {16, 32, 48, 64}) icon.addPixmap(Envelope(size));
    return icon;
}

QPixmap FailedStatusIcon() {
    return StatusCircle(QColor(0xd0, 0x21, 0x21), [](QPainter& painter) {
        painter.drawLine(QPointF(11, 11), QPointF(21, 21));
        painter.drawLine(QPointF(21, 11), QPointF(11, 21));
    });
}

QPixmap CheckedStatusIcon() {
    return StatusCircle(QColor(0x2e, 0x9e, 0x3a), [](QPainter& painter) {
        painter.drawPolyline(QPolygonF({QPointF(9, 16.5), QPointF(14, 21.5), QPointF(23, 11)}));
    });
}
