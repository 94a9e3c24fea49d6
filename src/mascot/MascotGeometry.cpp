/*
 * Pure geometry functions for placing the mascot and its bubble, moving the mascot while it is
 * carried or walking, and locating its sprite inside the view. The only state is the WalkState
 * that beginWalk creates and advanceWalk updates in place, one call per time step, until it
 * reports finished. standingChange builds on differingPixels and standingSprite to limit a repaint
 * to what a new standing frame alters.
 */
#include "mascot/MascotGeometry.h"

#include "support/RandomSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kiroa {

namespace {

constexpr double bubbleMargin = 8;
constexpr double bubbleOverlap = 8;
constexpr double carryTopInset = 4;

// The image scaled to fit the view, keeping its aspect ratio, then by `share`.
QSizeF fittedSize(const QSizeF& imageSize, const QSizeF& viewSize, double share) {
    if (imageSize.isEmpty())
        return {};
    // Example: a 200×400 image in a 100×100 view gives a fit of 0.25, so a share of 0.93 yields
    // 46.5×93.
    const double fit =
        std::min(viewSize.width() / imageSize.width(), viewSize.height() / imageSize.height());
    return imageSize * (fit * share);
}

}  // namespace

QPointF initialMascotOrigin(const QRectF& available, const QSizeF& windowSize) {
    // The result is not clamped, so a window larger than the area ends up above or left of it.
    return {available.right() - windowSize.width() - 24,
            available.bottom() - windowSize.height() - 8};
}

std::optional<QPointF> restoredMascotOrigin(const QPointF& savedOrigin, const QSizeF& windowSize,
                                            const QList<QRectF>& availableAreas) {
    // The saved window is judged by its centre, so a window partly off screen can still keep its
    // place.
    const QPointF centre = QRectF(savedOrigin, windowSize).center();
    const QRectF* nearest = nullptr;
    double nearestDistance = 0;
    for (const QRectF& area : availableAreas) {
        if (area.contains(centre)) {
            if (savedOrigin.y() + windowSize.height() <= area.bottom())
                return savedOrigin;
            return QPointF(savedOrigin.x(), initialMascotOrigin(area, windowSize).y());
        }
        // These are the distances from the centre to the area along each axis, 0 where the centre
        // lies within the area's span. Example: a centre at (2000, 500) and an area of 0..1920 ×
        // 0..1080 give dx 80, dy 0.
        const double dx = std::max({area.left() - centre.x(), 0.0, centre.x() - area.right()});
        const double dy = std::max({area.top() - centre.y(), 0.0, centre.y() - area.bottom()});
        const double distance = std::hypot(dx, dy);
        // The comparison is strict, so on a tie the earlier area in the list is kept.
        if (!nearest || distance < nearestDistance) {
            nearest = &area;
            nearestDistance = distance;
        }
    }
    if (!nearest)
        return std::nullopt;
    const QPointF corner = initialMascotOrigin(*nearest, windowSize);
    // Example: an area 0..1920 wide, a 200-wide window and a saved x of 3000 give a corner x of
    // 1696, so x becomes 1696. max comes last, so on narrow areas the left bound wins.
    const double x = std::max(nearest->left() + 24, std::min(savedOrigin.x(), corner.x()));
    return QPointF(x, corner.y());
}

QSizeF bubbleSize(bool expanded) {
    return expanded ? QSizeF(420, 520) : QSizeF(300, 184);
}

BubblePlacement placeBubble(const QRectF& mascotFrame, const QRectF& available,
                            const QSizeF& bubbleSize) {
    const double width = bubbleSize.width();
    const double height = bubbleSize.height();

    double top = mascotFrame.top() + bubbleOverlap - height;
    // Example: a mascot top of 100 and a bubble height of 184 give a top of −76. That lies above
    // an available top of 0, so the bubble goes below the mascot.
    const bool below = top < available.top();
    if (below) {
        top = std::min(available.bottom() - bubbleMargin - height,
                       mascotFrame.bottom() - bubbleOverlap);
    }
    const double left = std::max(
        available.left() + bubbleMargin,
        std::min(available.right() - width - bubbleMargin, mascotFrame.center().x() - width / 2));
    return {QRectF(left, top, width, height), below};
}

bool pressBecomesCarry(const QPointF& pressPosition, const QPointF& pointer) {
    // A move of exactly 2 on both axes is still a press.
    return std::abs(pointer.x() - pressPosition.x()) > 2 ||
           std::abs(pointer.y() - pressPosition.y()) > 2;
}

double roundToDevicePixels(double value, double devicePixelRatio) {
    const double ratio = std::max(devicePixelRatio, 1.0);
    // Example: 10.3 at ratio 1.5 becomes round(15.45) / 1.5 = 10.0.
    return std::round(value * ratio) / ratio;
}

QPointF carryOrigin(const QPointF& pointer, const QSizeF& viewSize, double devicePixelRatio) {
    return {roundToDevicePixels(pointer.x() - viewSize.width() / 2, devicePixelRatio),
            roundToDevicePixels(pointer.y() - carryTopInset, devicePixelRatio)};
}

double nextSwayAngle(double currentAngle, double pointerDx, double dt) {
    // A positive QPainter angle swings the bottom of a hanging sprite to the left, so a pointer
    // moving right (positive speed) tilts it positively.
    const double target = dt > 0 ? std::clamp(0.015 * pointerDx / dt, -14.0, 14.0) : 0.0;
    return 0.8 * currentAngle + 0.2 * target;
}

double motionFrameDelta(double previousTimestamp, double timestamp) {
    if (previousTimestamp <= 0)
        return 0;
    return std::min(timestamp - previousTimestamp, 0.1);
}

std::optional<WalkState> beginWalk(const WalkRequest& request, bool busy, bool reduceMotion) {
    // A request for no distance at all falls under the 10-point rule, so the direction below is
    // always set by a real move.
    if (request.frameCount <= 0 || busy || reduceMotion || std::abs(request.dx) <= 10)
        return std::nullopt;
    return WalkState{
        .x = request.startX,
        .remaining = std::abs(request.dx),
        .direction = request.dx >= 0 ? 1.0 : -1.0,
        .speed = request.speed,
        .frameCount = request.frameCount,
    };
}

WalkTick advanceWalk(WalkState& walk, double dt) {
    WalkTick tick;
    // Capping the step at `remaining` makes the walk end exactly on startX + dx.
    const double step = std::min(dt * walk.speed, walk.remaining);
    walk.remaining -= step;
    walk.x += step * walk.direction;

    walk.frameElapsed += dt;
    // The timer resets to 0 rather than subtracting 0.14, so the leftover time is dropped and at
    // most one frame turns per tick. The max guards the modulo against a state built with no
    // frames.
    if (walk.frameElapsed >= 0.14) {
        walk.frameElapsed = 0;
        walk.frameIndex = (walk.frameIndex + 1) % std::max(walk.frameCount, 1);
        tick.frameChanged = true;
    }
    tick.finished = walk.remaining <= 0;
    return tick;
}

std::optional<double> strollDistance(const QRectF& available, double windowWidth, double currentX,
                                     RandomSource& random) {
    const double low = available.left() + 12;
    const double high = available.right() - windowWidth - 12;
    // Written as !(low < high) so that NaN bounds also decline.
    if (!(low < high))
        return std::nullopt;
    const double dx = random.uniform(low, high) - currentX;
    // A stroll is stricter than beginWalk's 10-point rule and declines short hops of up to 60
    // points.
    if (std::abs(dx) <= 60)
        return std::nullopt;
    return dx;
}

namespace {
constexpr double standingShare = 0.93;
}  // namespace

QSize standingSpritePixels(const QSizeF& viewSize, double devicePixelRatio) {
    // Example: a 100×120 view at ratio 2 gives 186×223.2, which rounds to 186×223.
    return (viewSize * standingShare * std::max(devicePixelRatio, 1.0)).toSize();
}

SpritePlacement standingSprite(const QSizeF& imageSize, const QSizeF& viewSize, double pop) {
    const QSizeF size = fittedSize(imageSize, viewSize, standingShare);
    const QRectF target((viewSize.width() - size.width()) / 2, viewSize.height() - size.height(),
                        size.width(), size.height());
    const QPointF feet(viewSize.width() / 2, viewSize.height());
    QTransform transform;
    transform.translate(feet.x(), feet.y());
    transform.scale(pop, pop);
    // Translating to the feet, scaling, then translating back scales about the feet, so they stay
    // on the bottom edge; a pop of 1 leaves the transform as the identity.
    transform.translate(-feet.x(), -feet.y());
    return {target, transform};
}

std::optional<QRect> differingPixels(const QImage& before, const QImage& after) {
    if (before.size() != after.size() || before.format() != after.format() || before.depth() != 32)
        return std::nullopt;
    const int width = before.width();
    int top = -1;
    int bottom = -1;
    int left = width;
    int right = -1;
    for (int y = 0; y < before.height(); ++y) {
        const auto* was = reinterpret_cast<const quint32*>(before.constScanLine(y));
        const auto* now = reinterpret_cast<const quint32*>(after.constScanLine(y));
        // Rows that are identical are skipped whole. Any row reaching the loops below differs
        // somewhere, so both scans stop inside the row.
        if (std::memcmp(was, now, size_t(width) * sizeof(quint32)) == 0)
            continue;
        if (top < 0)
            top = y;
        bottom = y;
        int first = 0;
        while (was[first] == now[first])
            ++first;
        int last = width - 1;
        while (was[last] == now[last])
            --last;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    if (top < 0)
        return QRect();
    // The corners are inclusive, so a single changed pixel gives a 1×1 rectangle.
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

std::optional<QRect> standingChange(const QImage& before, const QImage& after,
                                    const QSizeF& viewSize) {
    const std::optional<QRect> pixels = differingPixels(before, after);
    if (!pixels || pixels->isEmpty())
        return pixels;
    // A pop of 1 is used because only the target rectangle is needed. The scales map image pixels
    // onto it; example: a 200-wide image in a 100-wide target gives scaleX 0.5, so pixel x 40
    // lands 20 points into the target.
    const QRectF target = standingSprite(QSizeF(after.size()), viewSize, 1).target;
    const double scaleX = target.width() / after.width();
    const double scaleY = target.height() / after.height();
    const QRectF area(target.x() + pixels->x() * scaleX, target.y() + pixels->y() * scaleY,
                      pixels->width() * scaleX, pixels->height() * scaleY);
    // Two points around it: the drawn sprite is placed on whole device pixels and, when scaled,
    // smoothed across its neighbours.
    return area.toAlignedRect().adjusted(-2, -2, 2, 2) & QRect(QPoint(0, 0), viewSize.toSize());
}

SpritePlacement carriedSprite(const QSizeF& imageSize, const QSizeF& viewSize, double swayAngle) {
    const QSizeF size = fittedSize(imageSize, viewSize, 0.82);
    const QRectF target((viewSize.width() - size.width()) / 2, carryTopInset, size.width(),
                        size.height());
    const QPointF hold(viewSize.width() / 2, carryTopInset);
    QTransform transform;
    transform.translate(hold.x(), hold.y());
    // Translating to the hold point, rotating, then translating back rotates about the point the
    // sprite hangs from.
    transform.rotate(swayAngle);
    transform.translate(-hold.x(), -hold.y());
    return {target, transform};
}

}  // namespace kiroa
