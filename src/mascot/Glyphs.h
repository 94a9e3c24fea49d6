#pragma once

#include <QColor>
#include <QIcon>

class QPainter;
class QRectF;

namespace kiroa {

// The small line icons of the bubble, the microphone button and the menu panel, drawn in one
// colour.
enum class Glyph {
    history,
    expand,
    collapse,
    eyes,
    menu,
    microphone,
    waveform,
    documentPlus,
    stop,
    folder,
    sun,
    moon,
    gear,
    ellipsis,
    power,
    chevronDown,
    chevronUp,
    download,
    figure,
};

// Paints `glyph` into `box` with strokes and fills in `colour`.
void paintGlyph(QPainter& painter, Glyph glyph, const QRectF& box, const QColor& colour);
// The glyph as an icon of `size` points, sharp at device pixel ratios 1 and 2.
QIcon glyphIcon(Glyph glyph, const QColor& colour, int size = 16);

}  // namespace kiroa
