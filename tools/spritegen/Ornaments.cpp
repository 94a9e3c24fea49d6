/*
 * Paints three decorative ornaments onto a QPainter: a ribbon bow, a five-petal flower with a
 * leaf, and a white cloud, all built from QPainterPath shapes and finished with the fill and
 * outline helpers from Ink.h. The bow draws in its own rotated and scaled frame, which it saves
 * and restores around the drawing. The flower and cloud instead multiply their offsets by the
 * radius or size argument and set no transform themselves. Parts are painted back to front, so
 * later shapes cover the joins of earlier ones.
 */
#include "Ornaments.h"

#include "Ink.h"

#include <QPainter>

namespace kiroa::spritegen {

// The painter is translated, then rotated, then scaled, so the coordinates below are bow units
// around the knot; at size 1 the two loops reach x = ±34.
void drawBow(QPainter& p, QPointF knot, qreal size, qreal degrees, const QColor& colour) {
    p.save();
    p.translate(knot);
    p.rotate(degrees);
    p.scale(size, size);
    const QColor line = lineOf(colour);
    const QColor shade = shadeOf(colour, 0.15);
    // The tails go first so the loops and knot cover their upper ends; side mirrors each shape
    // across the knot.
    for (const qreal side : {-1.0, 1.0}) {
        QPainterPath tail;
        tail.moveTo(3 * side, 2);
        tail.lineTo(13 * side, 26);
        tail.lineTo(7 * side, 23);
        tail.lineTo(3 * side, 29);
        tail.lineTo(-2 * side, 6);
        tail.closeSubpath();
        fillOutlined(p, tail, shade, line, 3);
    }
    for (const qreal side : {-1.0, 1.0}) {
        QPainterPath loop;
        loop.moveTo(0, 0);
        loop.cubicTo(10 * side, -20, 34 * side, -22, 31 * side, -2);
        loop.cubicTo(30 * side, 14, 12 * side, 14, 0, 0);
        loop.closeSubpath();
        fillOutlined(p, loop, colour, line, 3);
        QPainterPath fold;
        fold.moveTo(8 * side, -3);
        fold.quadTo(18 * side, -8, 24 * side, -4);
        strokeLine(p, fold, 2.5, shade);
    }
    // The knot is painted last to hide where the two loops meet at the origin.
    fillOutlined(p, ellipse({0, 0}, 7, 8), colour, line, 3);
    p.restore();
}

void drawFlower(QPainter& p, QPointF centre, qreal radius, const QColor& petals,
                const QColor& heart) {
    const QColor line = mix(lineOf(heart), QColor(120, 80, 60), 0.4);
    QPainterPath leaf;
    leaf.moveTo(centre);
    leaf.quadTo(centre + QPointF(radius * 1.3, radius * 0.2),
                centre + QPointF(radius * 1.5, radius));
    leaf.quadTo(centre + QPointF(radius * 0.5, radius * 1.1), centre);
    fillOutlined(p, leaf, QColor(110, 190, 100), lineOf(QColor(110, 190, 100)), 3);
    // The five petals are 72 degrees apart. Each ellipse sits 0.55 radius above the centre and
    // reaches about 1.07 radius out, and the heart disc painted afterwards covers their inner
    // ends.
    for (int i = 0; i < 5; ++i) {
        const QPainterPath petal =
            rotated(ellipse(centre + QPointF(0, -radius * 0.55), radius * 0.38, radius * 0.52),
                    centre, i * 72.0);
        fillOutlined(p, petal, petals, line, 3);
    }
    fillOutlined(p, circle(centre, radius * 0.32), heart, lineOf(heart), 3);
    p.fillPath(circle(centre + QPointF(-radius * 0.1, -radius * 0.1), radius * 0.1),
               lightOf(heart, 0.6));
}

void drawCloud(QPainter& p, QPointF centre, qreal size, const QColor& edge) {
    QPainterPath cloud;
    cloud.addEllipse(centre + QPointF(-16, 4) * size, 15 * size, 13 * size);
    cloud.addEllipse(centre + QPointF(2, -6) * size, 18 * size, 17 * size);
    cloud.addEllipse(centre + QPointF(19, 5) * size, 14 * size, 12 * size);
    cloud.addRoundedRect(QRectF(centre + QPointF(-26, 2) * size, centre + QPointF(30, 16) * size),
                         7 * size, 7 * size);
    // simplified() merges the overlapping ellipses and the rectangle into one path, so the outline
    // traces only the cloud's outer edge; the rounded rectangle gives it a flat base.
    cloud = cloud.simplified();
    p.fillPath(cloud, Qt::white);
    fillInside(p, cloud, ellipse(centre + QPointF(4, 14) * size, 26 * size, 6 * size),
               mix(Qt::white, edge, 0.25));
    outline(p, cloud, edge);
}

}  // namespace kiroa::spritegen
