#pragma once

#include <QRectF>
#include <QSizeF>

#include <optional>

namespace kiroa {

// The camera notch at the top of a screen: the height of the strip it cuts out and the two
// usable areas to its left and right (global coordinates).
struct ScreenNotch {
    double topInset = 0;
    QRectF leftArea;
    QRectF rightArea;

    bool operator==(const ScreenNotch&) const = default;
};

// The island's two sizes and where it hangs: centred on `centerX`, its top edge on `screenTop`.
struct IslandLayout {
    QSizeF collapsed{220, 56};
    QSizeF expanded{360, 228};
    double centerX = 720;
    double screenTop = 0;
    // The height of the strip the notch takes (or would take) at the top of the island.
    double notchTop = 32;

    bool operator==(const IslandLayout&) const = default;

    // The island's frame in a state: it always touches the top of the screen.
    QRectF frame(bool expanded) const;
};

// The layout for a screen's frame (none: a 1440 × 900 screen at the origin) and its notch. A
// notch counts only with a top inset and both side areas; the collapsed island is then just
// wider than the notch and centred on it. Without one it is centred on the screen.
IslandLayout islandLayout(std::optional<QRectF> screenFrame, std::optional<ScreenNotch> notch);

}  // namespace kiroa
