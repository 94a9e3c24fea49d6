#pragma once

#include <QImage>
#include <QRect>

namespace kiroa::test {

// The smallest rectangle holding every pixel in which `a` and `b` differ (empty when equal).
QRect differenceBounds(const QImage& a, const QImage& b);

// Counts the anti-aliased edge pixels that are much lighter than the opaque pixels next to them:
// the light fringe that shows when transparency was blended against white.
int haloPixels(const QImage& image);

// Whether any pixel of the row or column is not fully transparent.
bool rowHasInk(const QImage& image, int y);
bool columnHasInk(const QImage& image, int x);

}  // namespace kiroa::test
