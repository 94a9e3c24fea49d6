#include "platform/WindowMover.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QSet>
#include <QWindow>

#include <xcb/xcb.h>

#include <cmath>

namespace kiroa {

namespace {

// Sends the move straight to the X server and keeps its confirmation (the ConfigureNotify) from
// the toolkit, which would answer it with blocking requests; the owner's ordinary move after
// `settle` brings the toolkit up to date.
class X11WindowMover final : public WindowMover, public QAbstractNativeEventFilter {
public:
    explicit X11WindowMover(xcb_connection_t* connection) : connection(connection) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~X11WindowMover() override {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }
    Q_DISABLE_COPY_MOVE(X11WindowMover)

    bool moveQuietly(QWindow& window, QPoint position) override {
        if (!window.handle())
            return false;
        const auto id = xcb_window_t(window.winId());
        const double ratio = window.devicePixelRatio();
        const uint32_t values[] = {uint32_t(int32_t(std::lround(position.x() * ratio))),
                                   uint32_t(int32_t(std::lround(position.y() * ratio)))};
        quiet.insert(id);
        xcb_configure_window(connection, id, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
        xcb_flush(connection);
        return true;
    }

    void settle(QWindow& window) override {
        if (window.handle())
            quiet.remove(xcb_window_t(window.winId()));
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (quiet.isEmpty() || type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_CONFIGURE_NOTIFY)
            return false;
        return quiet.contains(reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window);
    }

private:
    xcb_connection_t* connection;
    QSet<xcb_window_t> quiet;
};

class DecliningWindowMover final : public WindowMover {
public:
    bool moveQuietly(QWindow&, QPoint) override { return false; }
    void settle(QWindow&) override {}
};

}  // namespace

std::unique_ptr<WindowMover> createWindowMover() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 && x11->connection())
        return std::make_unique<X11WindowMover>(x11->connection());
    return std::make_unique<DecliningWindowMover>();
}

}  // namespace kiroa
