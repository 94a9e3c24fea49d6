/*
 * Paints the mood symbols that float around a character's head. Small helpers build hearts, water
 * drops, Z letters, music notes and bursts of rays, and drawSymbol picks and places them for one
 * Symbol value. Positions are offsets from kFace, the anchor taken from anatomy, except for tears
 * and the wink star, which follow eyeCentre for the face's turn. For ponytail looks the one-sided
 * symbols are mirrored horizontally through the aside helper, while Effort and Sparkles keep fixed
 * places on both sides. Colours are fixed, except that the thought dots and the notes take the
 * character's hair colours.
 */
#include "Symbols.h"

#include "Anatomy.h"
#include "Face.h"
#include "Ink.h"

#include <QPainter>

namespace kiroa::spritegen {

using namespace anatomy;

namespace {

const QColor kYellow(255, 214, 72);
const QColor kHeartRed(246, 88, 130);
const QColor kWater(150, 210, 255);

// Converts an offset from the face anchor into the coordinates the symbols are drawn in.
QPointF around(qreal dx, qreal dy) {
    return kFace + QPointF(dx, dy);
}

void drawHeart(QPainter& p, QPointF centre, qreal size, qreal degrees) {
    // The heart is rotated about its own centre, so the tilt does not move it; the outline goes
    // last so it covers the edges of the fill and the highlight.
    const QPainterPath h = rotated(heart(centre, size), centre, degrees);
    p.fillPath(h, kHeartRed);
    fillInside(p, h, ellipse(centre + QPointF(-size * 0.22, -size * 0.2), size * 0.12, size * 0.09),
               lightOf(kHeartRed, 0.75));
    outline(p, h, lineOf(kHeartRed));
}

// The tip is the pointed top, and the body swells below it to a round bottom about one size lower.
// Rotating about the tip keeps the point where the caller put it.
void drawDrop(QPainter& p, QPointF tip, qreal size, qreal degrees) {
    QPainterPath drop(tip);
    drop.cubicTo(tip + QPointF(size * 0.3, size * 0.45), tip + QPointF(size * 0.62, size * 0.8),
                 tip + QPointF(size * 0.45, size * 1.05));
    drop.cubicTo(tip + QPointF(size * 0.25, size * 1.35), tip + QPointF(-size * 0.25, size * 1.35),
                 tip + QPointF(-size * 0.45, size * 1.05));
    drop.cubicTo(tip + QPointF(-size * 0.62, size * 0.8), tip + QPointF(-size * 0.3, size * 0.45),
                 tip);
    drop.closeSubpath();
    drop = rotated(drop, tip, degrees);
    p.fillPath(drop, kWater);
    fillInside(p, drop, ellipse(tip + QPointF(-size * 0.16, size * 0.9), size * 0.1, size * 0.16),
               Qt::white);
    outline(p, drop, QColor(58, 132, 212));
}

void drawZ(QPainter& p, QPointF centre, qreal size) {
    // The Z fills a size-by-size square: a top bar, a diagonal to the lower left, then a bottom
    // bar. With size 40 the stroke is 8 px wide.
    const qreal h = size / 2;
    QPainterPath z(centre + QPointF(-h, -h));
    z.lineTo(centre + QPointF(h, -h));
    z.lineTo(centre + QPointF(-h, h));
    z.lineTo(centre + QPointF(h, h));
    const QColor blue(150, 170, 255);
    strokeOutlined(p, z, size * 0.2, blue, lineOf(blue), 3);
}

void drawNote(QPainter& p, QPointF head, bool beamed, const QColor& colour) {
    const QColor line = lineOf(colour);
    QPainterPath stems(head + QPointF(11, -3));
    stems.lineTo(head + QPointF(11, -52));
    // A beamed pair has two stems joined by a slanting beam; a single note gets a curved flag
    // instead.
    if (beamed) {
        stems.lineTo(head + QPointF(47, -60));
        stems.lineTo(head + QPointF(47, -11));
    } else {
        stems.quadTo(head + QPointF(16, -30), head + QPointF(32, -26));
    }
    strokeOutlined(p, stems, 7, colour, line, 3);
    // The note heads are drawn after the stems so they cover the stem ends; each head is tilted 22
    // degrees anticlockwise.
    for (const QPointF& at :
         beamed ? QList<QPointF>{head, head + QPointF(36, -8)} : QList<QPointF>{head}) {
        const QPainterPath blob = rotated(ellipse(at, 13, 9.5), at, -22);
        fillOutlined(p, blob, colour, line);
    }
}

void drawBurst(QPainter& p, QPointF centre, qreal startDegrees, qreal length,
               const QColor& colour) {
    // Draws three rays 28 degrees apart, each running from 20 px to 20 + length px out from the
    // centre. With start −62 they point at −62, −34 and −6 degrees.
    for (int i = 0; i < 3; ++i) {
        const QPainterPath ray = rotated(
            [&] {
                QPainterPath r(centre + QPointF(0, -20));
                r.lineTo(centre + QPointF(0, -20 - length));
                return r;
            }(),
            centre, startDegrees + i * 28);
        strokeOutlined(p, ray, 6, colour, lineOf(colour), 2.5);
    }
}

}  // namespace

void drawSymbol(QPainter& p, const Look& look, const Face& face, Symbol symbol) {
    const Palette& c = look.palette;
    // One-sided symbols float on the side away from a ponytail, so they never sit on the hair.
    const qreal side = look.hair == HairStyle::Ponytail ? -1 : 1;
    // aside flips only the horizontal offset, so each symbol keeps the same height on either side.
    auto aside = [side](qreal dx, qreal dy) { return around(dx * side, dy); };
    switch (symbol) {
        case Symbol::Heart:
            drawHeart(p, aside(162, -120), 66, 12 * side);
            drawHeart(p, aside(205, -44), 34, 20 * side);
            break;
        case Symbol::Question: {
            const QPointF o = aside(168, -112);
            QPainterPath q(o + QPointF(-20, -22));
            q.cubicTo(o + QPointF(-20, -50), o + QPointF(24, -52), o + QPointF(24, -24));
            q.cubicTo(o + QPointF(24, -6), o + QPointF(0, -4), o + QPointF(0, 14));
            const QColor blue(96, 150, 240);
            strokeOutlined(p, q, 13, blue, lineOf(blue));
            fillOutlined(p, circle(o + QPointF(0, 36), 8.5), blue, lineOf(blue));
            break;
        }
        case Symbol::Exclamation: {
            const QPointF o = aside(168, -110);
            QPainterPath bar;
            bar.moveTo(o + QPointF(-10, -46));
            bar.lineTo(o + QPointF(10, -46));
            bar.lineTo(o + QPointF(5, 10));
            bar.lineTo(o + QPointF(-5, 10));
            bar.closeSubpath();
            const QColor red(255, 100, 80);
            fillOutlined(p, bar, red, lineOf(red));
            fillOutlined(p, circle(o + QPointF(0, 30), 9), red, lineOf(red));
            break;
        }
        case Symbol::Shock:
            // The start angle changes with side so the fan mirrors along with the position: −62 …
            // −6 degrees on one side, 6 … 62 on the other.
            drawBurst(p, aside(-126, -102), side > 0 ? -62 : 6, 22, QColor(255, 120, 90));
            break;
        case Symbol::Effort:
            // The two Effort fans mirror each other across the vertical: −112 … −56 degrees on the
            // left, 56 … 112 on the right.
            drawBurst(p, around(-178, 6), -112, 22, QColor(255, 150, 60));
            drawBurst(p, around(178, 6), 56, 22, QColor(255, 150, 60));
            break;
        case Symbol::Sweat:
            drawDrop(p, aside(132, -84), 40, 8 * side);
            break;
        case Symbol::Tears:
            for (const bool left : {true, false}) {
                // Each tear starts 30 px below its eye and 14 px outwards, placed for the current
                // turn.
                const QPointF e = eyeCentre(left, face.turn);
                drawDrop(p, e + QPointF(left ? -14 : 14, 30), 24, 0);
            }
            break;
        case Symbol::Z:
            drawZ(p, aside(140, -94), 28);
            drawZ(p, aside(180, -134), 40);
            break;
        case Symbol::Zzz:
            drawZ(p, aside(122, -70), 24);
            drawZ(p, aside(156, -110), 32);
            drawZ(p, aside(196, -158), 42);
            break;
        case Symbol::Dots: {
            QPainterPath bubble;
            // One large ellipse forms the bubble and two small circles trail towards the head;
            // they are filled as one path so they share the fill and the edge.
            bubble.addEllipse(aside(178, -112), 58, 36);
            bubble.addEllipse(aside(128, -66), 10, 10);
            bubble.addEllipse(aside(112, -44), 6, 6);
            const QColor edge(150, 150, 170);
            fillOutlined(p, bubble, Qt::white, edge);
            for (const qreal dx : {-24.0, 0.0, 24.0})
                p.fillPath(circle(aside(178, -112) + QPointF(dx, 0), 7.5), c.hairLine);
            break;
        }
        case Symbol::Notes:
            drawNote(p, aside(-180, -40), false, c.hairShade);
            drawNote(p, aside(150, -62), true, c.hairShade);
            break;
        case Symbol::Sparkles:
            for (const auto& [dx, dy, r] : {std::tuple{-178.0, -64.0, 24.0},
                                            {176.0, -118.0, 30.0},
                                            {210.0, -30.0, 16.0},
                                            {-150.0, -150.0, 16.0}}) {
                const QPainterPath star = sparkle(around(dx, dy), r);
                fillOutlined(p, star, kYellow, lineOf(kYellow), 3);
            }
            break;
        case Symbol::WinkStar: {
            // Placed beside the right eye, the one the wink pose closes into a smile.
            const QPainterPath star = sparkle(eyeCentre(false, face.turn) + QPointF(54, -26), 17);
            fillOutlined(p, star, kYellow, lineOf(kYellow), 3);
            break;
        }
    }
}

}  // namespace kiroa::spritegen
