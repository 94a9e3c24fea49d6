/*
 * Lays out a widget at a given size, whether or not it has ever been shown, and renders it at
 * twice that resolution into a PNG. The file is written through QSaveFile, so it only replaces the
 * target on a successful commit. Any failing step returns false.
 */
#include "mascot/WidgetSnapshot.h"

#include <QImage>
#include <QLayout>
#include <QSaveFile>
#include <QWidget>

namespace kiroa {

bool writeWidgetSnapshot(QWidget& widget, QSize size, const QString& path,
                         std::optional<QColor> background) {
    if (size.isEmpty())
        return false;
    widget.resize(size);
    // A widget never shown has not laid out its children yet.
    widget.ensurePolished();
    if (QLayout* layout = widget.layout())
        layout->activate();
    QImage image(size * 2, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return false;
    image.setDevicePixelRatio(2);
    image.fill(background.value_or(Qt::transparent));
    widget.render(&image, {}, {}, QWidget::DrawChildren);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (!image.save(&file, "PNG")) {
        // Cancelling leaves any existing file at the path untouched.
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace kiroa
