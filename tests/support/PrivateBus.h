#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <optional>

namespace kiroa::test {

// A D-Bus daemon of the test's own: no services to activate, gone with the object.
class PrivateBus final {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Empty when the daemon did not start.
    QString address() const { return busAddress; }
    // A new connection of this process to the bus (each one has its own unique name).
    QDBusConnection connect();

private:
    QTemporaryDir dir;
    QProcess daemon;
    QString busAddress;
    QStringList connectionNames;
};

// One object of a fake service: records every method call on it and answers with `respond`.
class FakeBusObject final : public QDBusVirtualObject {
public:
    // Reply arguments for a call, or nothing for an error reply.
    using Responder = std::function<std::optional<QList<QVariant>>(const QDBusMessage&)>;

    explicit FakeBusObject(Responder respond) : respond(std::move(respond)) {}

    // Registers the object at `path` and takes the service name on `bus`.
    bool serve(QDBusConnection bus, const QString& service, const QString& path);
    // Emits a signal of this object.
    void emitSignal(const QString& interface, const QString& name, const QList<QVariant>& args);

    // The calls received so far, optionally only those of one method.
    QList<QDBusMessage> calls(const QString& member = {}) const;

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
    QString introspect(const QString&) const override { return {}; }

private:
    Responder respond;
    std::optional<QDBusConnection> bus;
    QString objectPath;
    QList<QDBusMessage> received;
};

}  // namespace kiroa::test
