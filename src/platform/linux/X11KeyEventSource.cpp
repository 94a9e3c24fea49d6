#include "platform/KeyEventSource.h"
#include "platform/linux/KeySymTranslator.h"
#include "platform/linux/XInputDisplay.h"

#include <QSocketNotifier>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace kiroa {
namespace {

// Listens to XInput 2 raw key events on the root window: the server sends them to every client
// that asks, whichever window has the keyboard focus. Raw events carry no modifier state, so the
// translator keeps it from the key events themselves.
class X11KeyEventSource final : public KeyEventSource {
public:
    static std::unique_ptr<X11KeyEventSource> open(KeyEventHandler handler,
                                                   const QString& displayName);
    ~X11KeyEventSource() override;

private:
    struct Impl;
    explicit X11KeyEventSource(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
    std::unique_ptr<Impl> d;
};

struct X11KeyEventSource::Impl {
    Display* display = nullptr;
    int inputOpcode = 0;
    KeyEventHandler handler;
    KeySymTranslator translator;
    std::unique_ptr<QSocketNotifier> notifier;
    // Cleared when the source goes away, which a handler may cause in the middle of a batch.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    ~Impl() {
        *alive = false;
        notifier.reset();
        if (display)
            XCloseDisplay(display);
    }

    void dispatchPending();
    std::optional<KeyEvent> translate(XGenericEventCookie& cookie);
};

std::optional<KeyEvent> X11KeyEventSource::Impl::translate(XGenericEventCookie& cookie) {
    if (cookie.type != GenericEvent || cookie.extension != inputOpcode)
        return std::nullopt;
    if (cookie.evtype != XI_RawKeyPress && cookie.evtype != XI_RawKeyRelease)
        return std::nullopt;
    if (!XGetEventData(display, &cookie))
        return std::nullopt;
    const auto* raw = static_cast<const XIRawEvent*>(cookie.data);
    // The unshifted symbol of the first group names the physical key.
    const KeySym keysym = XkbKeycodeToKeysym(display, KeyCode(raw->detail), 0, 0);
    const std::optional<KeyEvent> event = translator.translate(
        quint32(keysym), cookie.evtype == XI_RawKeyPress, (raw->flags & XIKeyRepeat) != 0);
    XFreeEventData(display, &cookie);
    return event;
}

void X11KeyEventSource::Impl::dispatchPending() {
    // A handler may destroy this source, so neither it nor the flag may live in the source.
    const std::shared_ptr<bool> stillAlive = alive;
    const KeyEventHandler deliver = handler;
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MappingNotify) {
            XRefreshKeyboardMapping(&event.xmapping);
            continue;
        }
        const std::optional<KeyEvent> key = translate(event.xcookie);
        if (!key)
            continue;
        deliver(*key);
        if (!*stillAlive)
            return;
    }
}

std::unique_ptr<X11KeyEventSource> X11KeyEventSource::open(KeyEventHandler handler,
                                                           const QString& displayName) {
    const std::optional<XInputDisplay> input = openXInputDisplay(displayName);
    if (!input)
        return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->handler = std::move(handler);
    impl->display = input->display;
    impl->inputOpcode = input->opcode;
    selectRawEvents(impl->display, {XI_RawKeyPress, XI_RawKeyRelease});
    XSync(impl->display, False);

    Impl* const raw = impl.get();
    raw->notifier =
        std::make_unique<QSocketNotifier>(ConnectionNumber(raw->display), QSocketNotifier::Read);
    QObject::connect(raw->notifier.get(), &QSocketNotifier::activated, raw->notifier.get(),
                     [raw] { raw->dispatchPending(); });
    return std::unique_ptr<X11KeyEventSource>(new X11KeyEventSource(std::move(impl)));
}

X11KeyEventSource::~X11KeyEventSource() = default;

}  // namespace

std::unique_ptr<KeyEventSource> installX11KeyEventSource(KeyEventHandler handler,
                                                         const QString& displayName) {
    return X11KeyEventSource::open(std::move(handler), displayName);
}

bool globalKeyListeningAvailable() {
    // Wayland lets no client see the keys of another; an X display there (Xwayland) would only
    // show the keys typed into other X clients.
    return !qEnvironmentVariableIsSet("WAYLAND_DISPLAY") && qEnvironmentVariableIsSet("DISPLAY");
}

std::unique_ptr<KeyEventSource> installGlobalKeyEventSource(KeyEventHandler handler) {
    if (!globalKeyListeningAvailable())
        return nullptr;
    return installX11KeyEventSource(std::move(handler), QString());
}

QList<KeyEventSourceFactory> platformKeyEventSources() {
    return {[](KeyEventHandler handler, const HotkeyShortcut&) {
                return installGlobalKeyEventSource(std::move(handler));
            },
            installPortalKeyEventSource,
            [](KeyEventHandler handler, const HotkeyShortcut&) {
                return installLocalKeyEventSource(std::move(handler));
            }};
}

void openInputMonitoringSettings() {}

}  // namespace kiroa
