#pragma once

#include "panels/MenuPanelView.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>

namespace kiroa {

class MenuPanelModel;
class ScreenInfo;

// Opens and closes the menu panel. A new panel is built for every opening (so every section
// starts closed), placed 4 points inside the visible area of its screen, and kept there as it
// grows or shrinks. A command closes the panel and is then handed on; choosing a character and
// the section toggles leave it open.
class MenuPanelController final : public QObject {
    Q_OBJECT

public:
    MenuPanelController(const MenuPanelModel& model, const ScreenInfo& screens, QColor accent,
                        QObject* parent = nullptr);
    ~MenuPanelController() override;
    Q_DISABLE_COPY_MOVE(MenuPanelController)

    // Runs before each opening; the shell refreshes the model in it.
    std::function<void()> onWillShow;

    // The open panel, null while closed.
    MenuPanelView* panel() const { return view; }
    bool isOpen() const { return view != nullptr; }

    // A click on the tray icon at `icon` (global coordinates): closes an open panel, otherwise
    // opens it under the icon (over it for a tray at the bottom of the screen).
    void toggleAtIcon(const QRect& icon);
    // Opens the panel growing up and to the right from `pointer`, closing an open one first.
    void showAtPointer(const QPoint& pointer);
    void dismiss();

signals:
    void commandChosen(kiroa::MenuCommand command);
    void characterChosen(const QString& id);
    void dreamChosen(const QString& fullText);
    // The press outside the panel that closed it (global coordinates).
    void pressedOutside(QPoint globalPosition, Qt::MouseButton button);

private:
    void show(const std::function<QRectF(QSizeF)>& requestFor, const QPointF& anchor);
    void contentResized(QSize size);
    void forget();

    const MenuPanelModel& model;
    const ScreenInfo& screens;
    QColor accent;
    QPointer<MenuPanelView> view;
};

}  // namespace kiroa
