#pragma once

#include "Look.h"
#include "Pose.h"

#include <QImage>

namespace kiroa::spritegen {

// Draws one sprite: the whole figure in `pose` on a transparent canvas (premultiplied alpha).
QImage renderSprite(const Look& look, const Pose& pose);

}  // namespace kiroa::spritegen
