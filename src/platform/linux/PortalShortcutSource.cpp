/*
 * Binds the push-to-talk hotkey as a global shortcut through the desktop portal over D-Bus and
 * turns the portal's shortcut signals into press and release events. Construction starts a chain
 * of asynchronous requests: CreateSession, then BindShortcuts. Each request is answered through a
 * Response signal on its own request object. request() sets up the listener and the call, and each
 * response handler starts the next step. A fallback source handles keys until binding succeeds;
 * any failed call or refused answer ends in giveUp, and settled reports either outcome.
 */
#include "platform/linux/PortalShortcutSource.h"

#include <QDBusAbstractInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QRandomGenerator>

namespace kiroa {

namespace {

// The well-known name, object path and interface of the portal, used for every method call; the
// signal listeners leave the name empty.
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

// The portal's object paths and handles arrive as strings from some portals and as object paths
// from others.
QString handleText(const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

}  // namespace

// The Response signal of one portal request object, and the shortcut signals of the portal. An
// empty service name matches them from any sender, which spares the blocking owner look-up a
// well-known name would cost.
class PortalRequestSignals final : public QDBusAbstractInterface {
    Q_OBJECT

public:
    PortalRequestSignals(const QDBusConnection& bus, const QString& path, QObject* parent)
        : QDBusAbstractInterface(QString(), path, "org.freedesktop.portal.Request", bus, parent) {}

signals:
    void Response(uint response, const QVariantMap& results);
};

class PortalShortcutSignals final : public QDBusAbstractInterface {
    Q_OBJECT

public:
    // Listens on the portal's main object, where the signals of every session arrive; signalled()
    // picks out this source's session.
    PortalShortcutSignals(const QDBusConnection& bus, QObject* parent)
        : QDBusAbstractInterface(QString(), portalPath, "org.freedesktop.portal.GlobalShortcuts",
                                 bus, parent) {}

signals:
    void Activated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp,
                   const QVariantMap& options);
    void Deactivated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp,
                     const QVariantMap& options);
};

// The same id is bound, looked for in the bind answer and matched against each signal, so all
// three uses must agree.
const QString PortalShortcutSource::shortcutId = QStringLiteral("push-to-talk");

PortalShortcutSource::PortalShortcutSource(KeyEventHandler handler, HotkeyShortcut shortcut,
                                           QDBusConnection bus,
                                           const KeyEventSourceFactory& fallback)
    : handler(std::move(handler)), shortcut(std::move(shortcut)), bus(std::move(bus)) {
    standIn = fallback(this->handler, this->shortcut);
    if (!this->bus.isConnected()) {
        // Queued so that settled is emitted after the constructor returns, once the caller has had
        // the chance to connect to it.
        QMetaObject::invokeMethod(this, &PortalShortcutSource::giveUp, Qt::QueuedConnection);
        return;
    }
    registerPortalShortcutTypes();
    // The shortcut signals are matched to the relay by their argument types' names, which Qt
    // knows only for registered types.
    qRegisterMetaType<QDBusObjectPath>();
    auto* events = new PortalShortcutSignals(this->bus, this);
    connect(events, &PortalShortcutSignals::Activated, this,
            [this](const QDBusObjectPath& session, const QString& id) {
                signalled(session.path(), id, true);
            });
    connect(events, &PortalShortcutSignals::Deactivated, this,
            [this](const QDBusObjectPath& session, const QString& id) {
                signalled(session.path(), id, false);
            });
    // Names the session object the portal creates; request() adds a separate handle_token for the
    // request object itself.
    const QString token = QStringLiteral("kiroa%1").arg(QRandomGenerator::global()->generate());
    request(QStringLiteral("CreateSession"), {}, {{QStringLiteral("session_handle_token"), token}},
            &PortalShortcutSource::sessionCreated);
}

// Only a session handle the portal reported is closed. The call is sent without waiting for a
// reply, since the object is going away.
PortalShortcutSource::~PortalShortcutSource() {
    if (session.isEmpty())
        return;
    bus.send(QDBusMessage::createMethodCall(portalService, session,
                                            QStringLiteral("org.freedesktop.portal.Session"),
                                            QStringLiteral("Close")));
}

void PortalShortcutSource::request(const QString& method, QList<QVariant> arguments,
                                   QVariantMap options,
                                   void (PortalShortcutSource::*onResponse)(uint,
                                                                            const QVariantMap&)) {
    // The portal answers on a request object whose path it derives from our unique name and the
    // token; listening there before calling leaves no gap for the answer to slip through.
    const QString token = QStringLiteral("kiroa%1").arg(QRandomGenerator::global()->generate());
    // For example, the unique name ":1.42" becomes "1_42", so the token "kiroa7" gives the request
    // path /org/freedesktop/portal/desktop/request/1_42/kiroa7.
    QString sender = bus.baseService().mid(1);
    sender.replace(u'.', u'_');
    options.insert(QStringLiteral("handle_token"), token);
    // The previous request may be the one whose Response is being handled.
    if (pending)
        pending->deleteLater();
    // Only the latest request is listened to; once the old object is deleted, a Response at an
    // earlier request path is no longer received.
    pending = new PortalRequestSignals(
        bus, QStringLiteral("%1/request/%2/%3").arg(portalPath, sender, token), this);
    connect(pending, &PortalRequestSignals::Response, this, onResponse);

    QDBusMessage message =
        QDBusMessage::createMethodCall(portalService, portalPath, shortcutsInterface, method);
    arguments.append(options);
    message.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                // The immediate reply carries only the request handle, and the real answer comes
                // later through Response, so only a failed call matters here.
                const QDBusPendingReply<QDBusObjectPath> reply = *call;
                if (reply.isError())
                    giveUp();
            });
}

void PortalShortcutSource::sessionCreated(uint response, const QVariantMap& results) {
    // The handle is kept before the answer is checked, so the destructor closes whatever session
    // the portal reported, even when this source gives up.
    session = handleText(results.value(QStringLiteral("session_handle")));
    if (response != 0 || session.isEmpty()) {
        giveUp();
        return;
    }
    const PortalShortcut wanted{shortcutId,
                                {{QStringLiteral("description"), shortcut.description},
                                 {QStringLiteral("preferred_trigger"), shortcut.preferredTrigger}}};
    // The arguments are the session, a one-element shortcut list and an empty parent window
    // identifier; request() appends the options map.
    request(QStringLiteral("BindShortcuts"),
            {QVariant::fromValue(QDBusObjectPath(session)),
             QVariant::fromValue(QList<PortalShortcut>{wanted}), QString()},
            {}, &PortalShortcutSource::shortcutsBound);
}

void PortalShortcutSource::shortcutsBound(uint response, const QVariantMap& results) {
    const QList<PortalShortcut> shortcuts =
        portalShortcutList(results.value(QStringLiteral("shortcuts")));
    // A successful answer whose list lacks this id still counts as a refusal.
    const bool ours = std::any_of(shortcuts.begin(), shortcuts.end(),
                                  [](const PortalShortcut& s) { return s.id == shortcutId; });
    if (response != 0 || !ours) {
        giveUp();
        return;
    }
    bound = true;
    standIn.reset();
    emit settled();
}

void PortalShortcutSource::signalled(const QString& sessionHandle, const QString& id,
                                     bool activated) {
    // Signals that arrive before binding, come from other sessions or carry other ids are dropped.
    // A repeat of the current state is dropped too, such as a second Activated with no Deactivated
    // between.
    if (!bound || sessionHandle != session || id != shortcutId || activated == held)
        return;
    // held is updated before the handler runs, so the state is already right should the handler
    // destroy this object.
    held = activated;
    // The handler may destroy this source.
    const KeyEventHandler deliver = handler;
    deliver(activated ? shortcut.press : shortcut.release);
}

void PortalShortcutSource::giveUp() {
    if (pending)
        pending->deleteLater();
    pending = nullptr;
    emit settled();
}

std::unique_ptr<KeyEventSource> installPortalKeyEventSource(KeyEventHandler handler,
                                                            const HotkeyShortcut& shortcut) {
    // Without a Wayland display no portal source is made, and the caller gets null.
    if (!qEnvironmentVariableIsSet("WAYLAND_DISPLAY"))
        return nullptr;
    return std::make_unique<PortalShortcutSource>(
        std::move(handler), shortcut, QDBusConnection::sessionBus(),
        [](KeyEventHandler local, const HotkeyShortcut&) {
            // The fallback ignores the shortcut and installs the local key source with the handler
            // it is given.
            return installLocalKeyEventSource(std::move(local));
        });
}

}  // namespace kiroa

#include "PortalShortcutSource.moc"
