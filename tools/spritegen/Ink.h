#pragma once

#include <QColor>
#include <QPainterPath>

class QPainter;

namespace kiroa::spritegen {

// Width of the outline around every filled part, in canvas pixels.
inline constexpr qreal kOutline = 3.5;

QColor mix(const QColor& a, const QColor& b, qreal t);
// A darker, slightly more saturated shade of `c`: the outline of a part filled with `c`.
QColor lineOf(const QColor& c);
QColor shadeOf(const QColor& c, qreal amount = 0.18);
QColor lightOf(const QColor& c, qreal amount = 0.45);

// Fills `shape` and draws its outline centred on the edge, so the anti-aliased rim is the
// outline's dark colour rather than the fill's.
void fillOutlined(QPainter& p, const QPainterPath& shape, const QColor& fill, const QColor& line,
                  qreal width = kOutline);
// Draws only the outline of `shape` (after its fill and shading).
void outline(QPainter& p, const QPainterPath& shape, const QColor& line, qreal width = kOutline);
// Strokes `spine` `width` wide with round ends and an outline around the whole stroke (limbs,
// thick lines of symbols).
void strokeOutlined(QPainter& p, const QPainterPath& spine, qreal width, const QColor& fill,
                    const QColor& line, qreal outline = kOutline);
// Plain round-capped stroke.
void strokeLine(QPainter& p, const QPainterPath& spine, qreal width, const QColor& colour);
// Fills the part of `area` that lies inside `within` (shades and highlights of a part).
void fillInside(QPainter& p, const QPainterPath& within, const QPainterPath& area,
                const QColor& colour);

QPainterPath ellipse(QPointF centre, qreal rx, qreal ry);
QPainterPath circle(QPointF centre, qreal r);
// A classic heart, its bottom tip at `centre` + (0, size / 2).
QPainterPath heart(QPointF centre, qreal size);
// A four-pointed sparkle.
QPainterPath sparkle(QPointF centre, qreal radius);
QPainterPath rotated(const QPainterPath& path, QPointF pivot, qreal degrees);

}  // namespace kiroa::spritegen
