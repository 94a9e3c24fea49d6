#include "platform/KeyEventSource.h"
#include "platform/linux/KeySymTranslator.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace kiroa {
namespace {

// Watches the key events Qt delivers to this application's windows. Under X11 and Wayland, Qt
// gives each key event the keysym of the key as its native virtual key.
class LocalKeyEventSource final : public QObject, public KeyEventSource {
public:
    explicit LocalKeyEventSource(KeyEventHandler handler) : handler(std::move(handler)) {
        QCoreApplication::instance()->installEventFilter(this);
    }

    bool seesOnlyOwnWindows() const override { return true; }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // A key event reaches the window first and is then passed along its widgets; the window
        // alone sees each key exactly once.
        if (!watched->isWindowType())
            return false;
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            return false;
        const auto* key = static_cast<const QKeyEvent*>(event);
        const std::optional<KeyEvent> translated = translator.translate(
            key->nativeVirtualKey(), event->type() == QEvent::KeyPress, key->isAutoRepeat());
        if (translated) {
            // The handler may destroy this source.
            const KeyEventHandler deliver = handler;
            deliver(*translated);
        }
        return false;
    }

private:
    KeyEventHandler handler;
    KeySymTranslator translator;
};

}  // namespace

std::unique_ptr<KeyEventSource> installLocalKeyEventSource(KeyEventHandler handler) {
    if (!QCoreApplication::instance())
        return nullptr;
    return std::make_unique<LocalKeyEventSource>(std::move(handler));
}

}  // namespace kiroa
