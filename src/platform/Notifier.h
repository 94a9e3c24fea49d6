#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <memory>

namespace kiroa {

// User notifications: a banner with the default sound, and the user's click on it.
class Notifier : public QObject {
    Q_OBJECT

public:
    struct Notification {
        QString title;
        QString body;
        // Handed back by `activated` when the user clicks the notification.
        QVariantMap userInfo;
    };

    using QObject::QObject;

    // Shows the notification at once. Where no notification service runs, nothing happens.
    virtual void post(const Notification& notification) = 0;

signals:
    // The user clicked a notification posted through this object.
    void activated(const QVariantMap& userInfo);
};

// Notifications through the desktop's notification service on the session bus.
std::unique_ptr<Notifier> createNotifier();

}  // namespace kiroa
