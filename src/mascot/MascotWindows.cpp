/*
 * Gives the mascot and bubble windows the same frameless, translucent, always-on-top tool-window
 * setup, with the content filling a margin-free layout. Only the mascot window refuses focus, and
 * it reports each move as an offset.
 */
#include "mascot/MascotWindows.h"

#include <QMoveEvent>
#include <QVBoxLayout>

namespace kiroa {

namespace {

void configureFloatingWindow(QWidget& window, QWidget* content, Qt::WindowFlags extra) {
    window.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::NoDropShadowWindowHint | extra);
    window.setAttribute(Qt::WA_TranslucentBackground);
    // Showing either window leaves the active window where it was.
    window.setAttribute(Qt::WA_ShowWithoutActivating);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
}

}  // namespace

MascotWindow::MascotWindow(QWidget* content) {
    setObjectName(QStringLiteral("mascotWindow"));
    setWindowTitle(QStringLiteral("Kiroa Mascot"));
    configureFloatingWindow(*this, content, Qt::WindowDoesNotAcceptFocus);
}

void MascotWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // The offset from the previous position, e.g. (3, 0) for a three-pixel step to the right.
    emit moved(event->pos() - event->oldPos());
}

BubbleWindow::BubbleWindow(QWidget* content) {
    setObjectName(QStringLiteral("bubbleWindow"));
    setWindowTitle(QStringLiteral("Kiroa Bubble"));
    configureFloatingWindow(*this, content, {});
}

}  // namespace kiroa
