/*
 * Describes each glyph on a 16-unit square as two painter paths, one to stroke and one to fill,
 * and paints them scaled into any box. strokes and fills each switch on the glyph and return an
 * empty path for glyphs they do not draw. A glyph can therefore be lines only, fills only (stop,
 * ellipsis) or both (eyes, microphone, figure). The helpers polyline, arrow and spokes append
 * separate subpaths to the path passed in. glyphIcon renders paintGlyph into pixmaps at ratios 1
 * and 2.
 */
#include "mascot/Glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <array>
#include <cmath>
#include <initializer_list>
#include <numbers>

namespace kiroa {

namespace {

// Icons are designed on a 16-unit square.
constexpr double unit = 16;

void polyline(QPainterPath& path, std::initializer_list<QPointF> points) {
    // Each call starts a new subpath, so separate polylines never join. The list must not be
    // empty. The loop also draws a zero-length line to the first point.
    path.moveTo(*points.begin());
    for (const QPointF& point : points)
        path.lineTo(point);
}

// A line from `from` to `to` with an open head at `to`.
void arrow(QPainterPath& path, QPointF from, QPointF to) {
    const QPointF along = to - from;
    // `from` and `to` must differ, or this divides by zero.
    const QPointF direction = along / std::hypot(along.x(), along.y());
    const QPointF normal(-direction.y(), direction.x());
    polyline(path, {from, to});
    // Both barbs sit 3.5 units back and 3.5 to the side of the tip, so each leaves the shaft at 45
    // degrees and is about 4.95 units long.
    polyline(path, {to - direction * 3.5 + normal * 3.5, to, to - direction * 3.5 - normal * 3.5});
}

// `count` short strokes around the centre, evenly spaced, from radius `inner` to `outer`.
void spokes(QPainterPath& path, int count, double inner, double outer) {
    const QPointF centre(unit / 2, unit / 2);
    for (int i = 0; i < count; ++i) {
        // Example: a count of 8 places a stroke every 45 degrees, the first pointing along +x
        // (right on screen).
        const double angle = i * 2 * std::numbers::pi / count;
        const QPointF direction(std::cos(angle), std::sin(angle));
        polyline(path, {centre + direction * inner, centre + direction * outer});
    }
}

QPainterPath strokes(Glyph glyph) {
    QPainterPath path;
    switch (glyph) {
        case Glyph::history:
            // The 11-unit circle centred at (8, 8) is swept clockwise for 320 degrees from 160.
            // This leaves a 40-degree gap on the left, where the arrowhead drawn next sits.
            path.arcMoveTo(2.5, 2.5, 11, 11, 160);
            path.arcTo(2.5, 2.5, 11, 11, 160, -320);
            polyline(path, {{2.2, 4.2}, {2.9, 7.0}, {5.6, 6.2}});
            polyline(path, {{8, 5}, {8, 8.2}, {10.2, 9.6}});
            break;
        case Glyph::expand:
            arrow(path, {9.5, 6.5}, {13, 3});
            arrow(path, {6.5, 9.5}, {3, 13});
            break;
        case Glyph::collapse:
            // These are the same segments as expand with the ends swapped, so the heads point
            // inward instead of out to the corners.
            arrow(path, {13, 3}, {9.5, 6.5});
            arrow(path, {3, 13}, {6.5, 9.5});
            break;
        case Glyph::eyes:
            path.addEllipse(QRectF(1.5, 3.5, 6, 9));
            path.addEllipse(QRectF(8.5, 3.5, 6, 9));
            break;
        case Glyph::menu:
            for (double y : {4.0, 8.0, 12.0})
                polyline(path, {{2.5, y}, {13.5, y}});
            break;
        case Glyph::microphone:
            path.moveTo(3.8, 7.6);
            // The cup below the capsule, which is drawn in fills.
            path.cubicTo(3.8, 13, 12.2, 13, 12.2, 7.6);
            polyline(path, {{8, 12.2}, {8, 14.6}});
            break;
        case Glyph::waveform: {
            const std::array<double, 7> heights{3, 7, 11, 6, 9, 5, 2.5};
            for (std::size_t i = 0; i < heights.size(); ++i) {
                // Seven bars 2 units apart, from x = 2 to x = 14, each centred on y = 8.
                const double x = 2 + 2 * double(i);
                polyline(path, {{x, 8 - heights[i] / 2}, {x, 8 + heights[i] / 2}});
            }
            break;
        }
        case Glyph::documentPlus:
            polyline(path, {{9.5, 14}, {3, 14}, {3, 2}, {8.5, 2}, {12, 5.5}, {12, 8.5}});
            polyline(path, {{8.5, 2}, {8.5, 5.5}, {12, 5.5}});
            polyline(path, {{12.5, 10.5}, {12.5, 15}});
            polyline(path, {{10.25, 12.75}, {14.75, 12.75}});
            break;
        case Glyph::folder:
            polyline(path, {{1.8, 4}, {6, 4}, {7.5, 5.5}, {14.2, 5.5}, {14.2, 13}, {1.8, 13}});
            // Closing joins (1.8, 13) back to the starting corner (1.8, 4), which finishes the
            // folder's left side.
            path.closeSubpath();
            break;
        case Glyph::figure:
            // A standing figure: arms out, legs apart; the head is a fill.
            polyline(path, {{8, 5.6}, {8, 10.2}});
            polyline(path, {{4, 7.4}, {8, 6.6}, {12, 7.4}});
            polyline(path, {{5.6, 14.5}, {8, 10.2}, {10.4, 14.5}});
            break;
        case Glyph::sun:
            path.addEllipse(QRectF(5, 5, 6, 6));
            // A disc of radius 3 with eight rays from 4.8 to 6.6 units out, so a gap separates the
            // rays from the disc.
            spokes(path, 8, 4.8, 6.6);
            break;
        case Glyph::moon:
            path.moveTo(10.5, 2.2);
            path.cubicTo(4.5, 2.2, 2.2, 9.5, 5.5, 12.5);
            path.cubicTo(8.5, 15.2, 13.5, 13.5, 14.2, 10.5);
            // The last curve ends on the start point, which closes the crescent's outline.
            path.cubicTo(10, 12, 6.5, 7, 10.5, 2.2);
            break;
        case Glyph::gear:
            path.addEllipse(QRectF(5.6, 5.6, 4.8, 4.8));
            path.addEllipse(QRectF(3, 3, 10, 10));
            // The six spokes start on the outer ring (radius 5) and run 2 units past it as teeth.
            spokes(path, 6, 5, 7);
            break;
        case Glyph::power:
            path.arcMoveTo(2.5, 3, 11, 11, 55);
            // The sweep from 55 to −235 degrees leaves a 70-degree gap at the top, through which
            // the stem passes.
            path.arcTo(2.5, 3, 11, 11, 55, -290);
            polyline(path, {{8, 1.8}, {8, 7.5}});
            break;
        case Glyph::chevronDown:
            polyline(path, {{3.5, 6}, {8, 10.5}, {12.5, 6}});
            break;
        case Glyph::chevronUp:
            polyline(path, {{3.5, 10.5}, {8, 6}, {12.5, 10.5}});
            break;
        case Glyph::download:
            path.addEllipse(QRectF(1.8, 1.8, 12.4, 12.4));
            arrow(path, {8, 4.5}, {8, 11});
            break;
        case Glyph::ellipsis:
        case Glyph::stop:
            // These two glyphs are drawn by fills alone.
            break;
    }
    return path;
}

QPainterPath fills(Glyph glyph) {
    QPainterPath path;
    switch (glyph) {
        case Glyph::eyes:
            path.addEllipse(QRectF(4.2, 6.5, 2.6, 3.6));
            path.addEllipse(QRectF(11.2, 6.5, 2.6, 3.6));
            break;
        case Glyph::microphone:
            path.addRoundedRect(QRectF(5.6, 1.5, 4.8, 8.4), 2.4, 2.4);
            break;
        case Glyph::stop:
            path.addRoundedRect(QRectF(3.5, 3.5, 9, 9), 1.8, 1.8);
            break;
        case Glyph::figure:
            path.addEllipse(QRectF(6.2, 1.2, 3.6, 3.6));
            break;
        case Glyph::ellipsis:
            for (double x : {2.5, 6.8, 11.1})
                path.addEllipse(QRectF(x, 6.7, 2.6, 2.6));
            break;
        default:
            // Every other glyph has no filled part.
            break;
    }
    return path;
}

}  // namespace

void paintGlyph(QPainter& painter, Glyph glyph, const QRectF& box, const QColor& colour) {
    // Saving and restoring the painter state leaves the caller's painter unchanged.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    // The pen width of 1.5 is in glyph units, so it scales with the box. Example: a 24-point box
    // scales by 1.5 and strokes 2.25 points wide. A box that is not square stretches the glyph.
    painter.scale(box.width() / unit, box.height() / unit);
    QPen pen(colour, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(strokes(glyph));
    // Fills are drawn after strokes, so solid parts lie on top.
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPath(fills(glyph));
    painter.restore();
}

QIcon glyphIcon(Glyph glyph, const QColor& colour, int size) {
    QIcon icon;
    for (int ratio : {1, 2}) {
        QPixmap pixmap(size * ratio, size * ratio);
        // With the ratio set, the pixmap of size × ratio device pixels paints in size logical
        // points, so the same box fits both. Example: a size of 16 gives pixmaps of 16×16 and
        // 32×32.
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paintGlyph(painter, glyph, QRectF(0, 0, size, size), colour);
        // The painter is ended before the pixmap is handed to the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace kiroa
