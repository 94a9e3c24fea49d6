#pragma once

#include "sprites/EyeMood.h"
#include "sprites/EyeMotion.h"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <optional>

namespace kiroa {

class PointerSource;
class Scheduler;
class ScreenInfo;

// A pair of expressive eyes with blush marks, drawn in the shape of the current mood and
// looking where their EyeMotion says. The motion ticks only while the view is on screen and not
// paused. The eyes are rasterised on a grid of `px` points per cell, which gives them their
// pixel look: the gaze moves them by whole cells, and the view draws and repaints only when a
// cell's worth of movement, a blink or the mood changes what it shows. It tells the motion which
// gaze steps stay within a cell, so that, given a pointer watch, the tick sleeps through them.
class PixelEyesView final : public QWidget {
    Q_OBJECT

public:
    PixelEyesView(const PointerSource& pointer, const ScreenInfo& screens, Scheduler& scheduler,
                  QWidget* parent = nullptr);

    EyeMood mood() const { return currentMood; }
    void setMood(EyeMood mood);
    double px() const { return cell; }
    void setPx(double value);
    bool paused() const { return isPaused; }
    void setPaused(bool paused);
    // The blush marks' colour.
    void setColor(QColor value);
    void setPupil(QColor value);
    void setHeart(QColor value);

    EyeMotion& motion() { return eyeMotion; }

    // Draws the eyes into `canvas` (top-down coordinates, `canvas` points in size) as they are
    // now, their gaze moves rounded to whole cells.
    void paintEyes(QPainter& painter, QSizeF canvas) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void applyMoodToMotion();
    void updateRunning();
    // What the grid shows: the gaze moves in whole cells, the eyes open or shut, the mood.
    struct GridKey {
        long shift = 0;
        long pupil = 0;
        bool closed = false;
        EyeMood mood = EyeMood::normal;
        bool operator==(const GridKey&) const = default;
    };
    // What the grid shows at `gaze` as the eyes are now.
    GridKey keyFor(double gaze) const;
    double snapped(double value) const;
    // Draws the grid anew and repaints when what it shows has changed.
    void refresh();
    // Draws and repaints whatever the grid showed before (a colour, the cell or the size
    // changed).
    void redraw();
    QImage renderGrid() const;
    // The part of the view the eyes as they are now may paint.
    QRect eyesArea() const;

    EyeMood currentMood = EyeMood::normal;
    double cell = 1;
    bool isPaused = false;
    QColor blush = QColor(255, 150, 170);
    EyeMotion eyeMotion;
    QColor pupil = QColor::fromRgbF(0.27f, 0.16f, 0.25f);
    QColor heart = QColor::fromRgbF(1.0f, 0.4f, 0.62f);
    QImage grid;
    std::optional<GridKey> drawnKey;
    QRect drawnArea;
};

}  // namespace kiroa
