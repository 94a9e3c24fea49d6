#pragma once

#include <QColor>
#include <QSize>
#include <QString>

#include <optional>

class QWidget;

namespace kiroa {

// Renders `widget` at `size` points with a device pixel ratio of 2 (an image of twice the size)
// over `background`, transparent without one, and saves it as a PNG file at `path`. Works on any
// platform, the offscreen one included, as it never reads back the screen. The file appears
// whole or not at all: false, and nothing written, on any failure.
bool writeWidgetSnapshot(QWidget& widget, QSize size, const QString& path,
                         std::optional<QColor> background = std::nullopt);

}  // namespace kiroa
