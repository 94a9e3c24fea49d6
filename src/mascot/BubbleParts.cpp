/*
 * Holds the shared look and small widgets of the mascot's bubble. The bubbleLook helpers supply
 * text colours, the font and colour conversions that the widgets build on. Spinner and
 * WorkingIndicator animate from timers that run only while they are shown. ChoiceRow and
 * ArtifactChip paint a rounded outline with a ▶ mark and middle-elided text. BubbleInputField
 * grows from one to four lines and submits on Enter.
 */
#include "mascot/BubbleParts.h"

#include "mascot/FlatToolButton.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>

#include <cmath>

namespace kiroa {

namespace bubbleLook {

// Text ranks by the opacity of white: 0.92 for primary, 0.6 for secondary and 0.32 for tertiary.
QColor primaryText() {
    return QColor::fromRgbF(1, 1, 1, 0.92f);
}

QColor secondaryText() {
    return QColor::fromRgbF(1, 1, 1, 0.6f);
}

QColor tertiaryText() {
    return QColor::fromRgbF(1, 1, 1, 0.32f);
}

QFont font(double pointSize, QFont::Weight weight) {
    QFont result(QStringLiteral("Noto Sans CJK JP"));
    // Sizes are given in points of a 1× screen, which are pixels here.
    result.setPixelSize(int(std::lround(pointSize)));
    // Every weight comes from the regular face, strong ones emboldened by the font engine: each
    // face of a CJK font holds about a megabyte of glyph tables in memory, too much for a few
    // words of bold text.
    result.setStyleName(QStringLiteral("Regular"));
    // DemiBold and heavier weights become Bold, while lighter ones such as Medium pass through
    // unchanged.
    result.setWeight(weight >= QFont::DemiBold ? QFont::Bold : weight);
    result.setStyleStrategy(QFont::PreferAntialias);
    return result;
}

QColor withAlpha(QColor colour, double alpha) {
    colour.setAlphaF(float(alpha));
    return colour;
}

QString css(const QColor& colour) {
    // In Qt style sheets the alpha of rgba() is an integer from 0 to 255, like the colour
    // channels.
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alpha());
}

QString textStyle(const QColor& colour) {
    return QStringLiteral("color: %1; background: transparent;").arg(css(colour));
}

void setTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    // Both roles are set so that labels, which paint with WindowText, and editors, which paint
    // with Text, take the colour.
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

}  // namespace bubbleLook

// Status text is 13 px in the secondary colour and wraps rather than widening the bubble.
QLabel* makeStatusLabel(const QString& text, const QString& objectName, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setFont(bubbleLook::font(13));
    label->setWordWrap(true);
    bubbleLook::setTextColour(label, bubbleLook::secondaryText());
    return label;
}

Spinner::Spinner(QColor colour, QWidget* parent) : QWidget(parent), colour(colour) {
    setFixedSize(12, 12);
    // Each 80 ms tick turns the arc by 30 degrees, a full turn in 12 ticks or 960 ms.
    turn.setInterval(80);
    connect(&turn, &QTimer::timeout, this, [this] {
        angle = (angle + 30) % 360;
        update();
    });
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 1.5 px inset keeps the 1.6 px pen inside the 12 by 12 widget.
    const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    // A faint full ring sits behind the bright arc.
    painter.setPen(QPen(bubbleLook::withAlpha(colour, 0.2), 1.6));
    painter.drawEllipse(box);
    painter.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap));
    // Qt measures angles in sixteenths of a degree and counts them counter-clockwise, so negating
    // `angle` makes the 100-degree arc travel clockwise.
    painter.drawArc(box, -angle * 16, 100 * 16);
}

void Spinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The timer runs only while the spinner is visible, so a hidden one causes no repaints.
    turn.start();
}

void Spinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    turn.stop();
}

class WorkingIndicator::Dots final : public QWidget {
public:
    // The phase is held by reference to the indicator's counter, so the dots always paint its
    // current value. They are the indicator's child and are deleted with it.
    Dots(QColor accent, const int& phase, QWidget* parent)
        : QWidget(parent), accent(accent), phase(phase) {
        // Three 5 px dots with 3 px gaps give 21 by 5 pixels, matching the 8 px step in
        // paintEvent.
        setFixedSize(3 * 5 + 2 * 3, 5);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        for (int i = 0; i < 3; ++i) {
            // The dot at the current phase is drawn in full accent and the other two at a quarter
            // of its opacity.
            painter.setBrush(i == phase ? accent : bubbleLook::withAlpha(accent, 0.25));
            painter.drawEllipse(QRectF(i * 8, 0, 5, 5));
        }
    }

private:
    QColor accent;
    const int& phase;
};

WorkingIndicator::WorkingIndicator(QColor accent, QWidget* parent)
    : QWidget(parent),
      dots(new Dots(accent, dotPhase, this)),
      label(new QLabel(QStringLiteral("考え中"), this)) {
    setObjectName(QStringLiteral("workingIndicator"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // The row reads: spinner, label, dots, then stretch, so everything stays to the left.
    row->addWidget(new Spinner(accent, this));
    label->setObjectName(QStringLiteral("workingLabel"));
    // DemiBold becomes a synthesized bold in bubbleLook::font.
    label->setFont(bubbleLook::font(12, QFont::DemiBold));
    bubbleLook::setTextColour(label, accent);
    row->addWidget(label);
    row->addWidget(dots, 0, Qt::AlignVCenter);
    row->addStretch();
    tick.setInterval(400);
    // Every 400 ms the highlighted dot moves on, wrapping after the third. Only the dots repaint.
    connect(&tick, &QTimer::timeout, this, [this] {
        dotPhase = (dotPhase + 1) % 3;
        dots->update();
    });
}

void WorkingIndicator::setBusy(bool busy) {
    // Busy shows 作業中 (working); otherwise the label returns to the 考え中 (thinking) it starts with.
    label->setText(busy ? QStringLiteral("作業中") : QStringLiteral("考え中"));
}

void WorkingIndicator::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Like the spinner, the dots animate only while visible.
    tick.start();
}

void WorkingIndicator::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    tick.stop();
}

namespace {

void strokeRoundedRect(QPainter& painter, const QRectF& box, double radius, const QColor& fill,
                       const QColor& stroke) {
    painter.setBrush(fill);
    painter.setPen(QPen(stroke, 1));
    // The half-pixel inset puts the 1 px stroke on pixel centres, so it is crisp and stays inside
    // the box.
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// "▶" then `text`, drawn from `x` across the middle of `box`.
void drawMarkedText(QPainter& painter, const QRectF& box, double x, const QColor& markColour,
                    const QColor& textColour, const QFont& textFont, const QString& text) {
    painter.setPen(markColour);
    painter.setFont(bubbleLook::font(8, QFont::Bold));
    const QRectF mark(x, box.top(), 9, box.height());
    painter.drawText(mark, Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("▶"));
    painter.setPen(textColour);
    painter.setFont(textFont);
    // The text starts after the 9 px mark and a 6 px gap and is elided in the middle to fit what
    // remains of the box, so both ends of a long name stay readable.
    const QRectF label(x + 9 + 6, box.top(), box.right() - x - 15, box.height());
    const QString shown =
        QFontMetrics(textFont).elidedText(text, Qt::ElideMiddle, int(label.width()));
    painter.drawText(label, Qt::AlignVCenter | Qt::AlignLeft, shown);
}

}  // namespace

ChoiceRow::ChoiceRow(const QString& text, QColor accent, QWidget* parent)
    : QAbstractButton(parent), accent(accent) {
    setObjectName(QStringLiteral("choiceRow"));
    setText(text);
    setCursor(Qt::PointingHandCursor);
    // Clicking does not take keyboard focus away from where it is.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize ChoiceRow::sizeHint() const {
    const QFontMetrics metrics(bubbleLook::font(12.5));
    // The width mirrors the painting: a 10 px margin, the 9 px mark, a 6 px gap, the text, the 10
    // px right inset and 2 px to spare. The height adds 12 px to the font height.
    return {10 + 9 + 6 + metrics.horizontalAdvance(text()) + 10 + 2, metrics.height() + 12};
}

QSize ChoiceRow::minimumSizeHint() const {
    // The row may shrink to 60 px, and paintEvent then elides its text.
    return {60, sizeHint().height()};
}

void ChoiceRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // At rest the row is only a faint outline. Hovering fills it lightly and brightens the
    // outline, the mark and the text.
    strokeRoundedRect(painter, QRectF(rect()), 8,
                      bubbleLook::withAlpha(accent, hovering ? 0.12 : 0),
                      bubbleLook::withAlpha(accent, hovering ? 0.55 : 0.3));
    drawMarkedText(painter, QRectF(rect()).adjusted(0, 0, -10, 0), 10,
                   hovering ? accent : bubbleLook::withAlpha(accent, 0.45),
                   hovering ? accent : bubbleLook::primaryText(), bubbleLook::font(12.5), text());
}

void ChoiceRow::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    // The flag only changes the painting, so a repaint follows.
    hovering = true;
    update();
}

void ChoiceRow::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    hovering = false;
    update();
}

ArtifactChip::ArtifactChip(const QString& fileName, QColor accent, QWidget* parent)
    : QAbstractButton(parent), accent(accent) {
    setObjectName(QStringLiteral("artifactChip"));
    // The label is the file name followed by "を開く" (open).
    setText(fileName + QStringLiteral(" を開く"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QSize ArtifactChip::sizeHint() const {
    const QFontMetrics metrics(bubbleLook::font(12, QFont::Medium));
    // Same sum as ChoiceRow with 9 px margins and 10 px of extra height, measured in the Medium
    // font the chip paints with.
    return {9 + 9 + 6 + metrics.horizontalAdvance(text()) + 9 + 2, metrics.height() + 10};
}

QSize ArtifactChip::minimumSizeHint() const {
    return {80, sizeHint().height()};
}

void ArtifactChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The chip fills only while pressed; hovering leaves it unchanged.
    strokeRoundedRect(painter, QRectF(rect()), 8,
                      isDown() ? bubbleLook::withAlpha(accent, 0.15) : QColor(Qt::transparent),
                      bubbleLook::withAlpha(accent, 0.4));
    drawMarkedText(painter, QRectF(rect()).adjusted(0, 0, -9, 0), 9, accent,
                   bubbleLook::primaryText(), bubbleLook::font(12, QFont::Medium), text());
}

QToolButton* makeIconButton(Glyph glyph, const QColor& accent, const QString& help,
                            const QString& objectName, QWidget* parent) {
    // Translucent white plates mark hover and press.
    auto* button = new FlatToolButton(
        {.hoverPlate = QColor(255, 255, 255, 20), .pressedPlate = QColor(255, 255, 255, 36)},
        parent);
    button->setObjectName(objectName);
    button->setIcon(glyphIcon(glyph, accent));
    button->setIconSize(QSize(15, 15));
    // A 15 px icon sits centred in a fixed 22 px square.
    button->setFixedSize(22, 22);
    button->setToolTip(help);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

BubbleInputField::BubbleInputField(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("inputField"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab moves focus instead of inserting a tab character.
    setTabChangesFocus(true);
    setFont(bubbleLook::font(13));
    document()->setDocumentMargin(2);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The height is refitted on every edit, and once here for the empty field.
    connect(this, &QPlainTextEdit::textChanged, this, &BubbleInputField::fitHeight);
    fitHeight();
}

void BubbleInputField::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Return or keypad Enter without Shift emits the text and inserts nothing. Shift+Enter reaches
    // the editor and starts a new line. The field is not cleared here.
    if (enter && !(event->modifiers() & Qt::ShiftModifier)) {
        emit submitted(toPlainText());
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void BubbleInputField::fitHeight() {
    int lines = 0;
    // Counts visual lines, so a wrapped paragraph counts as several, and a block not yet laid out
    // counts as one.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    // The field grows from one to four lines and then stays at four, with further text scrolling
    // inside since the scroll bars are off.
    lines = std::clamp(lines, 1, 4);
    const int lineHeight = fontMetrics().lineSpacing();
    // For example, 3 lines at 18 px spacing with a 2 px document margin give 3 × 18 + 4 + 2 = 60
    // px.
    setFixedHeight(lines * lineHeight + 2 * int(document()->documentMargin()) + 2);
}

}  // namespace kiroa
