/*
 * Paints the body of a sprite figure with QPainter on the shared anatomy canvas: legs and shoes
 * for each Legs pose, the torso with outfit-specific clothing and collar, arms whose elbow is
 * solved from shoulder and hand, hands, props, and a sitting lap. Most parts follow one pattern:
 * fill a QPainterPath with a palette colour, add shading or trim clipped to that shape with
 * fillInside, then draw the outline last so it covers the clipped edges. Later calls paint over
 * earlier ones, so order decides overlap; drawTorso, for instance, paints neck, then legwear, then
 * top, then collar. strideDrop gives how much a striding leg loses in height, as a value for the
 * hipDrop that drawLegs takes.
 */
#include "Body.h"

#include "Anatomy.h"
#include "Ink.h"
#include "Ornaments.h"

#include <QLineF>
#include <QPainter>
#include <QTransform>

#include <cmath>

namespace kiroa::spritegen {

using namespace anatomy;

namespace {

// The leg swing, in degrees, at stride ±1; it shrinks in proportion to the stride.
constexpr qreal kStrideDegrees = 20;
constexpr qreal kHipGap = 18;  // half the distance between the hip joints

qreal radians(qreal degrees) {
    return degrees * M_PI / 180;
}

// Angles are measured from straight down and grow toward +x. For example, along(p, 0, 10) is p +
// (0, 10), and along(p, 90, 10) is p + (10, 0).
QPointF along(QPointF from, qreal degrees, qreal length) {
    return from + QPointF(std::sin(radians(degrees)), std::cos(radians(degrees))) * length;
}

// The front-facing shoe, its sole centred on `sole`, turned `degrees` clockwise.
QPainterPath frontShoe(QPointF sole, qreal degrees) {
    // A 50-wide, 36-high dome whose flat tread lies on the sole point. It is rotated about that
    // point, so the tread stays anchored while the shoe tilts.
    const qreal x = sole.x();
    const qreal g = sole.y();
    QPainterPath shoe;
    shoe.moveTo(x - 25, g);
    shoe.lineTo(x + 25, g);
    shoe.cubicTo(x + 29, g - 22, x + 16, g - 36, x, g - 36);
    shoe.cubicTo(x - 16, g - 36, x - 29, g - 22, x - 25, g);
    shoe.closeSubpath();
    return rotated(shoe, sole, degrees);
}

// The shoe seen from the side, toes to the viewer's right.
QPainterPath sideShoe(QPointF sole) {
    // Heel 20 px left of the sole point and toe 32 px right, which gives the toe the longer reach.
    const qreal x = sole.x();
    const qreal g = sole.y();
    QPainterPath shoe;
    shoe.moveTo(x - 20, g);
    shoe.lineTo(x + 32, g);
    shoe.cubicTo(x + 36, g - 20, x + 22, g - 32, x + 2, g - 34);
    shoe.cubicTo(x - 16, g - 35, x - 25, g - 20, x - 20, g);
    shoe.closeSubpath();
    return shoe;
}

// Sporty shoes get a white band over their bottom 9 px, widened 4 px on each side and clipped back
// to the shoe. Other outfits get a small highlight above the centre.
void drawShoe(QPainter& p, const Look& look, const QPainterPath& shoe) {
    const Palette& c = look.palette;
    p.fillPath(shoe, c.shoes);
    const QRectF box = shoe.boundingRect();
    if (look.outfit == Outfit::Sporty) {
        QPainterPath sole;
        sole.addRect(box.left() - 4, box.bottom() - 9, box.width() + 8, 12);
        fillInside(p, shoe, sole, Qt::white);
    } else {
        QPainterPath shine = ellipse(box.center() + QPointF(-6, -8), box.width() * 0.18, 4);
        fillInside(p, shoe, shine, lightOf(c.shoes, 0.45));
    }
    outline(p, shoe, lineOf(c.shoes));
}

// One leg from the hip through the knee to the ankle, with socks or tights over it.
void drawLeg(QPainter& p, const Look& look, const QList<QPointF>& joints, qreal width) {
    const Palette& c = look.palette;
    QPainterPath leg(joints.first());
    for (qsizetype i = 1; i < joints.size(); ++i)
        leg.lineTo(joints[i]);
    const bool tights = look.outfit == Outfit::Blazer;
    strokeOutlined(p, leg, width, tights ? c.legs : c.skin, tights ? lineOf(c.legs) : c.skinLine);
    if (tights)
        return;
    // Socks cover the lowest part of the leg.
    const qreal sockFraction = look.outfit == Outfit::Sporty ? 0.22 : 0.42;
    const QPointF ankle = joints.last();
    const QPointF before = joints[joints.size() - 2];
    const QPointF top = ankle + (before - ankle) * sockFraction;
    QPainterPath sock(top);
    sock.lineTo(ankle);
    strokeOutlined(p, sock, width + 1, c.legs, mix(lineOf(c.legs), c.skinLine, 0.6));
}

// length is the share of the shoulder–elbow–wrist path the sleeve covers. puff draws a round
// ellipse in place of a straight sleeve. A band in `cuff` is drawn only when hasCuff is set.
struct Sleeve {
    QColor colour;
    qreal length;  // share of the arm the sleeve covers
    bool puff;
    QColor cuff;
    bool hasCuff;
};

Sleeve sleeveOf(const Look& look) {
    const Palette& c = look.palette;
    switch (look.outfit) {
        case Outfit::SailorSkirt:
            return {c.top, 0.34, true, c.trim, true};
        case Outfit::Pinafore:
            return {c.top, 0.34, true, c.top, false};
        case Outfit::Sporty:
            return {c.top, 0.62, false, c.trim, true};
        case Outfit::Blazer:
            return {c.cloth, 0.9, false, c.trim, true};
    }
    // Reached only for a value outside the four outfits, which is drawn like Pinafore.
    return {c.top, 0.34, true, c.top, false};
}

// Solves a two-segment arm that treats both segments as kUpperArm long. The reach is capped at
// 111.5, just under the full 112, so the bend stays real. The elbow is the midpoint pushed along
// the unit normal by sqrt(56² − half²). Example: right shoulder (320, 338) and hand (320, 418)
// give a reach of 80, half 40 and bend ≈ 39.2; the normal (−1, 0) points in, so with elbowIn false
// it flips, and the elbow lands at (359.2, 378).
QPointF elbowFor(QPointF shoulder, QPointF hand, bool leftSide, bool elbowIn) {
    QLineF reach(shoulder, hand);
    const qreal full = kUpperArm + kForearm - 0.5;
    if (reach.length() > full)
        reach.setLength(full);
    const QPointF end = reach.p2();
    const qreal half = reach.length() / 2;
    const qreal bend = std::sqrt(std::max(0.0, kUpperArm * kUpperArm - half * half));
    QPointF normal(-(end.y() - shoulder.y()), end.x() - shoulder.x());
    normal /= std::max(1e-6, reach.length());
    const qreal outward = leftSide ? -1 : 1;
    // An exactly vertical normal counts as pointing out when it points down the canvas.
    const bool pointsOut = normal.x() * outward > 0 || (normal.x() == 0 && normal.y() > 0);
    if (pointsOut == elbowIn)
        normal = -normal;
    return (shoulder + end) / 2 + normal * bend;
}

// The point at `share` of the way along the polyline a → b → c.
QPointF pointAlong(QPointF a, QPointF b, QPointF c, qreal share) {
    const qreal first = QLineF(a, b).length();
    const qreal total = first + QLineF(b, c).length();
    const qreal at = share * total;
    if (at <= first)
        return QLineF(a, b).pointAt(at / std::max(first, 1e-6));
    return QLineF(b, c).pointAt((at - first) / std::max(total - first, 1e-6));
}

// Unlike `along`, this angle is measured from straight up, turning toward +x, because the y term
// is negated.
void drawFinger(QPainter& p, const Palette& c, QPointF hand, qreal degrees, qreal length) {
    QPainterPath finger(hand);
    finger.lineTo(hand + QPointF(std::sin(radians(degrees)), -std::cos(radians(degrees))) * length);
    strokeOutlined(p, finger, 11, c.skin, c.skinLine, 3);
}

// Fingers are drawn before the palm circle, so the circle covers their roots. Mitten and Fist add
// none; a fist is one pixel smaller and gets a curved knuckle line.
void drawHand(QPainter& p, const Look& look, const Arm& arm) {
    const Palette& c = look.palette;
    const QPointF h = arm.hand;
    switch (arm.shape) {
        case Hand::Point:
            drawFinger(p, c, h, arm.fingers, kHandRadius + 15);
            break;
        case Hand::VSign:
            drawFinger(p, c, h, arm.fingers - 16, kHandRadius + 17);
            drawFinger(p, c, h, arm.fingers + 16, kHandRadius + 17);
            break;
        case Hand::Open:
            for (const qreal spread : {-36.0, -12.0, 12.0, 36.0})
                drawFinger(p, c, h, arm.fingers + spread, kHandRadius + 5);
            break;
        case Hand::Mitten:
        case Hand::Fist:
            break;
    }
    const qreal r = arm.shape == Hand::Fist ? kHandRadius - 1 : kHandRadius;
    fillOutlined(p, circle(h, r), c.skin, c.skinLine);
    if (arm.shape == Hand::Fist) {
        QPainterPath knuckles;
        knuckles.moveTo(h + QPointF(-8, -2));
        knuckles.quadTo(h + QPointF(0, 4), h + QPointF(8, -2));
        strokeLine(p, knuckles, 2.5, c.skinLine);
    }
}

// The neckline and shoulders are fixed. `hem` sets the bottom: its corners sit 6 px above hem, and
// its centre curve is pulled toward hem + 6.
QPainterPath blouse(qreal hem) {
    QPainterPath top;
    top.moveTo(262, 306);
    top.cubicTo(244, 310, 230, 320, 226, 338);
    top.cubicTo(224, 370, 228, 400, 231, hem - 6);
    top.quadTo(280, hem + 6, 329, hem - 6);
    top.cubicTo(332, 400, 336, 370, 334, 338);
    top.cubicTo(330, 320, 316, 310, 298, 306);
    top.quadTo(280, 312, 262, 306);
    top.closeSubpath();
    return top;
}

// The waist spans x 236–324 at y 406. A positive flare widens the hem on both sides, and a
// negative one (Blazer uses −4) narrows it.
QPainterPath skirt(qreal hem, qreal flare) {
    QPainterPath s;
    s.moveTo(236, 406);
    s.lineTo(324, 406);
    s.cubicTo(338, 432, 350 + flare * 0.5, 470, 366 + flare, hem);
    s.quadTo(280, hem + 16, 194 - flare, hem);
    s.cubicTo(210 - flare * 0.5, 470, 222, 432, 236, 406);
    s.closeSubpath();
    return s;
}

// A shade over the viewer's right side and three pleats, each clipped to the skirt. The outer
// pleats' lower ends spread by 0.4 × flare, so they follow the hem. Pinafore adds a frill just
// above the hem.
void drawSkirt(QPainter& p, const Look& look, qreal hem, qreal flare) {
    const Palette& c = look.palette;
    const QPainterPath s = skirt(hem, flare);
    p.fillPath(s, c.cloth);
    QPainterPath shade;
    shade.moveTo(302, 400);
    shade.lineTo(420, 400);
    shade.lineTo(420, hem + 30);
    shade.lineTo(318, hem + 30);
    shade.closeSubpath();
    fillInside(p, s, shade, c.clothShade);
    for (const auto& [top, bottom] :
         {std::pair{256.0, 240.0 - flare * 0.4}, {280.0, 280.0}, {304.0, 320.0 + flare * 0.4}}) {
        QPainterPath pleat({top, 414});
        pleat.lineTo(bottom, hem + 4);
        fillInside(p, s, QPainterPathStroker(QPen(Qt::black, 3)).createStroke(pleat),
                   shadeOf(c.cloth, 0.3));
    }
    if (look.outfit == Outfit::Pinafore) {
        QPainterPath frill;
        frill.moveTo(198 - flare, hem - 4);
        frill.quadTo(280, hem + 12, 362 + flare, hem - 4);
        strokeOutlined(p, frill, 9, c.trim, lineOf(c.cloth), 3);
    }
    outline(p, s, lineOf(c.cloth));
}

// The inner points at x 274–286 meet at (280, 462), which splits the shape into two legs.
void drawShorts(QPainter& p, const Look& look) {
    const Palette& c = look.palette;
    QPainterPath shorts;
    shorts.moveTo(236, 416);
    shorts.lineTo(324, 416);
    shorts.lineTo(336, 488);
    shorts.quadTo(310, 496, 286, 490);
    shorts.lineTo(280, 462);
    shorts.lineTo(274, 490);
    shorts.quadTo(250, 496, 224, 488);
    shorts.closeSubpath();
    fillOutlined(p, shorts, c.cloth, lineOf(c.cloth));
}

// Drawn first by drawTorso, so the clothing covers its base.
void drawNeck(QPainter& p, const Palette& c) {
    QPainterPath neck;
    neck.addRoundedRect(QRectF(266, 280, 28, 40), 8, 8);
    p.fillPath(neck, c.skin);
    fillInside(p, neck, ellipse({280, 292}, 20, 16), c.skinShade);
    outline(p, neck, c.skinLine);
}

// Drawn last by drawTorso, over the top.
void drawCollar(QPainter& p, const Look& look) {
    const Palette& c = look.palette;
    switch (look.outfit) {
        case Outfit::SailorSkirt: {
            QPainterPath collar;
            collar.moveTo(258, 306);
            collar.lineTo(226, 338);
            collar.quadTo(246, 352, 264, 348);
            collar.lineTo(280, 374);
            collar.lineTo(296, 348);
            collar.quadTo(314, 352, 334, 338);
            collar.lineTo(302, 306);
            collar.quadTo(280, 318, 258, 306);
            collar.closeSubpath();
            p.fillPath(collar, c.trim);
            QPainterPath stripe;
            stripe.moveTo(236, 337);
            stripe.quadTo(250, 344, 262, 341);
            stripe.lineTo(280, 364);
            stripe.lineTo(298, 341);
            stripe.quadTo(310, 344, 324, 337);
            strokeLine(p, stripe, 3, Qt::white);
            outline(p, collar, lineOf(c.trim));
            drawBow(p, {280, 352}, 0.72, 0, c.ribbon);
            break;
        }
        case Outfit::Pinafore:
            for (const qreal side : {-1.0, 1.0}) {
                const QPainterPath flap = rotated(ellipse({280 + 17 * side, 318}, 22, 13),
                                                  {280 + 17 * side, 318}, 18 * side);
                fillOutlined(p, flap, c.trim, mix(lineOf(c.cloth), c.skinLine, 0.3));
            }
            drawBow(p, {280, 322}, 0.5, 0, c.ribbon);
            break;
        case Outfit::Sporty: {
            QPainterPath zip({280, 314});
            zip.lineTo(280, 432);
            strokeLine(p, zip, 3, lineOf(c.top));
            // The tab is built in an immediately invoked lambda, because addRoundedRect returns
            // nothing to pass along.
            fillOutlined(p, QPainterPath([] {
                             QPainterPath tab;
                             tab.addRoundedRect(QRectF(275, 322, 10, 18), 3, 3);
                             return tab;
                         }()),
                         c.ribbon, lineOf(c.ribbon), 2.5);
            QPainterPath band({258, 306});
            band.quadTo(280, 316, 302, 306);
            strokeOutlined(p, band, 12, c.trim, lineOf(c.trim), 3);
            break;
        }
        case Outfit::Blazer:
            for (const qreal side : {-1.0, 1.0}) {
                QPainterPath flap;
                flap.moveTo(280, 314);
                flap.lineTo(280 - 22 * side, 306);
                flap.lineTo(280 - 30 * side, 334);
                flap.closeSubpath();
                fillOutlined(p, flap, c.trim, mix(lineOf(c.cloth), c.skinLine, 0.3), 3);
            }
            for (const qreal y : {372.0, 394.0})
                fillOutlined(p, circle({280, y}, 4), lightOf(c.cloth, 0.5), lineOf(c.cloth), 2);
            drawBow(p, {280, 322}, 0.62, 0, c.ribbon);
            break;
    }
}

}  // namespace

// The vertical loss of a leg swung by the stride angle: kLegLength × (1 − cos θ). At stride ±1
// that is 142 × (1 − cos 20°) ≈ 8.56 px. Every pose other than Stride gives 0.
qreal strideDrop(const Pose& pose) {
    if (pose.legs != Legs::Stride)
        return 0;
    return kLegLength * (1 - std::cos(radians(kStrideDegrees * std::abs(pose.stride))));
}

// hipDrop lowers only the hip. Stand keeps its ankles on kAnkle, so a lowered hip shortens the
// legs instead of lifting the feet. Sit draws nothing here.
void drawLegs(QPainter& p, const Look& look, const Pose& pose, qreal hipDrop) {
    const qreal hipY = kHip.y() + hipDrop;
    switch (pose.legs) {
        case Legs::Stand:
            for (const qreal side : {-1.0, 1.0}) {
                const QPointF hip(kCentreX + kHipGap * side, hipY);
                const QPointF ankle(kCentreX + 22 * side, kAnkle);
                drawLeg(p, look, {hip, ankle}, 28);
                drawShoe(p, look, frontShoe({ankle.x() + 4 * side, kGround}, 0));
            }
            break;
        case Legs::Dangle:
            for (const qreal side : {-1.0, 1.0}) {
                // Dangling legs spread 8° each way and lean with 0.2 × hairSway, so they sway with
                // the hair.
                const qreal angle = 8 * side + pose.hairSway * 0.2;
                const QPointF hip(kCentreX + kHipGap * side, hipY);
                const QPointF ankle = along(hip, angle, kLegLength);
                drawLeg(p, look, {hip, ankle}, 28);
                drawShoe(p, look, frontShoe(along(ankle, angle, 28), -angle));
            }
            break;
        case Legs::Stride: {
            const qreal s = pose.stride;
            // How far the swinging foot is lifted: 20 px at stride 0 and nothing at ±1, where both
            // feet are planted.
            const qreal lifted = 20 * (1 - std::abs(s));
            // Draw the far leg (viewer's right hip) first.
            for (const qreal side : {1.0, -1.0}) {
                const qreal angle = kStrideDegrees * s * side;
                // Each leg hangs from the hip on the side it swings to, so the legs never cross.
                const QPointF hip(kCentreX + (angle >= 0 ? 7 : -7), hipY);
                QPointF ankle = along(hip, angle, kLegLength);
                // Only the leg with a negative angle swings, and only mid-stride. It gets a knee
                // pushed 10 px toward +x, and an ankle raised by `lifted` and pulled back 6 px.
                // For example, at s = 0.5 the angles are +10° and −10°; the second leg swings,
                // hangs from x 273, and is lifted 10 px.
                const bool swinging = angle < 0 && std::abs(s) < 1;
                QList<QPointF> joints{hip};
                if (swinging) {
                    ankle += QPointF(-6, -lifted);
                    joints.append(QLineF(hip, ankle).pointAt(0.5) + QPointF(10, 0));
                }
                joints.append(ankle);
                drawLeg(p, look, joints, 27);
                drawShoe(p, look, sideShoe({ankle.x() - 4, ankle.y() + 28}));
            }
            break;
        }
        case Legs::Sit:
            break;
    }
}

// withLegwear false leaves out the skirt or shorts and draws only the neck, top and collar.
// Legwear is drawn before the top, so the top covers the waistband.
void drawTorso(QPainter& p, const Look& look, bool withLegwear) {
    const Palette& c = look.palette;
    drawNeck(p, c);
    switch (look.outfit) {
        case Outfit::SailorSkirt:
            if (withLegwear)
                drawSkirt(p, look, 504, 0);
            fillOutlined(p, blouse(418), c.top, mix(lineOf(c.trim), c.skinLine, 0.5));
            break;
        case Outfit::Pinafore: {
            if (withLegwear)
                drawSkirt(p, look, 506, 8);
            const QPainterPath top = blouse(418);
            p.fillPath(top, c.cloth);
            fillInside(p, top, ellipse({334, 380}, 26, 60), c.clothShade);
            outline(p, top, lineOf(c.cloth));
            break;
        }
        case Outfit::Sporty: {
            if (withLegwear)
                drawShorts(p, look);
            const QPainterPath jacket = blouse(444);
            p.fillPath(jacket, c.top);
            fillInside(p, jacket, ellipse({336, 390}, 22, 70), c.topShade);
            QPainterPath hemBand;
            hemBand.addRect(200, 428, 160, 30);
            fillInside(p, jacket, hemBand, c.trim);
            outline(p, jacket, mix(lineOf(c.trim), c.skinLine, 0.3));
            break;
        }
        case Outfit::Blazer: {
            if (withLegwear)
                drawSkirt(p, look, 494, -4);
            const QPainterPath top = blouse(418);
            p.fillPath(top, c.cloth);
            fillInside(p, top, ellipse({334, 380}, 24, 60), c.clothShade);
            outline(p, top, lineOf(c.cloth));
            break;
        }
    }
    drawCollar(p, look);
}

// The forearm is capped at kForearm, so the wrist stays within one forearm of the elbow. The bare
// arm is stroked first and the sleeve over it.
void drawArm(QPainter& p, const Look& look, const Arm& arm, bool leftSide) {
    const Palette& c = look.palette;
    const QPointF shoulder = leftSide ? kShoulderLeft : kShoulderRight;
    const QPointF elbow = elbowFor(shoulder, arm.hand, leftSide, arm.elbowIn);
    QLineF forearm(elbow, arm.hand);
    if (forearm.length() > kForearm)
        forearm.setLength(kForearm);
    const QPointF wrist = forearm.p2();

    QPainterPath limb(shoulder);
    limb.lineTo(elbow);
    limb.lineTo(wrist);
    strokeOutlined(p, limb, kArmWidth, c.skin, c.skinLine);

    const Sleeve sleeve = sleeveOf(look);
    const QPointF sleeveEnd = pointAlong(shoulder, elbow, wrist, sleeve.length);
    const QColor sleeveLine = mix(lineOf(sleeve.colour), c.skinLine, 0.3);
    QLineF axis(sleeveEnd, shoulder);
    if (sleeve.puff) {
        // A round puff hanging from the shoulder, gathered by a band at its end.
        const QPointF middle = (shoulder + sleeveEnd) / 2;
        // QLineF::angle counts counterclockwise, so it is negated here to tilt the puff along the
        // upper arm.
        const qreal degrees = -QLineF(shoulder, sleeveEnd).angle();
        const QPainterPath puff = rotated(ellipse(middle, 25, 22), middle, degrees);
        p.fillPath(puff, sleeve.colour);
        fillInside(p, puff, rotated(ellipse(middle + QPointF(0, 12), 30, 10), middle, degrees),
                   shadeOf(sleeve.colour, 0.1));
        outline(p, puff, sleeveLine);
    } else {
        QPainterPath cloth(shoulder);
        // A straight sleeve bends at the elbow only when it covers more than the upper arm,
        // meaning a share above 0.5. Sporty's 0.62 × 112 ≈ 69 does, while a 0.34 share stops
        // short.
        if (sleeve.length * (kUpperArm + kForearm) > kUpperArm)
            cloth.lineTo(elbow);
        cloth.lineTo(sleeveEnd);
        strokeOutlined(p, cloth, kArmWidth + 8, sleeve.colour, sleeveLine);
    }
    if (sleeve.hasCuff) {
        // The axis runs from the sleeve end back toward the shoulder, so the cuff sits 2 or 7 px
        // inside the end. `across` is its unit perpendicular. Both branches give a half width of
        // 16.
        axis.setLength(sleeve.puff ? 2 : 7);
        const QPointF across = QPointF(-(axis.dy()), axis.dx()) / axis.length();
        const qreal half = sleeve.puff ? 16 : (kArmWidth + 8) / 2;
        const QPointF at = axis.p2();
        QPainterPath cuff(at - across * half);
        cuff.lineTo(at + across * half);
        strokeOutlined(p, cuff, sleeve.puff ? 5 : 9, sleeve.cuff, lineOf(sleeve.cuff), 2.5);
    }
    drawHand(p, look, arm);
}

void drawProp(QPainter& p, const Look& look, Prop prop) {
    const Palette& c = look.palette;
    switch (prop) {
        case Prop::None:
            break;
        case Prop::Notebook: {
            // The notebook is drawn in a frame translated and tilted about its centre. save and
            // restore confine that transform, so the pen after it uses canvas coordinates.
            p.save();
            p.translate(272, 388);
            p.rotate(-10);
            QPainterPath cover;
            cover.addRoundedRect(QRectF(-50, -38, 100, 76), 7, 7);
            fillOutlined(p, cover, c.ribbon, lineOf(c.ribbon));
            QPainterPath page;
            page.addRoundedRect(QRectF(-44, -33, 88, 64), 4, 4);
            fillOutlined(p, page, QColor(255, 254, 250), QColor(170, 160, 170), 2.5);
            for (const qreal y : {-16.0, -2.0, 12.0}) {
                QPainterPath rule({-34, y});
                rule.lineTo(34, y);
                strokeLine(p, rule, 2.5, QColor(150, 190, 235));
            }
            QPainterPath scribble({-30, -16});
            scribble.cubicTo(-22, -24, -14, -8, -6, -16);
            scribble.cubicTo(2, -24, 10, -8, 16, -16);
            strokeLine(p, scribble, 3, QColor(90, 90, 120));
            p.restore();
            QPainterPath pen({338, 350});
            pen.lineTo(300, 392);
            strokeOutlined(p, pen, 9, QColor(90, 110, 170), QColor(40, 48, 80), 2.5);
            break;
        }
        case Prop::HeartHands: {
            const QColor red(246, 88, 130);
            const QPainterPath h = heart({280, 380}, 64);
            p.fillPath(h, red);
            fillInside(p, h, ellipse({266, 366}, 9, 6), lightOf(red, 0.7));
            outline(p, h, lineOf(red));
            break;
        }
    }
}

void drawSittingLap(QPainter& p, const Look& look) {
    const Palette& c = look.palette;
    // The waist drops by kSittingDrop to y 540, and the lap flares from there down to the ground
    // line between x 144 and 416.
    const qreal waist = 406 + kSittingDrop;
    // Feet tucked out to both sides, half under the skirt.
    for (const qreal side : {-1.0, 1.0}) {
        QPainterPath shoe = sideShoe({0, kGround});
        // sideShoe points its toe toward +x. scale(side, 1) mirrors the left shoe, so both toes
        // point outward at ±118 px. The shoes are drawn before the lap, which then covers their
        // inner half.
        shoe = QTransform().translate(kCentreX + 118 * side, 0).scale(side, 1).map(shoe);
        drawShoe(p, look, shoe);
    }
    QPainterPath lap;
    lap.moveTo(236, waist);
    lap.lineTo(324, waist);
    lap.cubicTo(364, waist + 24, 404, waist + 60, 416, kGround);
    lap.lineTo(144, kGround);
    lap.cubicTo(156, waist + 60, 196, waist + 24, 236, waist);
    lap.closeSubpath();
    p.fillPath(lap, c.cloth);
    fillInside(p, lap, ellipse({372, kGround}, 60, 70), c.clothShade);
    // Three folds fan out from near the centre of the waist toward the ground, each clipped to the
    // lap.
    for (const qreal dx : {-52.0, 0.0, 52.0}) {
        QPainterPath fold({kCentreX + dx * 0.4, waist + 14});
        fold.lineTo(kCentreX + dx, kGround - 6);
        fillInside(p, lap, QPainterPathStroker(QPen(Qt::black, 3)).createStroke(fold),
                   shadeOf(c.cloth, 0.3));
    }
    outline(p, lap, lineOf(c.cloth));
}

}  // namespace kiroa::spritegen
