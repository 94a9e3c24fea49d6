#pragma once

#include "support/PrivateBus.h"
#include "support/ScopedEnvironment.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace kiroa::test {

// A freedesktop Secret Service of the test's own: gnome-keyring-daemon with an unlocked login
// keyring, on a private session bus, keeping its keyrings in a temporary folder. Gone with the
// object.
// This process's session bus is `address` for the object's lifetime.
class ProcessSessionBus final {
public:
    explicit ProcessSessionBus(const QString& address);

private:
    ScopedEnvironment variable;
};

class SecretServiceSession final {
public:
    SecretServiceSession();
    ~SecretServiceSession();
    SecretServiceSession(const SecretServiceSession&) = delete;
    SecretServiceSession& operator=(const SecretServiceSession&) = delete;

    // Empty when the service is running; else why it is not (missing programs included).
    const QString& problem() const { return why; }
    QString busAddress() const { return bus.address(); }

private:
    PrivateBus bus;
    QTemporaryDir data;
    QProcess daemon;
    QString why;
};

}  // namespace kiroa::test
