#pragma once

#include <QRectF>
#include <QTransform>

class QImage;
class QPainter;

namespace kiroa {

// Draws `image` into `target` under `transform` (smoothly), pixel for pixel as one transformed
// draw would, but in bands of rows few enough that Qt's raster engine blends each on the calling
// thread. A single draw of a window-sized sprite is split across the engine's thread pool, whose
// hand-over costs a small window more than the blending itself: several thread wake-ups for
// every frame of a pop or a carry.
void drawTransformedSprite(QPainter& painter, const QTransform& transform, const QRectF& target,
                           const QImage& image);

}  // namespace kiroa
