#pragma once

#include "Look.h"

#include <QPainterPath>

class QPainter;

namespace kiroa::spritegen {

// Hair that lies behind the face and body (and the ponytail).
void drawBackHair(QPainter& p, const Look& look, qreal sway);
// Bangs, side locks, shine and the hair ornament, over the face.
void drawFrontHair(QPainter& p, const Look& look, qreal sway);
// The bangs alone, for the shadow they cast on the forehead.
QPainterPath bangs(const Look& look);

}  // namespace kiroa::spritegen
