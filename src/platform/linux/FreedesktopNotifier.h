#pragma once

#include "platform/Notifier.h"

#include <QDBusConnection>
#include <QHash>

namespace kiroa {

// Notifications through org.freedesktop.Notifications: the click is the "default" action. Every
// call is asynchronous, so a missing or slow service never holds up the caller.
class FreedesktopNotifier final : public Notifier {
    Q_OBJECT

public:
    explicit FreedesktopNotifier(const QDBusConnection& bus, QObject* parent = nullptr);

    void post(const Notification& notification) override;

private:
    void send(const Notification& notification, bool bodyMarkup);
    void actionInvoked(uint id, const QString& action);
    void closed(uint id);

    QDBusConnection bus;
    // User info of the notifications on screen, by the service's id.
    QHash<uint, QVariantMap> shown;
};

}  // namespace kiroa
