/*
 * Derives the island's collapsed and expanded sizes and where it hangs, from a screen frame and an
 * optional notch.
 */
#include "island/IslandLayout.h"

#include <algorithm>

namespace kiroa {

QRectF IslandLayout::frame(bool isExpanded) const {
    const QSizeF size = isExpanded ? expanded : collapsed;
    return {centerX - size.width() / 2, screenTop, size.width(), size.height()};
}

IslandLayout islandLayout(std::optional<QRectF> screenFrame, std::optional<ScreenNotch> notch) {
    const QRectF screen = screenFrame.value_or(QRectF(0, 0, 1440, 900));
    IslandLayout layout;
    layout.screenTop = screen.top();
    double collapsedWidth = 220;
    if (notch && notch->topInset > 0 && !notch->leftArea.isEmpty() && !notch->rightArea.isEmpty()) {
        const double left = notch->leftArea.right();
        const double right = notch->rightArea.left();
        // For example, side areas ending at 600 and starting at 840 leave a 240 gap, giving a
        // 280-wide collapsed island centred on 720. Overlapping areas count as a zero gap, leaving
        // 40.
        collapsedWidth = std::max(0.0, right - left) + 40;
        layout.centerX = (left + right) / 2;
        layout.notchTop = notch->topInset;
    } else {
        layout.centerX = screen.center().x();
        layout.notchTop = 32;
    }
    layout.collapsed = {collapsedWidth, layout.notchTop + 24};
    // The expanded island is never narrower than 360, and both heights grow with notchTop.
    layout.expanded = {std::max(collapsedWidth, 360.0), layout.notchTop + 196};
    return layout;
}

}  // namespace kiroa
