/*
 * Draws a mood-shaped pair of eyes into a small image with one pixel per cell, then paints that
 * image enlarged without smoothing, which gives the pixel look. Gaze and blink signals from the
 * motion reach refresh, which sums up the current state as a GridKey. Only when that key differs
 * from the last one drawn does refresh drop the cached image and schedule a repaint of the old and
 * new eye areas together. paintEvent rebuilds the image lazily through renderGrid, which calls
 * paintEyes at the reduced scale. Colour, cell and size changes go through redraw, which forgets
 * the key so that the next refresh always repaints.
 */
#include "mascot/PixelEyesView.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace kiroa {

namespace {

// Bounding square of a circle; radius 2 at (5,5) spans (3,3) to (7,7).
QRectF circle(QPointF centre, double radius) {
    return {centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius};
}

// Strokes one white quadratic curve whose width follows the eye size but never falls below 1.6:
// for s = 4 it is 1.6 rather than 0.34 × 4 = 1.36.
void strokeArc(QPainter& painter, QPointF from, QPointF control, QPointF to, double s) {
    QPainterPath path(from);
    path.quadTo(control, to);
    QPen pen(Qt::white, std::max(0.34 * s, 1.6), Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.strokePath(path, pen);
}

// The white of the eye, the pupil centred at `pupilCentre` and its two highlights.
void drawOpenEye(QPainter& painter, QPointF centre, double s, QPointF pupilCentre, double p,
                 const QColor& pupil) {
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(centre.x() - 0.94 * s, centre.y() - s, 1.88 * s, 2 * s));
    painter.setBrush(pupil);
    painter.drawEllipse(circle(pupilCentre, p));
    painter.setBrush(Qt::white);
    painter.drawEllipse(circle(pupilCentre + QPointF(-0.34 * p, -0.46 * p), 0.42 * p));
    painter.setOpacity(0.85);
    painter.drawEllipse(circle(pupilCentre + QPointF(0.42 * p, 0.34 * p), 0.18 * p));
    // Opacity goes back to 1 because the same painter draws the following shapes.
    painter.setOpacity(1);
}

}  // namespace

PixelEyesView::PixelEyesView(const PointerSource& pointer, const ScreenInfo& screens,
                             Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), eyeMotion(pointer, screens, scheduler) {
    // Transparent for the mouse, so clicks reach whatever lies beneath.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&eyeMotion, &EyeMotion::gazeChanged, this, &PixelEyesView::refresh);
    connect(&eyeMotion, &EyeMotion::blinkChanged, this, &PixelEyesView::refresh);
    // Gaze steps within one cell change nothing on screen, so the motion may sleep through them.
    eyeMotion.setSameLook([this](double gaze, double other) {
        // Only shift and pupil need comparing: keyFor fills closed and mood from the current
        // state, which is the same for both gazes.
        const GridKey one = keyFor(gaze);
        const GridKey two = keyFor(other);
        return one.shift == two.shift && one.pupil == two.pupil;
    });
    // Applied here as well, so blinking and thinking match the starting normal mood before any
    // setMood call.
    applyMoodToMotion();
}

void PixelEyesView::setMood(EyeMood mood) {
    // Setting the same mood again changes nothing and forces no repaint.
    if (mood == currentMood)
        return;
    currentMood = mood;
    applyMoodToMotion();
    // With the key cleared, refresh repaints the whole view rather than just the eye area.
    redraw();
}

void PixelEyesView::setPx(double value) {
    // The cell is at least 1, so the divisions in keyFor, snapped and renderGrid never divide by
    // zero; setPx(0.5) gives 1.
    cell = std::max(1.0, value);
    redraw();
}

void PixelEyesView::setPaused(bool paused) {
    isPaused = paused;
    updateRunning();
}

void PixelEyesView::setColor(QColor value) {
    blush = value;
    redraw();
}

void PixelEyesView::setPupil(QColor value) {
    pupil = value;
    redraw();
}

void PixelEyesView::setHeart(QColor value) {
    heart = value;
    redraw();
}

void PixelEyesView::applyMoodToMotion() {
    // Only the normal, surprised and thinking moods get blinks; happy, love, sad and sleepy eyes
    // are never blinked by the motion.
    eyeMotion.setBlinks(currentMood == EyeMood::normal || currentMood == EyeMood::surprised ||
                        currentMood == EyeMood::thinking);
    eyeMotion.setThinking(currentMood == EyeMood::thinking);
}

void PixelEyesView::updateRunning() {
    eyeMotion.setRunning(isVisible() && !isPaused);
}

void PixelEyesView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    applyMoodToMotion();
    updateRunning();
}

void PixelEyesView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Stopping directly leaves isPaused untouched, so a later show resumes as it was set.
    eyeMotion.setRunning(false);
}

QImage PixelEyesView::renderGrid() const {
    // One pixel per cell (of device pixels), blown up without smoothing when painted.
    const qreal ratio = devicePixelRatioF();
    // Cells per side are the size in device pixels over the cell, rounded up: a 100-point view at
    // ratio 2 with cell 3 gives ceil(200 / 3) = 67 cells. A zero-sized view gives a null image.
    const QSize cells(int(std::ceil(width() * ratio / cell)),
                      int(std::ceil(height() * ratio / cell)));
    if (cells.isEmpty())
        return {};
    QImage image(cells, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter small(&image);
    // Scaling by ratio / cell lets paintEyes work in widget points while each image pixel covers
    // one cell.
    small.scale(ratio / cell, ratio / cell);
    paintEyes(small, QSizeF(size()));
    return image;
}

double PixelEyesView::snapped(double value) const {
    // Rounds to the nearest multiple of the cell: with cell 3, 4.4 gives 3 and 4.6 gives 6.
    return std::round(value / cell) * cell;
}

PixelEyesView::GridKey PixelEyesView::keyFor(double gaze) const {
    const EyeGeometry eyes = eyeGeometry(QSizeF(size()), gaze);
    // Shift and pupil offset are counted in whole cells, using the same 0.22 × size × gaze as the
    // pupil offset in paintEyes. Two gazes with equal keys therefore paint the same cells.
    return GridKey{.shift = std::lround(eyes.shift / cell),
                   .pupil = std::lround(0.22 * eyes.size * gaze / cell),
                   .closed = eyeMotion.blink(),
                   .mood = currentMood};
}

void PixelEyesView::refresh() {
    const GridKey key = keyFor(eyeMotion.gaze());
    // An unchanged key would produce the same image, so nothing is dropped or repainted.
    if (drawnKey == key)
        return;
    const QRect area = eyesArea();
    // A step of the gaze or a blink changes only what lies around the eyes before and after.
    const QRect changed = drawnKey ? drawnArea | area : rect();
    drawnKey = key;
    drawnArea = area;
    // Drawn on the next paint, so eyes nobody sees cost nothing.
    grid = QImage();
    update(changed);
}

void PixelEyesView::redraw() {
    drawnKey.reset();
    refresh();
}

QRect PixelEyesView::eyesArea() const {
    const EyeGeometry eyes = eyeGeometry(QSizeF(size()), eyeMotion.gaze());
    const double s = eyes.size;
    // Moves the area by the same snapping offset that paintEyes applies, so the area follows where
    // the eyes are actually drawn.
    const double toCell = snapped(eyes.shift) - eyes.shift;
    // Every mood's shape, the blush marks and the sad lid stay within these bounds; the margin
    // takes in the cells the edges round to.
    const QRectF area(QPointF(eyes.left.x() + toCell - 1.75 * s, eyes.left.y() - 2 * s),
                      QPointF(eyes.right.x() + toCell + 1.75 * s, eyes.left.y() + 1.5 * s));
    // Widened by two cells on each side, then clipped to the view.
    return area.adjusted(-2 * cell, -2 * cell, 2 * cell, 2 * cell).toAlignedRect() & rect();
}

void PixelEyesView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    redraw();
}

void PixelEyesView::paintEvent(QPaintEvent*) {
    const qreal ratio = devicePixelRatioF();
    if (grid.isNull())
        grid = renderGrid();
    // Still null when the view has no area; nothing is painted then.
    if (grid.isNull())
        return;
    QPainter painter(this);
    // Without smoothing, each grid pixel becomes a hard-edged square of cell device pixels. The
    // drawn rectangle may run past the view's edge by less than a cell because of the rounding up
    // in renderGrid.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRectF(0, 0, grid.width() * cell / ratio, grid.height() * cell / ratio),
                      grid);
}

void PixelEyesView::paintEyes(QPainter& painter, QSizeF canvas) const {
    const double gaze = eyeMotion.gaze();
    EyeGeometry eyes = eyeGeometry(canvas, gaze);
    const double s = eyes.size;
    // A zero or negative eye size draws nothing, not even blush.
    if (s <= 0)
        return;
    // Only the horizontal shift is snapped, so both eyes move together by whole cells.
    const QPointF toCell(snapped(eyes.shift) - eyes.shift, 0);
    eyes.left += toCell;
    eyes.right += toCell;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    painter.setOpacity(0.7);
    painter.setBrush(blush);
    // The blush marks sit s below each eye and 1.25 s outward from it. They are drawn at 70 %
    // opacity before the eyes, which paint over any overlap.
    for (const QPointF& at : {eyes.left - QPointF(1.25 * s, -s), eyes.right + QPointF(1.25 * s, s)})
        painter.drawEllipse(QRectF(at.x() - 0.46 * s, at.y() - 0.3 * s, 0.92 * s, 0.6 * s));
    painter.setOpacity(1);

    // A blink or the sleepy mood replaces every mood shape with the same downward-sagging curve on
    // both eyes.
    const bool closed = eyeMotion.blink() || currentMood == EyeMood::sleepy;
    for (const QPointF& c : {eyes.left, eyes.right}) {
        const double x = c.x();
        const double y = c.y();
        // The side of this eye away from the other one.
        const double outward = c == eyes.left ? -1 : 1;
        if (closed) {
            strokeArc(painter, {x - 0.9 * s, y - 0.12 * s}, {x, y + 0.55 * s},
                      {x + 0.9 * s, y - 0.12 * s}, s);
            continue;
        }
        // Pupil offset in whole cells, matching GridKey::pupil: with s = 10, gaze 1 and cell 1,
        // 2.2 snaps to 2.
        const double dx = snapped(0.22 * s * gaze);
        switch (currentMood) {
            case EyeMood::happy:
                // The control point lies above the ends, so the happy eye is an upward arch.
                strokeArc(painter, {x - 0.9 * s, y + 0.25 * s}, {x, y - 0.85 * s},
                          {x + 0.9 * s, y + 0.25 * s}, s);
                break;
            case EyeMood::love: {
                const double h = 0.95 * s;
                QPainterPath shape;
                shape.addEllipse(circle({x - 0.42 * h, y - 0.22 * h}, 0.5 * h));
                shape.addEllipse(circle({x + 0.42 * h, y - 0.22 * h}, 0.5 * h));
                shape.addPolygon(QPolygonF{
                    {x - 0.86 * h, y - 0.02 * h}, {x + 0.86 * h, y - 0.02 * h}, {x, y + 0.95 * h}});
                // Winding fill keeps the overlaps of the two circles and the triangle filled;
                // odd-even fill would cut holes there.
                shape.setFillRule(Qt::WindingFill);
                painter.fillPath(shape, heart);
                painter.setOpacity(0.9);
                painter.setBrush(Qt::white);
                painter.drawEllipse(circle({x - 0.3 * h, y - 0.28 * h}, 0.16 * h));
                painter.setOpacity(1);
                break;
            }
            case EyeMood::sad:
                // The sad pupil sits lower, at 0.34 s below centre instead of 0.14 s.
                drawOpenEye(painter, c, s, {x + dx, y + 0.34 * s}, 0.66 * s, pupil);
                // The drooping lid covers the upper part of the eye, down to the pupil's middle.
                painter.setBrush(Qt::black);
                // The lid's bottom edge, y − 1.92 s + 2.26 s = y + 0.34 s, is exactly the pupil's
                // centre height. A light-blue tear follows on the outer side below the eye.
                painter.drawEllipse(QRectF(x - 1.02 * s, y - 1.92 * s, 2.04 * s, 2.26 * s));
                painter.setBrush(QColor::fromRgbF(0.6f, 0.8f, 1.0f));
                painter.drawEllipse(circle({x + outward * 0.95 * s, y + 0.7 * s}, 0.2 * s));
                break;
            case EyeMood::normal:
            case EyeMood::surprised:
            case EyeMood::thinking:
            case EyeMood::sleepy:
                drawOpenEye(painter, c, s, {x + dx, y + 0.14 * s},
                            currentMood == EyeMood::surprised ? 0.52 * s : 0.66 * s, pupil);
                break;
        }
    }
}

}  // namespace kiroa
