/*
 * Runs a gnome-keyring-daemon serving the freedesktop Secret Service on a private session bus,
 * with its home, data and runtime folders in a temporary directory, and ends it on destruction.
 * The constructor stores in `why` the first step that fails and returns there, so later steps
 * assume every earlier one succeeded. The destructor acts only on a process that is still running.
 * ProcessSessionBus sets this process's session bus variable to a given address for its own
 * lifetime.
 */
#include "support/SecretServiceSession.h"

#include "support/GlibSessionBus.h"
#include "support/RunTask.h"

#include <QDBusConnectionInterface>
#include <QStandardPaths>

namespace kiroa::test {

ProcessSessionBus::ProcessSessionBus(const QString& address)
    : variable("DBUS_SESSION_BUS_ADDRESS", address.toUtf8()) {
    keepProcessWhenGlibSessionBusCloses();
}

SecretServiceSession::SecretServiceSession() {
    if (QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty()) {
        why = QStringLiteral("gnome-keyring-daemon is not installed");
        return;
    }
    if (bus.address().isEmpty()) {
        why = QStringLiteral("dbus-daemon did not start");
        return;
    }
    // The daemon gets the system environment but with HOME, the data folder and the runtime folder
    // inside the temporary directory, so the keyrings it creates stay there.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    environment.insert(QStringLiteral("HOME"), data.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), data.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), data.path());
    environment.remove(QStringLiteral("DISPLAY"));
    daemon.setProcessEnvironment(environment);
    daemon.start(QStringLiteral("gnome-keyring-daemon"),
                 {QStringLiteral("--foreground"), QStringLiteral("--components=secrets"),
                  QStringLiteral("--unlock")});
    if (!daemon.waitForStarted(5000)) {
        why = QStringLiteral("gnome-keyring-daemon did not start");
        return;
    }
    // The password of the new login keyring, which it creates unlocked (with an empty one it
    // creates none).
    daemon.write("kiroa-test-password");
    // With --unlock the daemon reads the password from standard input, and closing it marks where
    // the password ends.
    daemon.closeWriteChannel();
    QDBusConnection connection = bus.connect();
    // The process being started does not mean its name is on the bus yet, so this polls for up to
    // 15 seconds; on timeout the daemon's stderr is appended to the problem text.
    const bool registered = waitUntil(
        [&connection] {
            return connection.interface()->isServiceRegistered(
                QStringLiteral("org.freedesktop.secrets"));
        },
        std::chrono::seconds(15));
    if (!registered)
        why = QStringLiteral("the Secret Service did not appear on the bus: ") +
              QString::fromUtf8(daemon.readAllStandardError());
}

SecretServiceSession::~SecretServiceSession() {
    if (daemon.state() == QProcess::NotRunning)
        return;
    daemon.terminate();
    // terminate only asks the process to end; if it is still running after five seconds it is
    // killed, and the last wait lets the kill take effect.
    if (!daemon.waitForFinished(5000))
        daemon.kill();
    daemon.waitForFinished(5000);
}

}  // namespace kiroa::test
