/*
 * Paints the three kinds of button the menu panel is built from: full-width rows, small glyph
 * chips, and the update notice. Each computes its size hint from its text, measured in the font
 * its paintEvent uses, plus the same fixed offsets paintEvent uses, so the hint and the painting
 * agree. All three tint a rounded plate in the accent colour, and the tint grows stronger on
 * hover, focus or press.
 */
#include "panels/MenuPanelParts.h"

#include "mascot/BubbleParts.h"

#include <QFontMetrics>
#include <QPainter>

namespace kiroa {

using bubbleLook::withAlpha;

namespace {

constexpr int rowPadding = 12;
constexpr int rowHeight = 26;
constexpr int glyphSize = 14;

void paintHover(QPainter& painter, const QWidget& widget, const QColor& accent, bool down) {
    if (!widget.underMouse() && !widget.hasFocus() && !down)
        return;
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(accent, down ? 0.3 : 0.18));
    painter.drawRoundedRect(QRectF(widget.rect()).adjusted(4, 1, -4, -1), 6, 6);
}

}  // namespace

MenuRow::MenuRow(const QString& title, QColor accent, Look look, QWidget* parent)
    : QAbstractButton(parent), accent(accent), look(std::move(look)) {
    setText(title);
    // WA_Hover makes Qt repaint the widget when the pointer enters or leaves, which is what turns
    // the hover plate on and off.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    // Focus comes only from the keyboard, so a mouse click leaves no focus highlight behind.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void MenuRow::setExpanded(bool expanded) {
    look.expanded = expanded;
    update();
}

QSize MenuRow::sizeHint() const {
    const int titleWidth = QFontMetrics(bubbleLook::font(13)).horizontalAdvance(text());
    // The extras must match paintEvent: a chevron takes 9 plus an 8 gap, a check column 14 plus 6.
    // A checked row with indent 10 and an 80-wide title asks for 24 + 10 + 80 + 20 = 134.
    const int extras = (look.expanded ? 9 + 8 : 0) + (look.checked ? glyphSize + 6 : 0);
    return {2 * rowPadding + look.indent + titleWidth + extras, rowHeight};
}

QSize MenuRow::minimumSizeHint() const {
    // Only the padding is required, so a layout may squeeze the row and the title is elided
    // instead.
    return {2 * rowPadding, rowHeight};
}

void MenuRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintHover(painter, *this, accent, isDown());
    const QColor titleColour =
        isEnabled() ? bubbleLook::primaryText() : bubbleLook::secondaryText();
    double left = rowPadding + look.indent;
    double right = width() - rowPadding;
    const double middle = height() / 2.0;
    // When checked holds any value the column is reserved, but the mark is drawn only for true, so
    // unchecked names line up with the checked one.
    if (look.checked) {
        if (*look.checked) {
            painter.setPen(QPen(accent, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawPolyline(QList<QPointF>{
                {left + 2, middle}, {left + 5.5, middle + 3.5}, {left + 12, middle - 4}});
        }
        left += glyphSize + 6;
    }
    if (look.expanded) {
        // The chevron sits at the right edge inside the padding, and the title box then ends 8
        // points before it.
        paintGlyph(painter, *look.expanded ? Glyph::chevronUp : Glyph::chevronDown,
                   QRectF(right - 9, middle - 4.5, 9, 9), bubbleLook::secondaryText());
        right -= 9 + 8;
    }
    painter.setFont(bubbleLook::font(13));
    painter.setPen(titleColour);
    // max with zero keeps the box from getting a negative width when the row is narrower than its
    // padding and glyphs.
    const QRectF titleBox(left, 0, std::max(0.0, right - left), height());
    // The text is elided to the box width, so a long title ends in "…" rather than running under
    // the chevron.
    painter.drawText(
        titleBox, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(painter.font()).elidedText(text(), Qt::ElideRight, int(titleBox.width())));
}

MenuChip::MenuChip(Glyph glyph, const QString& title, QColor accent, QWidget* parent)
    : QAbstractButton(parent), glyph(glyph), accent(accent) {
    setText(title);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void MenuChip::setGlyph(Glyph value) {
    glyph = value;
    update();
}

QSize MenuChip::sizeHint() const {
    const int titleWidth = QFontMetrics(bubbleLook::font(12)).horizontalAdvance(text());
    return {8 + glyphSize + 5 + titleWidth + 10, 26};
}

QSize MenuChip::minimumSizeHint() const {
    // A chip may never shrink below its natural size, so its title is never cut.
    return sizeHint();
}

void MenuChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Three tint levels: 0.35 while pressed, 0.25 while hovered or focused, 0.12 otherwise.
    painter.setBrush(withAlpha(accent, isDown() ? 0.35 : underMouse() || hasFocus() ? 0.25 : 0.12));
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    const double middle = height() / 2.0;
    paintGlyph(painter, glyph, QRectF(8, middle - glyphSize / 2.0, glyphSize, glyphSize), accent);
    painter.setFont(bubbleLook::font(12, QFont::DemiBold));
    painter.setPen(bubbleLook::primaryText());
    painter.drawText(QRectF(8 + glyphSize + 5, 0, width(), height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
}

UpdateNotice::UpdateNotice(const QString& version, QColor accent, QWidget* parent)
    : QAbstractButton(parent), accent(accent) {
    setText(QStringLiteral("新しいバージョン v") + version + QStringLiteral(" をダウンロード"));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize UpdateNotice::sizeHint() const {
    const int titleWidth =
        QFontMetrics(bubbleLook::font(11, QFont::DemiBold)).horizontalAdvance(text());
    // The plate holds 5 padding, the 14-point glyph, a 6 gap, the title and 5 more padding; its
    // height is the glyph plus 10.
    return {5 + glyphSize + 6 + titleWidth + 5, glyphSize + 10};
}

QSize UpdateNotice::minimumSizeHint() const {
    // A fixed minimum of 40 lets the notice shrink inside the row's 12-point side margins.
    return {40, glyphSize + 10};
}

void UpdateNotice::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(accent, underMouse() || hasFocus() ? 0.25 : 0.15));
    painter.drawRoundedRect(QRectF(rect()), 7, 7);
    const double middle = height() / 2.0;
    paintGlyph(painter, Glyph::download, QRectF(5, middle - glyphSize / 2.0, glyphSize, glyphSize),
               accent);
    painter.setFont(bubbleLook::font(11, QFont::DemiBold));
    // The text uses a lighter shade of the accent so it stands out on the accent-tinted plate.
    painter.setPen(accent.lighter(130));
    // The text box starts at 25 (5 + 14 + 6) and is width − 30 wide, which leaves the same 5-point
    // padding on the right.
    painter.drawText(QRectF(5 + glyphSize + 6, 0, width() - glyphSize - 16, height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
}

}  // namespace kiroa
