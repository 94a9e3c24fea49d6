/*
 * Builds the hair outlines as painter paths in fixed canvas coordinates for four styles and paints
 * them in two passes. Back hair goes behind the body, and front hair (side locks, bangs, shine,
 * strands, ornament) goes over the face. Many shapes are drawn for the left side only and mirrored
 * about kCentreX. Sway bends a path by moving its points sideways, more the further they lie below
 * y = 200, while the ponytail is rotated about its root instead. bangs depends only on the look,
 * so the face and drawFrontHair get identical fringe paths.
 */
#include "Hair.h"

#include "Anatomy.h"
#include "Ink.h"
#include "Ornaments.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>

namespace kiroa::spritegen {

using namespace anatomy;

namespace {

// This is the square around the crown circle; the arcs below follow the skull through it.
QRectF crownBox() {
    return {kCrown.x() - kCrownRadius, kCrown.y() - kCrownRadius, 2 * kCrownRadius,
            2 * kCrownRadius};
}

QPainterPath mirrored(const QPainterPath& path) {
    // The matrix maps x to 2·kCentreX − x and leaves y alone, so a point 40 left of kCentreX lands
    // 40 right of it.
    return QTransform(-1, 0, 0, 1, 2 * kCentreX, 0).map(path);
}

QPainterPath withMirror(const QPainterPath& path) {
    // The mirror image is added as separate subpaths, so both halves are filled in one call.
    QPainterPath both = path;
    both.addPath(mirrored(path));
    return both;
}

// Shifts the lower part of the hair sideways, more the further down a point lies.
QPainterPath swayed(QPainterPath path, qreal sway) {
    // A zero sway skips the loop and returns the path unchanged.
    if (sway == 0)
        return path;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        // The weight is 0 at or above y = 200, reaches 1 at y = 360 and stops growing at 1.3 (y =
        // 408). For example, a sway of 10 at y = 280 gives weight 0.5, so the point moves 5 to the
        // side.
        const qreal weight = std::clamp((e.y - 200) / 160, 0.0, 1.3);
        // The loop also visits the curve control elements, so curves bend along with their end
        // points.
        path.setElementPositionAt(i, e.x + sway * weight, e.y);
    }
    return path;
}

// Strands whose pointed tips hang down: from each point to the next, alternating valley → tip.
void addStrands(QPainterPath& path, const QList<QPointF>& points) {
    for (qsizetype i = 1; i < points.size(); ++i) {
        const QPointF from = points[i - 1];
        const QPointF to = points[i];
        // A point lower than its neighbour is a tip. With the control at (tip.x, valley.y), the
        // curve leaves the valley flat and drops into a sharp tip. For (378,156) → (354,190), the
        // control is (354,156).
        const bool towardsTip = to.y() > from.y();
        const QPointF tip = towardsTip ? to : from;
        const QPointF valley = towardsTip ? from : to;
        path.quadTo(QPointF(tip.x(), valley.y()), to);
    }
}

// The cap of hair over the skull, from the left temple over the top to the right temple.
QPainterPath cap() {
    QPainterPath path;
    // Angles run counter-clockwise from 3 o'clock, and a negative sweep runs clockwise. The cap
    // therefore starts just below the left side at 190°, passes over the top, and ends just below
    // the right side at −10°.
    path.arcMoveTo(crownBox(), 190);
    path.arcTo(crownBox(), 190, -200);
    return path;
}

QPainterPath shoulderBack() {
    QPainterPath p;
    p.moveTo(142, 186);
    p.cubicTo(138, 250, 136, 320, 148, 372);
    p.quadTo(164, 354, 178, 368);
    p.quadTo(188, 350, 206, 350);
    p.lineTo(354, 350);
    p.quadTo(372, 350, 382, 368);
    p.quadTo(396, 354, 412, 372);
    p.cubicTo(424, 320, 422, 250, 418, 186);
    // arcTo first joins the right side (418,186) to the crown at 0° with a line, then arcs over
    // the top to 180°. closeSubpath then returns to (142,186).
    p.arcTo(crownBox(), 0, 180);
    p.closeSubpath();
    return p;
}

QPainterPath curlsBack() {
    QPainterPath p;
    // The ellipse is a little larger than the crown. The curls are mirrored by hand with the same
    // x → 2·kCentreX − x rule.
    p.addEllipse(kCrown, kCrownRadius + 4, kCrownRadius + 2);
    p.addRect(150, 186, 260, 160);
    const QList<std::pair<QPointF, qreal>> curls = {
        {{144, 232}, 30}, {{138, 282}, 31}, {{148, 330}, 29}, {{180, 356}, 24}};
    for (const auto& [centre, r] : curls) {
        p.addEllipse(centre, r, r);
        p.addEllipse(QPointF(2 * kCentreX - centre.x(), centre.y()), r, r);
    }
    // simplified merges the overlapping ellipses and the rectangle into one outline, so the
    // outline stroke draws no inner edges.
    return p.simplified();
}

QPainterPath ponytail() {
    QPainterPath p;
    // There is only one ponytail, on the right side, and it is not mirrored. Its root lies near
    // (392, 82), the pivot that drawBackHair rotates it about.
    p.moveTo(384, 64);
    p.cubicTo(470, 36, 524, 130, 502, 222);
    p.cubicTo(494, 262, 482, 292, 470, 320);
    p.quadTo(466, 292, 456, 280);
    p.quadTo(452, 298, 438, 308);
    p.cubicTo(452, 240, 452, 150, 402, 106);
    p.closeSubpath();
    return p;
}

QPainterPath bobBack() {
    QPainterPath p;
    p.moveTo(140, 186);
    p.lineTo(138, 298);
    p.quadTo(140, 318, 160, 318);
    p.lineTo(400, 318);
    p.quadTo(420, 318, 422, 298);
    p.lineTo(420, 186);
    p.arcTo(QRectF(140, 46, 280, 280), 0, 180);
    p.closeSubpath();
    return p;
}

// Only the left lock is built; withMirror at the end adds the right one.
QPainterPath sideLocks(HairStyle style) {
    QPainterPath lock;
    switch (style) {
        case HairStyle::Shoulder:
            lock.moveTo(146, 170);
            lock.cubicTo(136, 240, 140, 300, 162, 352);
            lock.cubicTo(184, 300, 194, 250, 192, 170);
            lock.closeSubpath();
            break;
        case HairStyle::Curls: {
            const QList<std::pair<QPointF, qreal>> curls = {
                {{164, 228}, 25}, {{158, 270}, 24}, {{168, 310}, 22}, {{186, 340}, 15}};
            for (const auto& [centre, r] : curls)
                lock.addEllipse(centre, r, r);
            lock = lock.simplified();
            break;
        }
        case HairStyle::Ponytail:
            lock.moveTo(148, 180);
            lock.cubicTo(142, 220, 148, 262, 168, 292);
            lock.cubicTo(178, 258, 182, 220, 180, 180);
            lock.closeSubpath();
            break;
        case HairStyle::Bob:
            lock.moveTo(144, 176);
            lock.lineTo(141, 306);
            lock.quadTo(150, 314, 166, 312);
            lock.lineTo(192, 308);
            lock.lineTo(190, 186);
            lock.closeSubpath();
            break;
    }
    return withMirror(lock);
}

// Points run from right to left, alternating between low tips and high valleys. strandBangs calls
// first() on this list, so it needs it non-empty; bangs sends only Shoulder and Ponytail there.
QList<QPointF> fringe(HairStyle style) {
    switch (style) {
        case HairStyle::Shoulder:
            return {{398, 236}, {378, 156}, {354, 190}, {330, 140}, {306, 184}, {288, 126},
                    {266, 186}, {240, 140}, {214, 190}, {196, 156}, {166, 236}};
        case HairStyle::Ponytail:
            return {{410, 236}, {392, 160}, {374, 198}, {346, 136}, {322, 190}, {292, 128},
                    {266, 184}, {232, 128}, {206, 178}, {184, 146}, {162, 230}};
        case HairStyle::Curls:
        case HairStyle::Bob:
            break;
    }
    return {};
}

QPainterPath curlyBangs() {
    QPainterPath p = cap();
    // Edge points run from right to left. The cap ends on the right, a line joins it to the first
    // point, and closeSubpath returns to the left temple.
    const QList<QPointF> edge = {{404, 218}, {372, 172}, {336, 172}, {300, 164},
                                 {262, 166}, {226, 172}, {190, 176}, {156, 220}};
    p.lineTo(edge.first());
    for (qsizetype i = 1; i < edge.size(); ++i) {
        const QPointF a = edge[i - 1];
        const QPointF b = edge[i];
        // The control point lies 30 below the midpoint, so each segment bulges down into a
        // scallop. For (404,218) → (372,172), the control is (388,225).
        p.quadTo((a + b) / 2 + QPointF(0, 30), b);
    }
    p.closeSubpath();
    return p;
}

QPainterPath bluntBangs() {
    QPainterPath p = cap();
    // Alternating points step about 10 up and back, cutting small notches into an otherwise
    // straight edge.
    const QList<QPointF> edge = {{402, 164}, {372, 162}, {366, 152}, {332, 164},
                                 {326, 154}, {290, 164}, {284, 154}, {248, 164},
                                 {242, 154}, {210, 164}, {204, 156}, {162, 166}};
    for (const QPointF& point : edge)
        p.lineTo(point);
    p.closeSubpath();
    return p;
}

QPainterPath strandBangs(HairStyle style) {
    QPainterPath p = cap();
    const QList<QPointF> points = fringe(style);
    p.lineTo(points.first());
    addStrands(p, points);
    p.closeSubpath();
    return p;
}

void drawShine(QPainter& p, const Palette& c, const QPainterPath& hair) {
    // The ellipse is 200 wide, centred on kCentreX, spanning y 82–158. Three short arcs at 150°,
    // 104° and 56° each run clockwise 24–28° along it.
    const QRectF ring(kCentreX - 100, 82, 200, 76);
    QPainterPath shine;
    for (const auto& [start, sweep] : {std::pair{150.0, -24.0}, {104.0, -28.0}, {56.0, -24.0}}) {
        QPainterPath arc;
        arc.arcMoveTo(ring, start);
        arc.arcTo(ring, start, sweep);
        // Turning each arc into an 11-wide area lets fillInside clip the shine to the hair shape.
        shine.addPath(QPainterPathStroker(QPen(Qt::black, 11, Qt::SolidLine, Qt::RoundCap))
                          .createStroke(arc));
    }
    fillInside(p, hair, shine, c.hairLight);
}

void drawOrnament(QPainter& p, const Look& look) {
    const Palette& c = look.palette;
    switch (look.ornament) {
        case Ornament::SmallRibbon:
            drawBow(p, {390, 100}, 0.66, 28, c.ribbon);
            break;
        case Ornament::Flower:
            drawFlower(p, {170, 108}, 34, Qt::white, c.ribbon);
            break;
        case Ornament::Cloud:
            drawCloud(p, {394, 72}, 1.05, QColor(120, 170, 220));
            break;
        case Ornament::BigRibbon:
            drawBow(p, {194, 76}, 1.12, -24, c.ribbon);
            break;
    }
}

}  // namespace

// Curls and Bob have their own bangs; the two strand styles fall through to strandBangs.
QPainterPath bangs(const Look& look) {
    switch (look.hair) {
        case HairStyle::Curls:
            return curlyBangs();
        case HairStyle::Bob:
            return bluntBangs();
        case HairStyle::Shoulder:
        case HairStyle::Ponytail:
            break;
    }
    return strandBangs(look.hair);
}

void drawBackHair(QPainter& p, const Look& look, qreal sway) {
    const Palette& c = look.palette;
    QPainterPath back;
    switch (look.hair) {
        case HairStyle::Shoulder:
            back = swayed(shoulderBack(), sway);
            break;
        case HairStyle::Curls:
            back = swayed(curlsBack(), sway);
            break;
        case HairStyle::Bob:
            // The bob sways only half as much as the other back hair.
            back = swayed(bobBack(), sway * 0.5);
            break;
        case HairStyle::Ponytail: {
            // The tail is turned opposite to the sway and 1.6 times as far. Its shade ellipse gets
            // the same turn plus −14°, so the shading follows the tail. The tail is painted before
            // `back`, whose crown circle then covers the tail's root.
            const QPainterPath tail = rotated(ponytail(), {392, 82}, -sway * 1.6);
            p.fillPath(tail, c.hair);
            QPainterPath tailShade;
            tailShade.addEllipse(QPointF(440, 220), 40, 120);
            fillInside(p, tail, rotated(tailShade, {392, 82}, -sway * 1.6 - 14), c.hairShade);
            outline(p, tail, c.hairLine);
            back.addEllipse(kCrown, kCrownRadius, kCrownRadius);
            break;
        }
    }
    // The back hair is filled with the shade colour, a darker tone than the front hair.
    fillOutlined(p, back, c.hairShade, c.hairLine);
}

void drawFrontHair(QPainter& p, const Look& look, qreal sway) {
    const Palette& c = look.palette;
    // The side locks sway 0.6 times as far as the given sway.
    const QPainterPath locks = swayed(sideLocks(look.hair), sway * 0.6);
    p.fillPath(locks, c.hair);
    fillInside(p, locks, withMirror(ellipse({184, 250}, 10, 70)), c.hairShade);
    outline(p, locks, c.hairLine);

    const QPainterPath front = bangs(look);
    p.fillPath(front, c.hair);
    drawShine(p, c, front);
    // Each strand runs from 14 below its valley point to 44 above it. It is stroked 3 wide and
    // clipped to the bangs.
    const QList<QPointF> valleys = {{250, 150}, {300, 144}, {346, 150}};
    for (const QPointF& v : valleys) {
        QPainterPath strand(v + QPointF(0, 14));
        strand.quadTo(v + QPointF(-4, -20), v + QPointF(6, -44));
        fillInside(p, front,
                   QPainterPathStroker(QPen(Qt::black, 3, Qt::SolidLine, Qt::RoundCap))
                       .createStroke(strand),
                   c.hairShade);
    }
    // The outline comes after the shine and strands, so it covers their clipped edges; the
    // ornament is drawn last, on top of the outline.
    outline(p, front, c.hairLine);
    drawOrnament(p, look);
}

}  // namespace kiroa::spritegen
