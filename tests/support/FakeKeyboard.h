#pragma once

#include "platform/KeyEventSource.h"

#include <algorithm>
#include <vector>

namespace kiroa::test {

// The key-event seam: every source installed through `factory()` receives what `send` sends.
class FakeKeyboard final {
public:
    // A factory whose sources this keyboard feeds; `refuse` makes it install nothing.
    KeyEventSourceFactory factory(bool refuse = false) {
        return [this, refuse](KeyEventHandler handler,
                              const HotkeyShortcut& shortcut) -> std::unique_ptr<KeyEventSource> {
            lastShortcut = shortcut;
            if (refuse)
                return nullptr;
            return std::make_unique<Source>(*this, std::move(handler));
        };
    }

    void send(const KeyEvent& event) {
        // A handler may remove sources, its own included.
        const std::vector<Source*> snapshot = sources;
        for (Source* source : snapshot) {
            if (std::find(sources.begin(), sources.end(), source) == sources.end())
                continue;
            const KeyEventHandler deliver = source->handler;
            deliver(event);
        }
    }

    std::size_t installedSources() const { return sources.size(); }

    // What the last installation was asked to watch.
    HotkeyShortcut lastShortcut;

private:
    struct Source final : KeyEventSource {
        Source(FakeKeyboard& keyboard, KeyEventHandler handler)
            : keyboard(keyboard), handler(std::move(handler)) {
            keyboard.sources.push_back(this);
        }
        ~Source() override { std::erase(keyboard.sources, this); }
        FakeKeyboard& keyboard;
        KeyEventHandler handler;
    };

    std::vector<Source*> sources;
};

inline KeyEvent keyDown(quint16 keyCode, quint64 flags = 0, bool isRepeat = false) {
    return KeyEvent{KeyEventType::keyDown, keyCode, flags, isRepeat};
}

inline KeyEvent keyUp(quint16 keyCode, quint64 flags = 0) {
    return KeyEvent{KeyEventType::keyUp, keyCode, flags, false};
}

inline KeyEvent flagsChanged(quint16 keyCode, quint64 flags) {
    return KeyEvent{KeyEventType::flagsChanged, keyCode, flags, false};
}

}  // namespace kiroa::test
