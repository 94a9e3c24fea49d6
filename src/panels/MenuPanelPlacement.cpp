/*
 * Does the geometry of placing the menu panel, using only the screens' available areas. belowIcon
 * or atPointer give the rectangle the panel asks for, and insideScreen then clamps it into the
 * screen found from an anchor point.
 */
#include "panels/MenuPanelPlacement.h"

#include "platform/ScreenInfo.h"

#include <algorithm>

namespace kiroa::menuPlacement {

QRectF belowIcon(const QRectF& icon, const QSizeF& size, const ScreenInfo& screens) {
    const std::optional<ScreenGeometry> screen = screens.screenAtOrPrimary(icon.center());
    // The tray counts as being at the bottom when the icon's centre lies below the centre of the
    // available area. Without any screen the panel opens below the icon.
    const bool trayAtBottom = screen && icon.center().y() > screen->available.center().y();
    if (trayAtBottom)
        return {QPointF(icon.left(), icon.top() - iconGap - size.height()), size};
    return {QPointF(icon.left(), icon.bottom() + iconGap), size};
}

QRectF atPointer(const QPointF& pointer, const QSizeF& size) {
    return {QPointF(pointer.x(), pointer.y() - size.height()), size};
}

QRectF insideScreen(const QRectF& requested, const QPointF& anchor, const ScreenInfo& screens) {
    const std::optional<ScreenGeometry> screen = screens.screenAtOrPrimary(anchor);
    if (!screen)
        return requested;
    const QRectF area = screen->available;
    // x is clamped to the left margin first and then to the right, so the right clamp wins when
    // the panel is wider than the area. y is clamped to the bottom first and then to the top, so
    // the top wins. In a 1000-high area, a 1200-high panel gets y = 4.
    double x = std::max(requested.x(), area.left() + margin);
    x = std::min(x, area.right() - requested.width() - margin);
    double y = std::min(requested.y(), area.bottom() - requested.height() - margin);
    y = std::max(y, area.top() + margin);
    return {QPointF(x, y), requested.size()};
}

}  // namespace kiroa::menuPlacement
