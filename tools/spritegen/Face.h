#pragma once

#include "Look.h"
#include "Pose.h"

#include <QPainterPath>

class QPainter;

namespace kiroa::spritegen {

// Skin of the face with the shadow the bangs cast, eyes, blush and mouth.
void drawFace(QPainter& p, const Look& look, const Face& face, const QPainterPath& bangs);
// Eyebrows, drawn over the bangs so they always show.
void drawBrows(QPainter& p, const Look& look, const Face& face);
// Where an eye sits, shifted for a turned head.
QPointF eyeCentre(bool left, qreal turn);

}  // namespace kiroa::spritegen
