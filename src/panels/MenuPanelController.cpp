/*
 * Opens the menu panel either below the tray icon or at the pointer, places it through
 * menuPlacement so it stays on screen, and forwards the panel's signals as its own. Opening from
 * the icon toggles, opening at the pointer replaces any open panel. dismiss closes the panel and
 * forget drops it: it clears `view`, disconnects the panel and schedules its deletion, so signals
 * from a panel on its way out no longer reach the controller.
 */
#include "panels/MenuPanelController.h"

#include "panels/MenuPanelModel.h"
#include "panels/MenuPanelPlacement.h"

namespace kiroa {

MenuPanelController::MenuPanelController(const MenuPanelModel& model, const ScreenInfo& screens,
                                         QColor accent, QObject* parent)
    : QObject(parent), model(model), screens(screens), accent(accent) {}

MenuPanelController::~MenuPanelController() {
    delete view;
}

void MenuPanelController::toggleAtIcon(const QRect& icon) {
    if (isOpen()) {
        dismiss();
        return;
    }
    const QRectF iconFrame(icon);
    // The placement callback captures locals by reference; show calls it before returning.
    show([&](QSizeF size) { return menuPlacement::belowIcon(iconFrame, size, screens); },
         iconFrame.center());
}

void MenuPanelController::showAtPointer(const QPoint& pointer) {
    dismiss();
    show([&](QSizeF size) { return menuPlacement::atPointer(pointer, size); }, pointer);
}

void MenuPanelController::dismiss() {
    if (view)
        view->close();
    forget();
}

// onWillShow runs before the new panel exists.
void MenuPanelController::show(const std::function<QRectF(QSizeF)>& requestFor,
                               const QPointF& anchor) {
    if (onWillShow)
        onWillShow();
    view = new MenuPanelView(model, accent);
    MenuPanelView* panel = view;
    connect(panel, &MenuPanelView::commandChosen, this, [this](MenuCommand command) {
        // The panel lets go of the pointer and the keyboard before the command opens anything.
        if (command != MenuCommand::quit)
            dismiss();
        emit commandChosen(command);
    });
    connect(panel, &MenuPanelView::characterChosen, this, &MenuPanelController::characterChosen);
    connect(panel, &MenuPanelView::dreamChosen, this, [this](const QString& text) {
        dismiss();
        emit dreamChosen(text);
    });
    connect(panel, &MenuPanelView::dismissRequested, this, &MenuPanelController::dismiss);
    connect(panel, &MenuPanelView::pressedOutside, this, &MenuPanelController::pressedOutside);
    // Only the panel that is still current is forgotten, so a late close from a replaced panel
    // cannot drop the new one.
    connect(panel, &MenuPanelView::closed, this, [this, panel] {
        if (view == panel)
            forget();
    });
    connect(panel, &MenuPanelView::contentSizeChanged, this, &MenuPanelController::contentResized);

    // The panel is sized to its content first so the placement gets its real size; insideScreen
    // then keeps the frame on screen near the anchor.
    panel->adjustSize();
    const QRectF frame =
        menuPlacement::insideScreen(requestFor(QSizeF(panel->size())), anchor, screens);
    panel->move(frame.topLeft().toPoint());
    panel->show();
    panel->raise();
    panel->activateWindow();
    panel->setFocus(Qt::PopupFocusReason);
}

void MenuPanelController::contentResized(QSize size) {
    // Nothing happens once the panel is gone or when the reported height is zero or less.
    if (!view || size.height() <= 0)
        return;
    // The top edge stays where it is and the panel grows or shrinks below it, unless that would
    // leave the visible area.
    const QRectF requested(QPointF(view->pos()), QSizeF(size));
    const QRectF frame = menuPlacement::insideScreen(requested, requested.topLeft(), screens);
    // An unchanged frame returns without setGeometry or repaint.
    if (frame.toRect() == view->geometry())
        return;
    view->setGeometry(frame.toRect());
    view->repaint();
}

// `view` is cleared before disconnecting, and deleteLater is used because forget can run from
// inside one of the panel's own signals, such as closed.
void MenuPanelController::forget() {
    if (MenuPanelView* panel = view) {
        view.clear();
        panel->disconnect(this);
        panel->deleteLater();
    }
}

}  // namespace kiroa
