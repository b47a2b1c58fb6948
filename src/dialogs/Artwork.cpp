/*
 * Paints two pictures in code: a light bulb reduced to a fixed sixteen-colour palette, and the
 * application icon as a tuner meter at any requested size. Polar turns an angle in degrees,
 * counted anticlockwise from the positive x axis, into a point on a circle. Both painters use it
 * to place rays, ticks and the needle.
 */
#include "Artwork.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

#include <cmath>
#include <numbers>

namespace orv {

namespace {

// The palette the bulb is reduced to; every colour the bulb painter uses is one of these.
QVector<QRgb> SixteenColours() {
    return {qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
            qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
            qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
            qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
}

QPointF Polar(QPointF centre, double radius, double degrees) {
    const double a = degrees * std::numbers::pi / 180.0;
    // Y is subtracted because image y grows downward, so 90 degrees points up: Polar((19.5, 19.5),
    // 14.5, 90) is (19.5, 5).
    return {centre.x() + radius * std::cos(a), centre.y() - radius * std::sin(a)};
}

} // namespace

QImage PaintLightBulb() {
    const QColor black(0, 0, 0);
    const QColor olive(128, 128, 0);
    const QColor silver(192, 192, 192);
    const QColor grey(128, 128, 128);
    const QColor yellow(255, 255, 0);
    const QColor white(255, 255, 255);

    QImage image(kBulbWidth, kBulbHeight, QImage::Format_RGB32);
    image.fill(white);
    QPainter p(&image);
    // Hard edges: every pixel stays one of the sixteen colours.
    p.setRenderHint(QPainter::Antialiasing, false);

    const QPointF glass(19.5, 19.5);
    // The rays run round the glass but skip 240, 270 and 300 degrees, the directions of the neck
    // and base below it.
    for (const double degrees : {0.0, 30.0, 60.0, 90.0, 120.0, 150.0, 180.0, 210.0, 330.0}) {
        p.setPen(QPen(olive, 2, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(Polar(glass, 14.5, degrees), Polar(glass, 19.0, degrees));
    }

    // Glass: a round top narrowing into the neck.
    QPainterPath bulb;
    bulb.addEllipse(QRectF(8, 8, 23, 23));
    QPainterPath neck;
    neck.addPolygon(
        QPolygonF({QPointF(11, 25), QPointF(28, 25), QPointF(25, 35), QPointF(14, 35)}));
    const QPainterPath shape = bulb.united(neck).simplified();
    p.setPen(QPen(black, 1));
    p.setBrush(yellow);
    p.drawPath(shape);

    // A glint and the glowing filament.
    p.setPen(Qt::NoPen);
    p.setBrush(white);
    p.drawRect(13, 13, 3, 4);
    p.setPen(QPen(olive, 1));
    p.drawPolyline(QPolygon({QPoint(16, 30), QPoint(17, 24), QPoint(19, 27), QPoint(21, 24),
                             QPoint(23, 27), QPoint(24, 30)}));

    // Screw base with its threads and contact.
    p.setPen(QPen(black, 1));
    p.setBrush(silver);
    p.drawRect(14, 36, 11, 9);
    p.setPen(QPen(grey, 1));
    for (int y = 38; y <= 43; y += 2) {
        p.drawLine(15, y, 24, y);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(black);
    p.drawRect(17, 46, 6, 3);
    p.end();

    // Qt::ThresholdDither picks one palette colour per pixel with no dither pattern, so the hard
    // edges survive the conversion.
    return image.convertToFormat(QImage::Format_Indexed8, SixteenColours(), Qt::ThresholdDither);
}

QImage PaintAppIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    // Scales the 64-unit grid to the requested size: a size of 32 gives a factor of 0.5, so the
    // hub at (32, 46) lands at (16, 23).
    p.scale(size / 64.0, size / 64.0);

    // Everything is drawn on a 64 x 64 grid.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(10, 50, 100));
    p.drawRoundedRect(QRectF(1, 1, 62, 62), 12, 12);

    const QPointF hub(32, 46);
    p.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    // Qt arcs take angles in sixteenths of a degree, so this spans 30 to 150 degrees, a 120-degree
    // dial over the hub.
    p.drawArc(QRectF(hub.x() - 25, hub.y() - 25, 50, 50), 30 * 16, 120 * 16);

    // Ticks, the in-tune one longer and green.
    for (const double degrees : {45.0, 67.5, 112.5, 135.0}) {
        p.setPen(QPen(QColor(200, 215, 235), 2.5, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(Polar(hub, 16.5, degrees), Polar(hub, 21.5, degrees));
    }
    p.setPen(QPen(QColor(70, 220, 90), 3.5, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(Polar(hub, 14.0, 90.0), Polar(hub, 22.0, 90.0));

    // The needle, just sharp of centre.
    p.setPen(QPen(QColor(255, 80, 60), 3.5, Qt::SolidLine, Qt::RoundCap));
    // At 82 degrees the needle leans 8 degrees right of the vertical in-tune tick.
    p.drawLine(hub, Polar(hub, 26.0, 82.0));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(hub, 4.5, 4.5);

    // The base line of the meter.
    p.setPen(QPen(QColor(200, 215, 235), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(12, 55), QPointF(52, 55));
    p.end();
    return image;
}

} // namespace orv
