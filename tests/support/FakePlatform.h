/*
 * Test doubles for the platform seams. Each one either records what the code under test asked for
 * in public lists, or answers from public fields the test fills in. The notifier and the pointer
 * watch also let the test fire the events a real platform would send. Only the pointer watch has
 * lifetime rules, because its waits unregister themselves when dropped.
 */
#pragma once

#include "platform/FileRevealer.h"
#include "platform/MotionPreference.h"
#include "platform/Notifier.h"
#include "platform/PointerMotionWatch.h"
#include "platform/ScreenInfo.h"

#include <QList>
#include <QStringList>
#include <QUrl>

namespace kiroa::test {

// Keeps what was posted; `click` plays the user clicking a notification.
class FakeNotifier final : public Notifier {
public:
    void post(const Notification& notification) override { posted.append(notification); }
    void click(const QVariantMap& userInfo) { emit activated(userInfo); }

    QList<Notification> posted;
};

class FakeFileRevealer final : public FileRevealer {
public:
    void open(const QUrl& url) override { opened.append(url); }
    void reveal(const QString& path) override { revealed.append(path); }

    QList<QUrl> opened;
    QStringList revealed;
};

// Screens set by the test; the first one is the primary screen.
class FakeScreenInfo final : public ScreenInfo {
public:
    std::optional<ScreenGeometry> screenAt(const QPointF& point) const override {
        for (const ScreenGeometry& screen : screens) {
            // Checks each screen's available rectangle in list order, so the first screen that
            // contains the point wins where screens overlap.
            if (screen.available.contains(point))
                return screen;
        }
        return std::nullopt;
    }
    std::optional<ScreenGeometry> primaryScreen() const override {
        if (screens.isEmpty())
            return std::nullopt;
        return screens.first();
    }
    QList<ScreenGeometry> allScreens() const override { return screens; }

    QList<ScreenGeometry> screens;
};

class FakeMotionPreference final : public MotionPreference {
public:
    bool reduceMotion() const override { return reduce; }

    bool reduce = false;
};

// Answers the waits when the test says the pointer moved.
class FakePointerMotionWatch final : public PointerMotionWatch {
public:
    std::unique_ptr<Waiting> onNextMove(std::function<void()> moved) override {
        // The wait registers itself here, and the caller's handle owns it. Destroying the handle
        // unregisters the wait.
        auto wait = std::make_unique<Wait>(this, std::move(moved));
        waits.append(wait.get());
        return wait;
    }

    // Each call may drop its own wait, not another's.
    void pointerMoved() {
        // The whole list is taken before any callback runs. Waits added by a callback therefore
        // wait for the next move, and a callback that drops its own wait finds it already gone
        // from waits.
        for (Wait* wait : std::exchange(waits, {})) {
            // The callback is moved out first so it stays alive even if it destroys its own Wait.
            // Each wait fires at most once.
            const std::function<void()> call = std::move(wait->moved);
            call();
        }
    }
    qsizetype waiting() const { return waits.size(); }

private:
    struct Wait final : Waiting {
        Wait(FakePointerMotionWatch* owner, std::function<void()> moved)
            : owner(owner), moved(std::move(moved)) {}
        // Unregisters from the owner, so the owner must still exist when a Wait is destroyed.
        ~Wait() override { owner->waits.removeOne(this); }
        FakePointerMotionWatch* owner;
        std::function<void()> moved;
    };
    QList<Wait*> waits;
};

}  // namespace kiroa::test
