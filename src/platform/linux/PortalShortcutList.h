#pragma once

#include <QDBusArgument>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace kiroa {

// One entry of the GlobalShortcuts portal's a(sa{sv}) shortcut lists: an id and its properties.
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut);
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut);

// Registers PortalShortcut and its list with Qt's D-Bus type system; needed before either is
// sent or read.
void registerPortalShortcutTypes();

// The shortcut list a portal put into an answer (the "shortcuts" of BindShortcuts' Response):
// empty unless `value` is a D-Bus argument of exactly the a(sa{sv}) signature, so whatever else a
// portal sends is never read as one.
QList<PortalShortcut> portalShortcutList(const QVariant& value);

}  // namespace kiroa
