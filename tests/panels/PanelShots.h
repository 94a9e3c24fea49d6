#pragma once

#include <QApplication>
#include <QDir>
#include <QPalette>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kiroa::test {

// A dark desktop palette, as a dark GNOME or KDE theme hands it to Qt.
inline QPalette darkPalette() {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2e));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Base, QColor(0x1f, 0x1f, 0x22));
    dark.setColor(QPalette::AlternateBase, QColor(0x33, 0x33, 0x36));
    dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::PlaceholderText, QColor(0x9a, 0x9a, 0xa0));
    dark.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3e));
    dark.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Highlight, QColor(0x35, 0x84, 0xe4));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::Link, QColor(0x78, 0xae, 0xed));
    dark.setColor(QPalette::Mid, QColor(0x48, 0x48, 0x4c));
    dark.setColor(QPalette::Dark, QColor(0x18, 0x18, 0x1a));
    dark.setColor(QPalette::Light, QColor(0x55, 0x55, 0x5a));
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(QPalette::Disabled, role, QColor(0x77, 0x77, 0x7c));
    return dark;
}

// Builds a fresh window with `make` under the light and then the dark palette, lays it out at
// `size` and saves "<name>_light.png" and "<name>_dark.png" in `folder`.
inline void shootInBothThemes(const QString& folder, const QString& name, QSize size,
                              const std::function<std::unique_ptr<QWidget>()>& make) {
    QDir().mkpath(folder);
    const QPalette original = QApplication::palette();
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkPalette() : original);
        std::unique_ptr<QWidget> window = make();
        window->resize(size);
        window->show();
        QCoreApplication::processEvents();
        const QString file = folder + u'/' + name +
                             (dark ? QStringLiteral("_dark.png") : QStringLiteral("_light.png"));
        EXPECT_TRUE(window->grab().save(file)) << file.toStdString();
    }
    QApplication::setPalette(original);
}

}  // namespace kiroa::test
