#pragma once

#include "platform/FileRevealer.h"
#include "platform/MotionPreference.h"
#include "platform/Notifier.h"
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

}  // namespace kiroa::test
