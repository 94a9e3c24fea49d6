#include "mascot/SpritePainting.h"

#include <QImage>
#include <QPainter>

namespace kiroa {
namespace {

// The raster engine hands a batch of more than about a hundred rows to its thread pool.
constexpr int bandRows = 64;

}  // namespace

void drawSprite(QPainter& painter, const SpritePlacement& placement, const QImage& image,
                bool mirrored) {
    if (!placement.transform.isIdentity()) {
        // Flipping the transform instead would not give the same pixels: the interpolating path
        // rounds its sampling positions and weights one way, and the edges' coverage too. A pop or
        // a carry facing left is short; its frames are mirrored as they are drawn and not kept.
        drawTransformedSprite(painter, placement.transform, placement.target,
                              mirrored ? image.mirrored(true, false) : image);
        return;
    }
    const double ratio = painter.device()->devicePixelRatioF();
    const QRectF drawn(QPointF(roundToDevicePixels(placement.target.x(), ratio),
                               roundToDevicePixels(placement.target.y(), ratio)),
                       QSizeF(image.size()) / ratio);
    painter.save();
    // Flipped onto the same device pixels, unsmoothed: the raster engine's scaling blend then
    // draws it one image pixel to one device pixel, exactly the mirrored image.
    if (mirrored) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.setTransform(QTransform(-1, 0, 0, 1, drawn.left() + drawn.right(), 0), true);
    }
    painter.drawImage(drawn, image);
    painter.restore();
}

void drawTransformedSprite(QPainter& painter, const QTransform& transform, const QRectF& target,
                           const QImage& image) {
    const QRectF covered = transform.mapRect(target);
    const qreal band = bandRows / painter.device()->devicePixelRatioF();
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (qreal top = covered.top(); top < covered.bottom(); top += band) {
        painter.resetTransform();
        painter.setClipRect(QRectF(covered.left(), top, covered.width(), band));
        painter.setTransform(transform);
        painter.drawImage(target, image);
    }
    painter.restore();
}

}  // namespace kiroa
