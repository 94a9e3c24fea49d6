/*
 * Painting helpers shared by the sprite parts. They derive colours from one base colour, fill,
 * outline and stroke paths with round caps and joins, and build simple shapes as paths. The line
 * and shade colours are worked out in HSV, so the hue stays the same while saturation and value
 * change.
 */
#include "Ink.h"

#include <QPainter>
#include <QTransform>

#include <cmath>

namespace kiroa::spritegen {

// This interpolates each channel, alpha included, on a straight line: t = 0 gives `a` and t = 1
// gives `b`. For example, black mixed with white at 0.5 gives mid grey.
QColor mix(const QColor& a, const QColor& b, qreal t) {
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t),
                            static_cast<float>(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

QColor lineOf(const QColor& c) {
    const QColor hsv = c.toHsv();
    // For a saturation of 0.4, the result is 0.4·1.15 + 0.12 = 0.58, capped at 1. The value is cut
    // to 52%.
    const float saturation = std::min(1.0F, hsv.hsvSaturationF() * 1.15F + 0.12F);
    return QColor::fromHsvF(hsv.hsvHueF(), saturation, hsv.valueF() * 0.52F).toRgb();
}

QColor shadeOf(const QColor& c, qreal amount) {
    const QColor hsv = c.toHsv();
    // With amount 0.2, the saturation rises by 0.12 (capped at 1) and the value drops to 80%.
    const float saturation =
        std::min(1.0F, hsv.hsvSaturationF() + static_cast<float>(amount) * 0.6F);
    return QColor::fromHsvF(hsv.hsvHueF(), saturation,
                            hsv.valueF() * (1.0F - static_cast<float>(amount)))
        .toRgb();
}

// The colour moves towards white; amount 0.5 lands halfway between.
QColor lightOf(const QColor& c, qreal amount) {
    return mix(c, Qt::white, amount);
}

void fillOutlined(QPainter& p, const QPainterPath& shape, const QColor& fill, const QColor& line,
                  qreal width) {
    // The fill comes first so that the outline stroke covers the fill's rim.
    p.fillPath(shape, fill);
    outline(p, shape, line, width);
}

void outline(QPainter& p, const QPainterPath& shape, const QColor& line, qreal width) {
    p.strokePath(shape, QPen(line, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

void strokeOutlined(QPainter& p, const QPainterPath& spine, qreal width, const QColor& fill,
                    const QColor& line, qreal outline) {
    // The wider stroke goes down first, and the fill is drawn on top of it, leaving `outline`
    // showing on each side. A width of 10 with an outline of 3.5 gives a 17-wide dark stroke under
    // the fill.
    strokeLine(p, spine, width + 2 * outline, line);
    strokeLine(p, spine, width, fill);
}

void strokeLine(QPainter& p, const QPainterPath& spine, qreal width, const QColor& colour) {
    p.strokePath(spine, QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

void fillInside(QPainter& p, const QPainterPath& within, const QPainterPath& area,
                const QColor& colour) {
    // Only the overlap of the two paths is painted, so shading never spills past the part's edge.
    p.fillPath(within.intersected(area), colour);
}

QPainterPath ellipse(QPointF centre, qreal rx, qreal ry) {
    QPainterPath path;
    path.addEllipse(centre, rx, ry);
    return path;
}

QPainterPath circle(QPointF centre, qreal r) {
    return ellipse(centre, r, r);
}

QPainterPath heart(QPointF centre, qreal size) {
    // `s` is half the size. The tip sits at y + s, the dip between the lobes at y − 0.45s, and the
    // lobes reach x ± s.
    const qreal s = size / 2;
    const qreal x = centre.x();
    const qreal y = centre.y();
    QPainterPath path;
    path.moveTo(x, y + s);
    path.cubicTo(x - s * 0.55, y + s * 0.55, x - s * 1.05, y + s * 0.1, x - s, y - s * 0.35);
    path.cubicTo(x - s * 0.95, y - s * 0.95, x - s * 0.15, y - s * 1.05, x, y - s * 0.45);
    path.cubicTo(x + s * 0.15, y - s * 1.05, x + s * 0.95, y - s * 0.95, x + s, y - s * 0.35);
    path.cubicTo(x + s * 1.05, y + s * 0.1, x + s * 0.55, y + s * 0.55, x, y + s);
    path.closeSubpath();
    return path;
}

QPainterPath sparkle(QPointF centre, qreal radius) {
    // Controls placed at 22% of the radius near the centre pull each side inward, so the four
    // curves meet in sharp points.
    const qreal waist = radius * 0.22;
    QPainterPath path;
    path.moveTo(centre + QPointF(0, -radius));
    path.quadTo(centre + QPointF(waist, -waist), centre + QPointF(radius, 0));
    path.quadTo(centre + QPointF(waist, waist), centre + QPointF(0, radius));
    path.quadTo(centre + QPointF(-waist, waist), centre + QPointF(-radius, 0));
    path.quadTo(centre + QPointF(-waist, -waist), centre + QPointF(0, -radius));
    path.closeSubpath();
    return path;
}

// This is the same pivot-centred rotation as the painter version, applied to the path itself. With
// y pointing down, positive degrees turn clockwise on screen.
QPainterPath rotated(const QPainterPath& path, QPointF pivot, qreal degrees) {
    QTransform t;
    t.translate(pivot.x(), pivot.y());
    t.rotate(degrees);
    t.translate(-pivot.x(), -pivot.y());
    return t.map(path);
}

}  // namespace kiroa::spritegen
