#pragma once

#include "mascot/MascotGeometry.h"

#include <QRectF>
#include <QTransform>

class QImage;
class QPainter;

namespace kiroa {

// Draws `image` (already at the size it is drawn) at `placement`, flipped left to right when
// `mirrored`. Standing still (an identity transform) it lands on whole device pixels, one image
// pixel to one device pixel, without the interpolating path that every blink and pose change would
// otherwise pay for, and is mirrored without a copy. Otherwise it goes through
// `drawTransformedSprite`.
void drawSprite(QPainter& painter, const SpritePlacement& placement, const QImage& image,
                bool mirrored);

// Draws `image` into `target` under `transform` (smoothly), pixel for pixel as one transformed
// draw would, but in bands of rows few enough that Qt's raster engine blends each on the calling
// thread. A single draw of a window-sized sprite is split across the engine's thread pool, whose
// hand-over costs a small window more than the blending itself: several thread wake-ups for
// every frame of a pop or a carry.
void drawTransformedSprite(QPainter& painter, const QTransform& transform, const QRectF& target,
                           const QImage& image);

}  // namespace kiroa
