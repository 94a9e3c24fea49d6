/*
 * Paints a tool button by hand from a Look of colours, padding and corner radius. sizeHint
 * measures the icon, an optional text and the padding around them. paintEvent recomputes the same
 * content size and centres it horizontally over a rounded plate chosen by the press and hover
 * state. Because the minimum size hint equals the size hint, layouts are asked not to shrink the
 * button below its content.
 */
#include "mascot/FlatToolButton.h"

#include <QPainter>

namespace kiroa {
namespace {

constexpr int textSpacing = 4;

}  // namespace

FlatToolButton::FlatToolButton(const Look& look, QWidget* parent)
    : QToolButton(parent), look(look) {
    // Repainted as the pointer comes and goes.
    setAttribute(Qt::WA_Hover);
}

bool FlatToolButton::showsText() const {
    // Text counts only when the button style shows text and there is text to show.
    return toolButtonStyle() != Qt::ToolButtonIconOnly && !text().isEmpty();
}

QSize FlatToolButton::sizeHint() const {
    QSize content = icon().isNull() ? QSize() : iconSize();
    if (showsText()) {
        const QFontMetrics metrics = fontMetrics();
        // The 4-point gap is added only when an icon already takes width. Example: a 16×16 icon
        // beside text 40 wide gives content 60 wide, or 64 with the default padding of 2 on each
        // side.
        content.rwidth() +=
            (content.width() > 0 ? textSpacing : 0) + metrics.horizontalAdvance(text());
        content.setHeight(std::max(content.height(), metrics.height()));
    }
    return content.grownBy(QMargins(look.padding, look.padding, look.padding, look.padding));
}

QSize FlatToolButton::minimumSizeHint() const {
    return sizeHint();
}

void FlatToolButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool hovered = underMouse() && isEnabled();
    // A press wins over hover. A fully transparent plate is skipped below, so the default Look
    // draws no plate at all.
    const QColor plate = isDown() ? look.pressedPlate : hovered ? look.hoverPlate : look.plate;
    if (plate.alpha() > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(plate);
        painter.drawRoundedRect(QRectF(rect()), look.radius, look.radius);
    }
    const QSize content =
        sizeHint().shrunkBy(QMargins(look.padding, look.padding, look.padding, look.padding));
    // The left edge of the centred content. The icon and the text are each centred vertically on
    // their own.
    int x = (width() - content.width()) / 2;
    if (!icon().isNull()) {
        const QSize size = iconSize();
        icon().paint(&painter, QRect(QPoint(x, (height() - size.height()) / 2), size),
                     Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
        // The gap is added even without text, but x is then never used.
        x += size.width() + textSpacing;
    }
    if (showsText()) {
        // An invalid hoverText means no separate hover colour, so the plain text colour stays.
        painter.setPen(hovered && look.hoverText.isValid() ? look.hoverText : look.text);
        painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         text());
    }
}

}  // namespace kiroa
