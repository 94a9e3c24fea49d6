/*
 * Wraps one content widget, filling it edge to edge, in a frameless translucent always-on-top tool
 * window and forwards pointer enter and leave as the entered and left signals.
 */
#include "island/IslandWindow.h"

#include <QVBoxLayout>

namespace kiroa {

IslandWindow::IslandWindow(QWidget* content) {
    setObjectName(QStringLiteral("islandWindow"));
    setWindowTitle(QStringLiteral("Kiroa Island"));
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                   Qt::NoDropShadowWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // Showing it does not activate it, so the keyboard stays where it was.
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
}

void IslandWindow::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    emit entered();
}

void IslandWindow::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    emit left();
}

}  // namespace kiroa
