/*
 * Paints a sprite's face: skin with a hair shadow, blush, two eyes and a mouth, while brows come
 * from a separate call. All geometry sits in fixed canvas coordinates from Anatomy.h and shifts
 * with `turn`. The turn moves the chin, eyes, cheeks and mouth sideways by different amounts and
 * narrows the right-hand features. Eyes and mouths are picked by enum in switch statements and
 * built from clipped paths, so highlights, tears and tongues stay inside the opening that holds
 * them.
 */
#include "Face.h"

#include "Anatomy.h"
#include "Ink.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace kiroa::spritegen {

using namespace anatomy;

namespace {

constexpr qreal kEyeRx = 25;
constexpr qreal kEyeRy = 32;

const QColor kWhite(255, 253, 250);
const QColor kMouthInside(150, 46, 66);
const QColor kMouthLine(150, 62, 74);
const QColor kTongue(255, 138, 154);
const QColor kTearBlue(150, 206, 255);

// Only the chin moves with the turn, by 10 px per unit; for example turn 0.5 puts it at x 285,
// while the sides at 162 and 398 stay fixed.
QPainterPath faceShape(qreal turn) {
    const qreal chin = 280 + 10 * turn;
    QPainterPath face;
    face.moveTo(162, 190);
    face.cubicTo(160, 262, chin - 66, 314, chin, 314);
    face.cubicTo(chin + 66, 314, 400, 262, 398, 190);
    face.cubicTo(398, 96, 162, 96, 162, 190);
    face.closeSubpath();
    return face;
}

// Only the right-hand features narrow, by a fifth at turn 1; for example turn 0.5 gives 0.9.
qreal eyeWidthScale(bool left, qreal turn) {
    return left ? 1.0 : 1.0 - 0.2 * turn;
}

void strokeArc(QPainter& p, QPointF from, QPointF control, QPointF to, qreal width,
               const QColor& colour) {
    QPainterPath arc(from);
    arc.quadTo(control, to);
    strokeLine(p, arc, width, colour);
}

// Lash flick at the outer corner of an eye.
void drawFlick(QPainter& p, const Palette& c, QPointF corner, qreal outward) {
    QPainterPath flick(corner);
    flick.quadTo(corner + QPointF(6 * outward, -1), corner + QPointF(10 * outward, -8));
    strokeLine(p, flick, 5, c.lash);
}

// Both kinds of highlight sit at the same two offsets from the iris, a large one at the upper left
// and a small one at the lower right, clipped to the opening so a lowered lid hides them.
void drawHighlights(QPainter& p, QPointF iris, const QPainterPath& opening, bool stars) {
    if (stars) {
        fillInside(p, opening, sparkle(iris + QPointF(-7, -10), 13), Qt::white);
        fillInside(p, opening, sparkle(iris + QPointF(8, 11), 7), Qt::white);
        return;
    }
    fillInside(p, opening, ellipse(iris + QPointF(-7, -10), 8, 9.5), Qt::white);
    fillInside(p, opening, circle(iris + QPointF(8, 11), 4.2), Qt::white);
}

void drawOpenEye(QPainter& p, const Look& look, const Eye& eye, QPointF centre, qreal sx,
                 bool left) {
    const Palette& c = look.palette;
    const bool wide = eye.shape == EyeShape::Wide;
    const qreal rx = (wide ? kEyeRx + 2 : kEyeRx) * sx;
    const qreal ry = wide ? kEyeRy + 3 : kEyeRy;
    // Wide eyes keep only 30% of the resting lid, and the total is capped at 0.82 so part of the
    // eye stays visible; for example restingLid 0.3 on a wide eye with eye.lid 0 gives 0.09.
    const qreal lid = std::clamp(look.restingLid * (wide ? 0.3 : 1.0) + eye.lid, 0.0, 0.82);
    // The lid line moves down from the top of the eye by lid times the full height; for example ry
    // 32 and lid 0.5 put it at the centre.
    const qreal top = centre.y() - ry + 2 * ry * lid;

    QPainterPath above;
    // A rectangle from the lid line downward; intersecting it with the eye ellipse cuts away
    // everything above the lid.
    above.addRect(centre.x() - 60, top, 120, 120);
    const QPainterPath opening = ellipse(centre, rx, ry).intersected(above);
    p.fillPath(opening, kWhite);

    // Gaze moves the iris by up to 6 px per unit, scaled horizontally with the eye, and the iris
    // rests 2 px low.
    const QPointF iris = centre + QPointF(eye.gaze.x() * 6 * sx, eye.gaze.y() * 6 + 2);
    const qreal irx = (wide ? 14 : 20) * sx;
    const qreal iry = wide ? 20 : 27;
    QLinearGradient fill(iris + QPointF(0, -iry), iris + QPointF(0, iry));
    fill.setColorAt(0, c.irisDark);
    fill.setColorAt(0.45, c.iris);
    fill.setColorAt(1, c.irisLight);
    const QPainterPath irisShape = ellipse(iris, irx, iry).intersected(opening);
    p.fillPath(irisShape, fill);
    // A dark pupil slightly above the iris centre and a lighter band near its bottom, both clipped
    // to the visible iris.
    fillInside(p, irisShape, ellipse(iris + QPointF(0, -2), irx * 0.48, iry * 0.5),
               mix(c.irisDark, Qt::black, 0.35));
    fillInside(p, irisShape, ellipse(iris + QPointF(0, iry * 0.62), irx * 0.62, iry * 0.3),
               lightOf(c.iris, 0.35));
    outline(p, irisShape, c.irisDark, 2);
    // Teary eyes get a translucent wavy pool over the lower half and an extra glint, both clipped
    // to the opening.
    if (eye.shape == EyeShape::Teary) {
        QPainterPath water;
        water.moveTo(centre.x() - rx, centre.y() + 10);
        water.quadTo(centre.x() - rx / 2, centre.y() + 4, centre.x(), centre.y() + 10);
        water.quadTo(centre.x() + rx / 2, centre.y() + 16, centre.x() + rx, centre.y() + 10);
        water.lineTo(centre.x() + rx, centre.y() + ry);
        water.lineTo(centre.x() - rx, centre.y() + ry);
        water.closeSubpath();
        QColor wet = kTearBlue;
        wet.setAlphaF(0.55F);
        fillInside(p, opening, water, wet);
        fillInside(p, opening, circle(iris + QPointF(-9, 14), 3), Qt::white);
    }
    drawHighlights(p, iris, opening, eye.shape == EyeShape::Sparkle);
    outline(p, opening, mix(c.lash, c.skin, 0.45), 2);

    // Upper lash along the top of the opening.
    const qreal outward = left ? -1 : 1;
    // A lowered lid puts the lash closer to the lid line and flattens its arch; a fully open eye
    // gets a taller curve, with the control 15 px above the top rather than 4.
    const qreal edgeY = top + (lid > 0.05 ? 6 : 14);
    const QPointF inner(centre.x() - outward * (rx + 1), edgeY + 4);
    const QPointF outer(centre.x() + outward * (rx + 3), edgeY - 1);
    const QPointF control(centre.x(), top - (lid > 0.05 ? 4 : 15));
    strokeArc(p, inner, control, outer, wide ? 5 : 7, c.lash);
    drawFlick(p, c, outer, outward);
    // A short, faint stroke just under the eye for the lower lash line.
    strokeArc(p, centre + QPointF(-10 * sx, ry - 1), centre + QPointF(0, ry + 2),
              centre + QPointF(10 * sx, ry - 1), 2.5, mix(c.lash, c.skin, 0.5));
}

void drawEye(QPainter& p, const Look& look, const Eye& eye, bool left, qreal turn) {
    const Palette& c = look.palette;
    const QPointF e = eyeCentre(left, turn);
    const qreal sx = eyeWidthScale(left, turn);
    const qreal outward = left ? -1 : 1;
    // The four open shapes share drawOpenEye; Closed, Smiling and Heart draw their own strokes or
    // fills and ignore gaze.
    switch (eye.shape) {
        case EyeShape::Open:
        case EyeShape::Wide:
        case EyeShape::Sparkle:
        case EyeShape::Teary:
            drawOpenEye(p, look, eye, e, sx, left);
            break;
        case EyeShape::Closed:
            // A control point 20 px below the ends bends the line downward into a closed-eye
            // curve, with the lash flick at the outer end.
            strokeArc(p, e + QPointF(-24 * sx, 4), e + QPointF(0, 20), e + QPointF(24 * sx, 4), 6.5,
                      c.lash);
            drawFlick(p, c, e + QPointF(24 * sx * outward, 4), outward);
            break;
        case EyeShape::Smiling:
            // A lowered lid squeezes the arch flatter.
            strokeArc(p, e + QPointF(-23 * sx, 14), e + QPointF(0, -18 + 14 * eye.lid),
                      e + QPointF(23 * sx, 14), 7, c.lash);
            break;
        case EyeShape::Heart: {
            const QColor red(240, 78, 124);
            // Replaces the eye with a red heart at the eye position, with its own white glint and
            // a lighter spot.
            const QPainterPath h = heart(e + QPointF(0, 2), 60 * sx);
            p.fillPath(h, red);
            fillInside(p, h, ellipse(e + QPointF(-10 * sx, -8), 7 * sx, 6), Qt::white);
            fillInside(p, h, circle(e + QPointF(6 * sx, 6), 3), lightOf(red, 0.6));
            outline(p, h, lineOf(red));
            break;
        }
    }
}

void drawBlush(QPainter& p, const Palette& c, qreal strength, qreal turn) {
    QColor tint = c.cheek;
    // Opacity is half the strength, capped at 0.9; for example strength 1 gives 0.5 and strength 2
    // gives 0.9.
    tint.setAlphaF(static_cast<float>(std::min(0.9, 0.5 * strength)));
    const QColor hatch = shadeOf(c.cheek, 0.22);
    for (const bool left : {true, false}) {
        const QPointF centre = (left ? kCheekLeft : kCheekRight) + QPointF(10 * turn, 0);
        const qreal sx = eyeWidthScale(left, turn);
        p.fillPath(ellipse(centre, 26 * sx, 13), tint);
        // Three short slanted hatch strokes across each cheek, 10 px apart and narrowed with the
        // eye scale.
        for (const qreal dx : {-10.0, 0.0, 10.0}) {
            QPainterPath line(centre + QPointF(dx * sx + 3, -6));
            line.lineTo(centre + QPointF(dx * sx - 3, 5));
            strokeLine(p, line, 2.5, hatch);
        }
    }
}

// The interior goes first, then the tongue clipped inside it, then the outline so it stays on top.
void fillMouth(QPainter& p, const QPainterPath& mouth, QPointF tongue, qreal tongueRx) {
    p.fillPath(mouth, kMouthInside);
    fillInside(p, mouth, ellipse(tongue, tongueRx, tongueRx * 0.62), kTongue);
    outline(p, mouth, kMouthLine, 3);
}

// An open mouth with a straight-ish top edge and a round lower lip.
QPainterPath openMouth(QPointF m, qreal halfWidth, qreal top, qreal depth) {
    QPainterPath mouth(m + QPointF(-halfWidth, top));
    // The top edge sags only 3 px in the middle, while the lower edge bulges down toward `depth`.
    mouth.quadTo(m + QPointF(0, top + 3), m + QPointF(halfWidth, top));
    mouth.cubicTo(m + QPointF(halfWidth * 0.9, top + depth),
                  m + QPointF(-halfWidth * 0.9, top + depth), m + QPointF(-halfWidth, top));
    mouth.closeSubpath();
    return mouth;
}

// An open mouth whose corners turn down.
QPainterPath glumMouth(QPointF m, qreal halfWidth, qreal height) {
    // The corners sit 0.45 of the height below m, the top arches up and the bottom sags only
    // slightly, so the corners point down.
    const QPointF left = m + QPointF(-halfWidth, height * 0.45);
    QPainterPath mouth(left);
    mouth.cubicTo(m + QPointF(-halfWidth * 0.8, -height * 0.55),
                  m + QPointF(halfWidth * 0.8, -height * 0.55),
                  m + QPointF(halfWidth, height * 0.45));
    mouth.quadTo(m + QPointF(0, height * 0.6), left);
    mouth.closeSubpath();
    return mouth;
}

void drawMouth(QPainter& p, Mouth mouth, qreal turn) {
    // The mouth shifts 16 px per unit of turn, more than the eyes (12 and 6) or the cheeks (10).
    const QPointF m = kMouth + QPointF(16 * turn, 0);
    auto line = [&](const QPainterPath& path) { strokeLine(p, path, 4.5, kMouthLine); };
    switch (mouth) {
        case Mouth::Smile: {
            QPainterPath s(m + QPointF(-13, -3));
            s.quadTo(m + QPointF(0, 9), m + QPointF(13, -3));
            line(s);
            break;
        }
        case Mouth::Grin:
            fillMouth(p, openMouth(m, 18, -5, 26), m + QPointF(0, 10), 9);
            break;
        case Mouth::BigGrin:
            fillMouth(p, openMouth(m, 24, -7, 38), m + QPointF(0, 15), 12);
            break;
        case Mouth::TalkHalf:
            fillMouth(p, openMouth(m, 13, -3, 16), m + QPointF(0, 6), 6);
            break;
        case Mouth::TalkOpen: {
            QPainterPath o = ellipse(m + QPointF(0, 5), 14, 15);
            fillMouth(p, o, m + QPointF(0, 14), 9);
            break;
        }
        case Mouth::GlumHalf:
            fillMouth(p, glumMouth(m, 13, 14), m + QPointF(0, 8), 5);
            break;
        case Mouth::GlumOpen:
            fillMouth(p, glumMouth(m, 15, 24), m + QPointF(0, 12), 8);
            break;
        case Mouth::SmallO:
            fillMouth(p, ellipse(m + QPointF(0, 4), 9, 12), m + QPointF(0, 12), 5);
            break;
        case Mouth::Yawn:
            fillMouth(p, ellipse(m + QPointF(0, 5), 11, 15), m + QPointF(0, 14), 7);
            break;
        case Mouth::Hum:
            fillMouth(p, ellipse(m + QPointF(1, 2), 6, 7), m + QPointF(0, 7), 3);
            break;
        case Mouth::Frown: {
            QPainterPath s(m + QPointF(-14, 7));
            s.quadTo(m + QPointF(0, -7), m + QPointF(14, 7));
            line(s);
            break;
        }
        case Mouth::Pout: {
            QPainterPath s(m + QPointF(-12, 7));
            s.quadTo(m + QPointF(0, -9), m + QPointF(12, 7));
            s.quadTo(m + QPointF(0, 3), m + QPointF(-12, 7));
            s.closeSubpath();
            fillMouth(p, s, m + QPointF(0, 8), 4);
            break;
        }
        case Mouth::Wavy:
        case Mouth::Flustered: {
            QPainterPath s(m + QPointF(-18, 1));
            s.cubicTo(m + QPointF(-12, -8), m + QPointF(-6, -8), m + QPointF(0, 0));
            s.cubicTo(m + QPointF(6, 8), m + QPointF(12, 8), m + QPointF(18, -1));
            // Wavy and Flustered share the zigzag: Wavy only strokes it, while Flustered closes it
            // with a lower curve and fills it as an open mouth.
            if (mouth == Mouth::Wavy) {
                line(s);
                break;
            }
            s.cubicTo(m + QPointF(14, 20), m + QPointF(-14, 20), m + QPointF(-18, 1));
            s.closeSubpath();
            fillMouth(p, s, m + QPointF(0, 12), 6);
            break;
        }
        case Mouth::Flat: {
            QPainterPath s(m + QPointF(-10, 1));
            s.lineTo(m + QPointF(10, -1));
            line(s);
            break;
        }
        case Mouth::Cat: {
            QPainterPath s(m + QPointF(-16, -4));
            s.quadTo(m + QPointF(-8, 10), m + QPointF(0, -1));
            s.quadTo(m + QPointF(8, 10), m + QPointF(16, -4));
            line(s);
            break;
        }
    }
}

// One brow's three points as offsets from its base above the eye; y grows downward, so a negative
// y is higher.
struct BrowShape {
    QPointF inner;
    QPointF middle;
    QPointF outer;
};

BrowShape browFor(Brows brows, bool left) {
    switch (brows) {
        case Brows::Soft:
            return {{18, 2}, {0, -4}, {-18, 2}};
        case Brows::Raised:
            return {{18, -8}, {0, -18}, {-18, -8}};
        case Brows::Worried:
            return {{18, -10}, {0, -4}, {-18, 4}};
        case Brows::Determined:
            return {{18, 8}, {0, -2}, {-18, -6}};
        case Brows::Relaxed:
            return {{18, 6}, {0, 2}, {-18, 6}};
        // Uneven raises the left brow as Raised does, and lowers and flattens the right one.
        case Brows::Uneven:
            if (left)
                return {{18, -8}, {0, -18}, {-18, -8}};
            return {{18, 6}, {0, 6}, {-18, 2}};
    }
    // Reached only for a value outside the enum; all three points then fall on the base, giving a
    // zero-length stroke.
    return {};
}

}  // namespace

// The left eye moves 12 px per unit of turn and the right eye 6 px, so at turn 1 the gap between
// them shrinks by 6 px.
QPointF eyeCentre(bool left, qreal turn) {
    return (left ? kEyeLeft : kEyeRight) + QPointF((left ? 12 : 6) * turn, 0);
}

void drawFace(QPainter& p, const Look& look, const Face& face, const QPainterPath& bangs) {
    const Palette& c = look.palette;
    const QPainterPath skin = faceShape(face.turn);
    p.fillPath(skin, c.skin);
    // The bangs, shifted 12 px down and clipped to the skin, leave a shadow under the hairline.
    fillInside(p, skin, bangs.translated(0, 12), c.skinShade);
    outline(p, skin, c.skinLine);
    drawBlush(p, c, face.blush, face.turn);
    drawEye(p, look, face.left, true, face.turn);
    drawEye(p, look, face.right, false, face.turn);
    // Brows are not painted here; drawBrows paints them in a separate call.
    drawMouth(p, face.mouth, face.turn);
}

void drawBrows(QPainter& p, const Look& look, const Face& face) {
    for (const bool left : {true, false}) {
        const BrowShape shape = browFor(face.brows, left);
        // Brows sit 48 px above the eye centre and follow that eye's turn offset and width scale.
        const QPointF base = eyeCentre(left, face.turn) + QPointF(0, -48);
        // Written for the left brow (inner end to the right); mirror for the right one.
        const qreal flip = left ? 1 : -1;
        const qreal sx = eyeWidthScale(left, face.turn);
        auto at = [&](QPointF offset) {
            return base + QPointF(offset.x() * flip * sx, offset.y());
        };
        // The control point is twice the middle minus the average of the ends, so the quadratic
        // passes exactly through `middle` at its halfway point; for example Soft, with ends at y 2
        // and middle at y −4, gives a control at y −10.
        strokeArc(p, at(shape.outer),
                  at(shape.middle) * 2 - (at(shape.outer) + at(shape.inner)) / 2, at(shape.inner),
                  5.5, look.palette.hairLine);
    }
}

}  // namespace kiroa::spritegen
