#pragma once

#include "Look.h"
#include "Pose.h"

class QPainter;

namespace kiroa::spritegen {

// Draws a mood symbol around the head, in the head's own coordinates.
void drawSymbol(QPainter& p, const Look& look, const Face& face, Symbol symbol);

}  // namespace kiroa::spritegen
