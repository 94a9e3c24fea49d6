#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace kiroa {

class ScreenInfo;

// Where the menu panel goes on the desktop.
namespace menuPlacement {

// The gap between the panel and the edges of the visible area.
constexpr double margin = 4;
// The gap between the tray icon and the panel.
constexpr double iconGap = 6;

// A panel of `size` opened from the tray icon at `icon`: its top-left corner 6 points under the
// icon's lower-left corner, or, for a tray in the lower half of its screen, its bottom-left
// corner 6 points over the icon's top-left corner.
QRectF belowIcon(const QRectF& icon, const QSizeF& size, const ScreenInfo& screens);

// A panel of `size` opened at the pointer: it grows up and to the right from it.
QRectF atPointer(const QPointF& pointer, const QSizeF& size);

// `requested` moved to lie 4 points inside the visible area of the screen containing `anchor`
// (the primary screen when none does); where it cannot fit, the top and the right edge win.
// Unchanged without screens.
QRectF insideScreen(const QRectF& requested, const QPointF& anchor, const ScreenInfo& screens);

}  // namespace menuPlacement

}  // namespace kiroa
