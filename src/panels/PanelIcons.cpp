/*
 * Supplies the small symbols of the history window and the agent panel, preferring the desktop
 * icon theme and falling back to vector drawings. themeName maps a symbol to a freedesktop icon
 * name, or to an empty string when the theme has no such icon. panelIcon and tintedSymbol both ask
 * the theme first and otherwise call drawn. drawn prepares a transparent pixmap at the device
 * pixel ratio, scales a painter so that a 16-unit grid fills the requested size, and hands it to
 * draw, which strokes or fills the shapes. Nothing is cached: every call builds a new icon or
 * pixmap.
 */
#include "panels/PanelIcons.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace kiroa {

namespace {

// Freedesktop icon names; empty where the standard icon theme has no icon of that meaning.
QString themeName(PanelSymbol symbol) {
    // Every enumerator has a case. The final return is reached only by a value outside the enum.
    switch (symbol) {
        case PanelSymbol::reload:
            return QStringLiteral("view-refresh");
        case PanelSymbol::folder:
            return QStringLiteral("folder");
        case PanelSymbol::trash:
            return QStringLiteral("user-trash");
        case PanelSymbol::openSession:
            return QStringLiteral("edit-undo");
        case PanelSymbol::document:
            return QStringLiteral("text-x-generic");
        case PanelSymbol::warning:
            return QStringLiteral("dialog-warning");
        case PanelSymbol::stop:
            return QStringLiteral("process-stop");
        case PanelSymbol::arrowUp:
            return QStringLiteral("go-up");
        // These six have no theme name, so panelIcon and tintedSymbol always draw them.
        case PanelSymbol::assistant:
        case PanelSymbol::user:
        case PanelSymbol::thought:
        case PanelSymbol::tool:
        case PanelSymbol::result:
        case PanelSymbol::plan:
            return {};
    }
    return {};
}

// Eight points alternate between the outer radius (even i) and 0.28 × radius (odd i), 45° apart,
// starting at −90°, which is straight up because y grows downward. For radius 6 at (7, 9), i = 0
// gives (7, 3) and i = 1 gives a point 1.68 from the centre at −45°.
QPainterPath star(QPointF centre, qreal radius) {
    QPainterPath path;
    for (int i = 0; i < 8; ++i) {
        const qreal r = i % 2 == 0 ? radius : radius * 0.28;
        const qreal angle = M_PI / 4 * i - M_PI / 2;
        const QPointF point = centre + QPointF(std::cos(angle), std::sin(angle)) * r;
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    // Closing joins the last inner point back to the top tip, so the filled outline is a
    // four-pointed star.
    path.closeSubpath();
    return path;
}

// Draws `symbol` on a 16 × 16 grid.
void draw(QPainter& p, PanelSymbol symbol, const QColor& colour) {
    // This 1.5-unit round-capped pen is the default stroke. Cases that fill, or that need a
    // heavier or white stroke, replace the pen or brush; the tool case restores `pen` before its
    // second stroke.
    QPen pen(colour, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (symbol) {
        case PanelSymbol::reload:
            // QPainter arc angles are in sixteenths of a degree, counter-clockwise from three
            // o'clock. This arc starts at 60° and sweeps 290°, leaving a 70° gap at the upper
            // right, where the filled arrowhead sits.
            p.drawArc(QRectF(3, 3, 10, 10), 60 * 16, 290 * 16);
            p.setBrush(colour);
            p.drawPolygon(QPolygonF({QPointF(10, 1.5), QPointF(13.5, 4), QPointF(9.5, 6)}));
            return;
        case PanelSymbol::folder:
            p.drawPolyline(
                QPolygonF({QPointF(2, 13), QPointF(2, 3.5), QPointF(6, 3.5), QPointF(7.5, 5),
                           QPointF(14, 5), QPointF(14, 13), QPointF(2, 13)}));
            return;
        case PanelSymbol::trash:
            p.drawLine(QPointF(2.5, 4), QPointF(13.5, 4));
            p.drawLine(QPointF(6.5, 2), QPointF(9.5, 2));
            p.drawPolyline(
                QPolygonF({QPointF(4, 4), QPointF(5, 14), QPointF(11, 14), QPointF(12, 4)}));
            return;
        case PanelSymbol::openSession: {
            // Here QPainterPath::arcTo takes whole degrees. The path rises from (13, 13) to (13,
            // 8), arcs over the top of the 8 × 10 box to (5, 8), and then drops to (5, 11), where
            // the polyline adds a downward arrowhead.
            QPainterPath path(QPointF(13, 13));
            path.lineTo(13, 8);
            path.arcTo(QRectF(5, 3, 8, 10), 0, 180);
            path.lineTo(5, 11);
            p.drawPath(path);
            p.drawPolyline(QPolygonF({QPointF(2.5, 8.5), QPointF(5, 11.5), QPointF(7.5, 8.5)}));
            return;
        }
        case PanelSymbol::assistant:
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawPath(star(QPointF(7, 9), 6));
            p.drawPath(star(QPointF(12.5, 3.5), 3));
            return;
        case PanelSymbol::user:
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawEllipse(QRectF(5, 1.5, 6, 6));
            // The chord covers the upper half of a 12 × 10 ellipse centred at y = 14, so the
            // shoulders have a flat base at y = 14.
            p.drawChord(QRectF(2, 9, 12, 10), 0, 180 * 16);
            return;
        case PanelSymbol::document:
            p.drawPolygon(QPolygonF({QPointF(3.5, 1.5), QPointF(9.5, 1.5), QPointF(12.5, 4.5),
                                     QPointF(12.5, 14.5), QPointF(3.5, 14.5)}));
            p.drawLine(QPointF(6, 8), QPointF(10, 8));
            p.drawLine(QPointF(6, 11), QPointF(10, 11));
            return;
        case PanelSymbol::thought: {
            QPainterPath path;
            // The tail is an open subpath added after the rounded box. simplified() unites the two
            // into one outline, so the stroke does not cross the bubble's lower edge under the
            // tail.
            path.addRoundedRect(QRectF(1.5, 2, 13, 9), 3, 3);
            path.moveTo(4, 11);
            path.lineTo(3.5, 14.5);
            path.lineTo(7.5, 11);
            p.drawPath(path.simplified());
            return;
        }
        case PanelSymbol::tool:
            // The handle is drawn with a heavier 2.2 pen. The default pen is then put back so that
            // the head's arc keeps the usual 1.5 stroke.
            p.setPen(QPen(colour, 2.2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(3, 13), QPointF(9, 7));
            p.setPen(pen);
            p.drawArc(QRectF(8, 2, 6, 6), 200 * 16, 250 * 16);
            return;
        case PanelSymbol::result:
            p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPolyline(QPolygonF({QPointF(2.5, 8.5), QPointF(6.5, 12.5), QPointF(13.5, 3.5)}));
            return;
        case PanelSymbol::warning:
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawPolygon(QPolygonF({QPointF(8, 1.5), QPointF(15, 14.5), QPointF(1, 14.5)}));
            // The exclamation mark is always white, whatever `colour` the triangle is filled with.
            p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(8, 6), QPointF(8, 10));
            p.drawPoint(QPointF(8, 12.6));
            return;
        case PanelSymbol::plan:
            p.drawRoundedRect(QRectF(2.5, 2.5, 11, 12), 2, 2);
            p.drawLine(QPointF(5.5, 1.5), QPointF(10.5, 1.5));
            // There are three rows, each a dot at x = 5 and a line from x = 7 to 11.
            for (const qreal y : {6.5, 9.5, 12.0}) {
                p.drawPoint(QPointF(5, y));
                p.drawLine(QPointF(7, y), QPointF(11, y));
            }
            return;
        case PanelSymbol::stop:
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawRoundedRect(QRectF(3, 3, 10, 10), 2, 2);
            return;
        case PanelSymbol::arrowUp:
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawEllipse(QRectF(1, 1, 14, 14));
            p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawLine(QPointF(8, 12), QPointF(8, 4.5));
            p.drawPolyline(QPolygonF({QPointF(5, 7.5), QPointF(8, 4.5), QPointF(11, 7.5)}));
            return;
    }
}

// The pixmap holds size × ratio device pixels and carries that ratio, so a size of 16 at ratio 2
// is 32 × 32 pixels but lays out as 16 points. The painter works in points, and the extra size /
// 16 scale maps the grid: a size of 24 scales by 1.5.
QPixmap drawn(PanelSymbol symbol, const QColor& colour, int size, qreal ratio) {
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new QPixmap's contents are undefined, so it is cleared before anything is drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 16.0, size / 16.0);
    draw(painter, symbol, colour);
    return pixmap;
}

}  // namespace

// A theme icon is returned as the theme draws it, without `colour`. Otherwise the icon gets
// 16-point pixmaps at ratios 1 and 2, and Qt picks the sharper one for high-density screens.
QIcon panelIcon(PanelSymbol symbol, const QColor& colour) {
    const QString name = themeName(symbol);
    if (!name.isEmpty() && QIcon::hasThemeIcon(name))
        return QIcon::fromTheme(name);
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0})
        icon.addPixmap(drawn(symbol, colour, 16, ratio));
    return icon;
}

QPixmap tintedSymbol(PanelSymbol symbol, const QColor& colour, int size, qreal ratio) {
    const QString name = themeName(symbol);
    if (name.isEmpty() || !QIcon::hasThemeIcon(name))
        return drawn(symbol, colour, size, ratio);
    // SourceIn keeps the theme pixmap's alpha but replaces every colour with `colour`. The fill
    // rectangle uses the device-independent size because the painter works in points on a pixmap
    // that carries a device pixel ratio.
    QPixmap pixmap = QIcon::fromTheme(name).pixmap(QSize(size, size), ratio);
    QPainter painter(&pixmap);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRect(QPoint(0, 0), pixmap.deviceIndependentSize().toSize()), colour);
    return pixmap;
}

}  // namespace kiroa
