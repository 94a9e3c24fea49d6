/*
 * Tracks the desktop's reduce-motion setting through the portal's Settings interface, using two
 * settings: the appearance group's reduced-motion and GNOME's enable-animations. The initial
 * asynchronous Read replies and later SettingChanged signals both go through apply. apply keeps in
 * reducingSettings those settings that currently ask for less motion. Each setting has its own
 * entry, so one of them turning off does not remove an entry the other still holds. Without a
 * connected bus, nothing is read or subscribed.
 */
#include "platform/linux/PortalMotionPreference.h"

#include <QDBusAbstractInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace kiroa {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");

const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString reducedMotionKey = QStringLiteral("reduced-motion");
const QString gnomeInterfaceGroup = QStringLiteral("org.gnome.desktop.interface");
const QString enableAnimationsKey = QStringLiteral("enable-animations");

// The portal's "Read" wraps the value in one variant more than the signature says.
QVariant unwrap(QVariant value) {
    // The loop unwraps any depth: QDBusVariant(QDBusVariant(uint 1)) becomes uint 1.
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = qvariant_cast<QDBusVariant>(value).variant();
    return value;
}

}  // namespace

std::optional<bool> settingReducesMotion(const QString& group, const QString& key,
                                         const QVariant& value) {
    // Only the value 1 reduces motion; 0 or any other uint does not. A value of another type
    // yields nullopt, so apply leaves the earlier state in place.
    if (group == appearanceGroup && key == reducedMotionKey &&
        value.metaType() == QMetaType::fromType<uint>())
        return value.toUInt() == 1;
    // This setting is inverted: enable-animations false means motion is reduced.
    if (group == gnomeInterfaceGroup && key == enableAnimationsKey &&
        value.metaType() == QMetaType::fromType<bool>())
        return !value.toBool();
    // Settings other than these two yield nullopt, and apply ignores them.
    return std::nullopt;
}

// Receives the portal's change signal; see NotificationSignals for the empty service name.
class PortalSettingsSignals final : public QDBusAbstractInterface {
    Q_OBJECT

public:
    PortalSettingsSignals(const QDBusConnection& bus, QObject* parent)
        : QDBusAbstractInterface(QString(), portalPath, "org.freedesktop.portal.Settings", bus,
                                 parent) {}

signals:
    void SettingChanged(const QString& group, const QString& key, const QDBusVariant& value);
};

PortalMotionPreference::PortalMotionPreference(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), bus(bus) {
    if (!bus.isConnected())
        return;
    // The change signal is matched to the relay by its argument types' names, which Qt knows
    // only for registered types.
    qRegisterMetaType<QDBusVariant>();
    auto* events = new PortalSettingsSignals(bus, this);
    connect(events, &PortalSettingsSignals::SettingChanged, this,
            [this](const QString& group, const QString& key, const QDBusVariant& value) {
                // The signal's value may still hold a nested variant; apply unwraps it.
                apply(group, key, value.variant());
            });
    // Both reads go out at once. Their replies may arrive in either order, and each reply updates
    // only its own entry.
    read(appearanceGroup, reducedMotionKey);
    read(gnomeInterfaceGroup, enableAnimationsKey);
}

void PortalMotionPreference::read(const QString& group, const QString& key) {
    QDBusMessage message = QDBusMessage::createMethodCall(
        portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    message << group << key;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, group, key](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                const QDBusPendingReply<QDBusVariant> reply = *call;
                // An error reply, such as a portal that is not running or lacks the key, leaves
                // the set as it was.
                if (!reply.isError())
                    apply(group, key, reply.value().variant());
            });
}

void PortalMotionPreference::apply(const QString& group, const QString& key,
                                   const QVariant& value) {
    const std::optional<bool> reduces = settingReducesMotion(group, key, unwrap(value));
    if (!reduces)
        return;
    // The entry key joins group and key with a space, e.g. "org.freedesktop.appearance
    // reduced-motion".
    const QString setting = group + u' ' + key;
    // Insert and remove are idempotent, so the same value arriving from both Read and the signal
    // changes nothing.
    if (*reduces) {
        reducingSettings.insert(setting);
    } else {
        reducingSettings.remove(setting);
    }
}

std::unique_ptr<MotionPreference> createMotionPreference() {
    return std::make_unique<PortalMotionPreference>(QDBusConnection::sessionBus());
}

}  // namespace kiroa

#include "PortalMotionPreference.moc"
