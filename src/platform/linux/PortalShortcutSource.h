#pragma once

#include "platform/KeyEventSource.h"
#include "platform/linux/PortalShortcutList.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <memory>

namespace kiroa {

class PortalRequestSignals;

// The hotkey as a global shortcut of the XDG desktop portal (org.freedesktop.portal.
// GlobalShortcuts): it opens a session, binds one shortcut with the hotkey as the preferred
// trigger and reports the portal's Activated and Deactivated signals as the hotkey's press and
// release. A source from `fallback` stands in from the start until the portal has bound the
// shortcut, and stays when the portal is missing, refuses or binds nothing.
class PortalShortcutSource final : public QObject, public KeyEventSource {
    Q_OBJECT

public:
    static const QString shortcutId;

    PortalShortcutSource(KeyEventHandler handler, HotkeyShortcut shortcut, QDBusConnection bus,
                         const KeyEventSourceFactory& fallback);
    // Closes the portal session.
    ~PortalShortcutSource() override;

    bool seesOnlyOwnWindows() const override { return !bound; }
    // Whether the portal has bound the shortcut.
    bool isBound() const { return bound; }

signals:
    // The portal answered: bound, or given up on.
    void settled();

private:
    // Calls `method` of the portal with a fresh request token as the last option and passes the
    // request's Response to `onResponse`, or gives up when the call fails.
    void request(const QString& method, QList<QVariant> arguments, QVariantMap options,
                 void (PortalShortcutSource::*onResponse)(uint, const QVariantMap&));
    void sessionCreated(uint response, const QVariantMap& results);
    void shortcutsBound(uint response, const QVariantMap& results);
    void signalled(const QString& sessionHandle, const QString& id, bool activated);
    void giveUp();

    KeyEventHandler handler;
    HotkeyShortcut shortcut;
    QDBusConnection bus;
    std::unique_ptr<KeyEventSource> standIn;
    QString session;
    PortalRequestSignals* pending = nullptr;
    bool bound = false;
    bool held = false;
};

}  // namespace kiroa
