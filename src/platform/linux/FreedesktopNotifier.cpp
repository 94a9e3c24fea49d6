/*
 * Posts notifications in two asynchronous D-Bus steps. post asks the server for its capabilities;
 * only on a successful reply does send issue Notify, escaping the body when the server reports
 * body markup. The id the server returns is stored with the notification's user info in shown.
 * ActionInvoked for the "default" action looks that id up and emits activated, and
 * NotificationClosed drops the id. Without a connected bus, the constructor subscribes to nothing
 * and post returns at once.
 */
#include "platform/linux/FreedesktopNotifier.h"

#include <QCoreApplication>
#include <QDBusAbstractInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace kiroa {

namespace {

const QString notificationsService = QStringLiteral("org.freedesktop.Notifications");
const QString notificationsPath = QStringLiteral("/org/freedesktop/Notifications");
const QString notificationsInterface = QStringLiteral("org.freedesktop.Notifications");
const QString defaultAction = QStringLiteral("default");

}  // namespace

// Receives the service's signals. An empty service name matches them from any sender, which
// spares the blocking owner look-up a well-known name would cost.
class NotificationSignals final : public QDBusAbstractInterface {
    Q_OBJECT

public:
    NotificationSignals(const QDBusConnection& bus, QObject* parent)
        : QDBusAbstractInterface(QString(), notificationsPath, "org.freedesktop.Notifications", bus,
                                 parent) {}

signals:
    void ActionInvoked(uint id, const QString& action);
    void NotificationClosed(uint id, uint reason);
};

FreedesktopNotifier::FreedesktopNotifier(const QDBusConnection& bus, QObject* parent)
    : Notifier(parent), bus(bus) {
    if (!bus.isConnected())
        return;
    auto* events = new NotificationSignals(bus, this);
    connect(events, &NotificationSignals::ActionInvoked, this, &FreedesktopNotifier::actionInvoked);
    connect(events, &NotificationSignals::NotificationClosed, this, &FreedesktopNotifier::closed);
}

void FreedesktopNotifier::post(const Notification& notification) {
    if (!bus.isConnected())
        return;
    // Servers that understand markup in the body would read "&" or "<" of a file name as markup,
    // so the body is escaped exactly when the server says it uses markup.
    const QDBusMessage query =
        QDBusMessage::createMethodCall(notificationsService, notificationsPath,
                                       notificationsInterface, QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(query), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, notification](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                // If GetCapabilities fails, for example because no server runs, the notification
                // is dropped rather than sent with an unescaped body.
                const QDBusPendingReply<QStringList> capabilities = *call;
                if (capabilities.isError())
                    return;
                // For example, the body "a&b.txt" reaches a markup server as "a&amp;b.txt", while
                // other servers get it unchanged.
                send(notification, capabilities.value().contains(QStringLiteral("body-markup")));
            });
}

void FreedesktopNotifier::send(const Notification& notification, bool bodyMarkup) {
    QDBusMessage message = QDBusMessage::createMethodCall(
        notificationsService, notificationsPath, notificationsInterface, QStringLiteral("Notify"));
    const QVariantMap hints = {
        {QStringLiteral("sound-name"), QStringLiteral("message-new-instant")},
    };
    // Notify's arguments in order: the app name, replaces_id 0 (a new notification), an empty
    // icon, the summary, the body, the actions as key/label pairs, the hints, and an expiry of -1
    // (the server's default).
    message << QCoreApplication::applicationName() << uint(0) << QString() << notification.title
            << (bodyMarkup ? notification.body.toHtmlEscaped() : notification.body)
            << QStringList{defaultAction, QStringLiteral("開く")} << hints << int(-1);

    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, userInfo = notification.userInfo](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                const QDBusPendingReply<uint> id = *call;
                // The id is recorded only once the reply arrives, and the entry stays until
                // NotificationClosed names that id.
                if (!id.isError())
                    shown.insert(id.value(), userInfo);
            });
}

void FreedesktopNotifier::actionInvoked(uint id, const QString& action) {
    // Only "default" was offered in send; any other action key is ignored.
    if (action != defaultAction)
        return;
    // An id missing from shown emits nothing. The entry is kept after the click and removed only
    // by closed.
    const auto found = shown.constFind(id);
    if (found != shown.constEnd())
        emit activated(*found);
}

void FreedesktopNotifier::closed(uint id) {
    // The close reason is not used. Removing an id that is not present does nothing.
    shown.remove(id);
}

std::unique_ptr<Notifier> createNotifier() {
    return std::make_unique<FreedesktopNotifier>(QDBusConnection::sessionBus());
}

}  // namespace kiroa

#include "FreedesktopNotifier.moc"
