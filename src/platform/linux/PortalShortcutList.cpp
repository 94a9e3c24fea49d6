/*
 * Marshals PortalShortcut to and from D-Bus as an (sa{sv}) structure and unpacks the shortcut
 * lists a portal returns. Both types must be registered before any shortcut or list is sent or
 * read.
 */
#include "platform/linux/PortalShortcutList.h"

#include <QDBusMetaType>

namespace kiroa {

// The id goes first and the property map second, matching the (sa{sv}) element signature;
// operator>> reads them back in the same order.
QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

void registerPortalShortcutTypes() {
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
}

QList<PortalShortcut> portalShortcutList(const QVariant& value) {
    if (value.metaType() != QMetaType::fromType<QDBusArgument>())
        return {};
    const auto argument = value.value<QDBusArgument>();
    if (argument.currentSignature() != u"a(sa{sv})")
        return {};
    return qdbus_cast<QList<PortalShortcut>>(argument);
}

}  // namespace kiroa
