#include "mascot/Glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <array>

namespace kiroa {

namespace {

// Icons are designed on a 16-unit square.
constexpr double unit = 16;

void arrowHead(QPainterPath& path, QPointF tip, QPointF direction) {
    const QPointF normal(-direction.y(), direction.x());
    path.moveTo(tip - direction * 3.5 + normal * 3.5);
    path.lineTo(tip);
    path.lineTo(tip - direction * 3.5 - normal * 3.5);
}

QPainterPath strokes(Glyph glyph) {
    QPainterPath path;
    switch (glyph) {
        case Glyph::history:
            path.arcMoveTo(2.5, 2.5, 11, 11, 160);
            path.arcTo(2.5, 2.5, 11, 11, 160, -320);
            path.moveTo(2.2, 4.2);
            path.lineTo(2.9, 7.0);
            path.lineTo(5.6, 6.2);
            path.moveTo(8, 5);
            path.lineTo(8, 8.2);
            path.lineTo(10.2, 9.6);
            break;
        case Glyph::expand:
            path.moveTo(9.5, 6.5);
            path.lineTo(13, 3);
            arrowHead(path, {13, 3}, {0.7071, -0.7071});
            path.moveTo(6.5, 9.5);
            path.lineTo(3, 13);
            arrowHead(path, {3, 13}, {-0.7071, 0.7071});
            break;
        case Glyph::collapse:
            path.moveTo(13, 3);
            path.lineTo(9.5, 6.5);
            arrowHead(path, {9.5, 6.5}, {-0.7071, 0.7071});
            path.moveTo(3, 13);
            path.lineTo(6.5, 9.5);
            arrowHead(path, {6.5, 9.5}, {0.7071, -0.7071});
            break;
        case Glyph::eyes:
            path.addEllipse(QRectF(1.5, 3.5, 6, 9));
            path.addEllipse(QRectF(8.5, 3.5, 6, 9));
            break;
        case Glyph::menu:
            for (double y : {4.0, 8.0, 12.0}) {
                path.moveTo(2.5, y);
                path.lineTo(13.5, y);
            }
            break;
        case Glyph::microphone:
            path.moveTo(3.8, 7.6);
            path.cubicTo(3.8, 13, 12.2, 13, 12.2, 7.6);
            path.moveTo(8, 12.2);
            path.lineTo(8, 14.6);
            break;
        case Glyph::waveform: {
            const std::array<double, 7> heights{3, 7, 11, 6, 9, 5, 2.5};
            for (std::size_t i = 0; i < heights.size(); ++i) {
                const double x = 2 + 2 * double(i);
                path.moveTo(x, 8 - heights[i] / 2);
                path.lineTo(x, 8 + heights[i] / 2);
            }
            break;
        }
        case Glyph::documentPlus:
            path.moveTo(9.5, 14);
            path.lineTo(3, 14);
            path.lineTo(3, 2);
            path.lineTo(8.5, 2);
            path.lineTo(12, 5.5);
            path.lineTo(12, 8.5);
            path.moveTo(8.5, 2);
            path.lineTo(8.5, 5.5);
            path.lineTo(12, 5.5);
            path.moveTo(12.5, 10.5);
            path.lineTo(12.5, 15);
            path.moveTo(10.25, 12.75);
            path.lineTo(14.75, 12.75);
            break;
        case Glyph::folder:
            path.moveTo(1.8, 4);
            path.lineTo(6, 4);
            path.lineTo(7.5, 5.5);
            path.lineTo(14.2, 5.5);
            path.lineTo(14.2, 13);
            path.lineTo(1.8, 13);
            path.closeSubpath();
            break;
        case Glyph::stop:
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
        default:
            break;
    }
    return path;
}

}  // namespace

void paintGlyph(QPainter& painter, Glyph glyph, const QRectF& box, const QColor& colour) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    painter.scale(box.width() / unit, box.height() / unit);
    QPen pen(colour, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(strokes(glyph));
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPath(fills(glyph));
    painter.restore();
}

QIcon glyphIcon(Glyph glyph, const QColor& colour, int size) {
    QIcon icon;
    for (int ratio : {1, 2}) {
        QPixmap pixmap(size * ratio, size * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paintGlyph(painter, glyph, QRectF(0, 0, size, size), colour);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace kiroa
