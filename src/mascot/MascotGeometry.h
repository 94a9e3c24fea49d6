#pragma once

#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QTransform>

#include <optional>

namespace kiroa {

class RandomSource;

// The arithmetic behind the mascot and bubble windows, in Qt's screen coordinates (origin at the
// top-left, y growing downwards, in device-independent pixels). Every rule is stated by what it
// means on screen ("8 points above the bottom of the available area"), so it holds whatever the
// orientation of the coordinates. Times are in seconds.

// The mascot window's first position: its right edge 24 points inside the available area's right
// edge, its bottom 8 points above the available area's bottom.
QPointF initialMascotOrigin(const QRectF& available, const QSizeF& windowSize);

// Where the mascot window comes back at launch from its saved origin. Where its centre still lies
// on one of the screens' available areas, it stays, only lifted to stand 8 points above that
// area's bottom when her feet would be below it (the screen made a little smaller, a panel grown).
// Otherwise (its screen unplugged or made much smaller) it stands on the screen nearest to that
// centre as on its first placement: feet 8 points above the available area's bottom, and its x
// kept at least 24 points inside both edges (the left one winning on a screen narrower than
// that). Nothing without screens.
std::optional<QPointF> restoredMascotOrigin(const QPointF& savedOrigin, const QSizeF& windowSize,
                                            const QList<QRectF>& availableAreas);

// 420 × 520 when expanded, 300 × 184 otherwise.
QSizeF bubbleSize(bool expanded);

struct BubblePlacement {
    QRectF frame;
    // There was no room above the mascot, so the bubble hangs below it.
    bool belowMascot = false;

    bool operator==(const BubblePlacement&) const = default;
};

// The bubble overlaps the mascot's top by 8 points; without room for that above, it overlaps the
// mascot's bottom by 8 points instead, but keeps 8 points clear of the available area's bottom.
// Horizontally it is centred on the mascot and kept 8 points inside the available area; on a
// screen narrower than the bubble the left margin wins. `available` may be empty (no screen).
BubblePlacement placeBubble(const QRectF& mascotFrame, const QRectF& available,
                            const QSizeF& bubbleSize);

// A press turns into a carry once the pointer is more than 2 points away from where it was
// pressed, horizontally or vertically.
bool pressBecomesCarry(const QPointF& pressPosition, const QPointF& pointer);

// `value` snapped to whole device pixels; ratios below 1 count as 1.
double roundToDevicePixels(double value, double devicePixelRatio);

// The window origin that hangs a carried mascot from the pointer: the pointer holds the view at
// its top centre, 4 points below the top edge. Snapped to device pixels.
QPointF carryOrigin(const QPointF& pointer, const QSizeF& viewSize, double devicePixelRatio);

// The next tilt of a carried mascot, in QPainter degrees (clockwise on screen) about the point
// it hangs from: the sprite's bottom trails the pointer's horizontal motion, up to 14 degrees,
// eased towards that target by a fifth per frame. A frame without a time step (dt = 0, the first
// of a carry) aims at no tilt.
double nextSwayAngle(double currentAngle, double pointerDx, double dt);

// The time step of a motion frame: 0 without a previous frame (previous ≤ 0), otherwise the
// elapsed time capped at 0.1 s so that a stalled frame does not make the mascot jump.
double motionFrameDelta(double previousTimestamp, double timestamp);

struct WalkState {
    // The exact (unsnapped) window x, so that snapping to pixels does not accumulate.
    double x = 0;
    double remaining = 0;
    // +1 walking right, −1 walking left.
    double direction = 1;
    double speed = 55;
    int frameCount = 0;
    int frameIndex = 0;
    double frameElapsed = 0;

    // Walking left draws the sprite mirrored.
    bool mirrored() const { return direction < 0; }
    bool operator==(const WalkState&) const = default;
};

struct WalkRequest {
    int frameCount = 0;
    double dx = 0;
    double speed = 55;
    double startX = 0;
};

// The walk a request starts, or nothing when it declines: no frames, the mascot already carried
// or walking (`busy`), reduce-motion on, or a distance of 10 points or less.
std::optional<WalkState> beginWalk(const WalkRequest& request, bool busy, bool reduceMotion);

struct WalkTick {
    // The walk shows the next frame (`frameIndex`).
    bool frameChanged = false;
    bool finished = false;
};

// One motion frame of a walk: moves by speed × dt (never past the end) and turns to the next
// frame every 0.14 s.
WalkTick advanceWalk(WalkState& walk, double dt);

// How far a stroll goes from `currentX`: to a random x at least 12 points inside both edges of
// the available area. Nothing when the area is too narrow for that or the target is within 60
// points.
std::optional<double> strollDistance(const QRectF& available, double windowWidth, double currentX,
                                     RandomSource& random);

// Where a sprite is drawn in the view: `target` in view coordinates, painted under `transform`.
struct SpritePlacement {
    QRectF target;
    QTransform transform;
};

// Standing: 93 % of the fitted size with the feet on the view's bottom edge, scaled by `pop`
// about the bottom centre. The target is centred, so a mirrored image fills the same target.
SpritePlacement standingSprite(const QSizeF& imageSize, const QSizeF& viewSize, double pop);
// The pixel box a standing sprite fits in: sprites decoded to fit it are drawn one image pixel to
// one device pixel.
QSize standingSpritePixels(const QSizeF& viewSize, double devicePixelRatio);
// The smallest rectangle holding every pixel in which two pictures of the same size and 32-bit
// format differ; an empty one when none does, nothing when they cannot be compared.
std::optional<QRect> differingPixels(const QImage& before, const QImage& after);
// The part of a view that a change of standing sprite touches: the differing pixels mapped onto
// the view, with room for the smoothing of a scaled sprite; nothing when the whole view changes.
std::optional<QRect> standingChange(const QImage& before, const QImage& after,
                                    const QSizeF& viewSize);
// Carried: 82 % of the fitted size hanging from 4 points below the view's top, tilted by
// `swayAngle` (QPainter degrees) about that point.
SpritePlacement carriedSprite(const QSizeF& imageSize, const QSizeF& viewSize, double swayAngle);

}  // namespace kiroa
