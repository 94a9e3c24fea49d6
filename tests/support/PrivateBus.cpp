/*
 * Runs a dbus-daemon from a config written into a temporary folder, reads the address it prints,
 * hands out named connections to it, and closes them before stopping the daemon. FakeBusObject is
 * a virtual object: each message routed to its path is recorded, passed to the responder, and
 * answered with the reply arguments or a NotSupported error. serve stores the connection that
 * emitSignal later sends through.
 */
#include "support/PrivateBus.h"

#include <QFile>

namespace kiroa::test {

namespace {

// A session bus that lets anyone own any name and talk to anyone, and activates nothing.
QByteArray busConfig(const QString& socketDir) {
    // unix:dir makes the daemon create its socket inside socketDir, and the policy allows every
    // send, eavesdropping, and ownership of any name.
    return QByteArrayLiteral(
               "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
               "1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n"
               "  <type>session</type>\n"
               "  <listen>unix:dir=") +
           socketDir.toUtf8() +
           QByteArrayLiteral(
               "</listen>\n"
               "  <policy context=\"default\">\n"
               "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
               "    <allow eavesdrop=\"true\"/>\n"
               "    <allow own=\"*\"/>\n"
               "  </policy>\n"
               "</busconfig>\n");
}

}  // namespace

PrivateBus::PrivateBus() {
    const QString configPath = dir.filePath(QStringLiteral("bus.conf"));
    QFile config(configPath);
    // If the config cannot be written, the daemon never starts and busAddress stays empty.
    if (!config.open(QIODevice::WriteOnly) || config.write(busConfig(dir.path())) < 0)
        return;
    config.close();

    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--config-file=") + configPath, QStringLiteral("--nofork"),
                  QStringLiteral("--print-address")});
    if (!daemon.waitForStarted(5000))
        return;
    // Waits until a whole line is buffered, or until five seconds pass with no output;
    // --print-address writes the address as the first line.
    while (!daemon.canReadLine() && daemon.waitForReadyRead(5000)) {
    }
    // If no line arrived, this reads nothing and the address stays empty.
    busAddress = QString::fromUtf8(daemon.readLine()).trimmed();
}

PrivateBus::~PrivateBus() {
    // Disconnecting by name drops each connection this object made from Qt's registry before the
    // daemon goes away.
    for (const QString& name : std::as_const(connectionNames))
        QDBusConnection::disconnectFromBus(name);
    daemon.terminate();
    // terminate sends SIGTERM, and kill forces the exit if the daemon is still running after five
    // seconds.
    if (!daemon.waitForFinished(5000))
        daemon.kill();
}

QDBusConnection PrivateBus::connect() {
    const QString name =
        QStringLiteral("kiroa-test-%1-%2").arg(busAddress).arg(connectionNames.size());
    connectionNames.append(name);
    return QDBusConnection::connectToBus(busAddress, name);
}

bool FakeBusObject::serve(QDBusConnection connection, const QString& service, const QString& path) {
    bus = connection;
    objectPath = path;
    // registerService runs only if the object registered, so a false result can still leave the
    // object registered without the service name.
    return connection.registerVirtualObject(path, this) && connection.registerService(service);
}

void FakeBusObject::emitSignal(const QString& interface, const QString& name,
                               const QList<QVariant>& args) {
    QDBusMessage message = QDBusMessage::createSignal(objectPath, interface, name);
    message.setArguments(args);
    // Requires serve to have run first, since bus is set only there.
    bus->send(message);
}

QList<QDBusMessage> FakeBusObject::calls(const QString& member) const {
    QList<QDBusMessage> matching;
    for (const QDBusMessage& call : received) {
        if (member.isEmpty() || call.member() == member)
            matching.append(call);
    }
    return matching;
}

bool FakeBusObject::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    // Every message is recorded before it is answered, so calls() also lists the ones the
    // responder declines.
    received.append(message);
    const std::optional<QList<QVariant>> answer = respond(message);
    if (answer) {
        connection.send(message.createReply(*answer));
    } else {
        connection.send(message.createErrorReply(QDBusError::NotSupported,
                                                 QStringLiteral("the fake declines")));
    }
    // Returning true tells Qt the message was handled here.
    return true;
}

}  // namespace kiroa::test
