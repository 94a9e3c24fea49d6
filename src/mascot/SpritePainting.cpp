#include "mascot/SpritePainting.h"

#include <QImage>
#include <QPainter>

namespace kiroa {
namespace {

// The raster engine hands a batch of more than about a hundred rows to its thread pool.
constexpr int bandRows = 64;

}  // namespace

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
