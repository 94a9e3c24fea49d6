#pragma once

#include <QColor>
#include <QPointF>

class QPainter;

namespace kiroa::spritegen {

// A ribbon bow centred on its knot; `size` 1 is about 60 px wide.
void drawBow(QPainter& p, QPointF knot, qreal size, qreal degrees, const QColor& colour);
void drawFlower(QPainter& p, QPointF centre, qreal radius, const QColor& petals,
                const QColor& heart);
void drawCloud(QPainter& p, QPointF centre, qreal size, const QColor& edge);

}  // namespace kiroa::spritegen
