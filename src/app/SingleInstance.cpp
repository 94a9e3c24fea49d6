/*
 * Gives one process per configuration folder a local socket named after that folder. A later
 * process connects and writes a reopen line, and so learns that an owner exists. The owner emits
 * reopenRequested for each connection.
 */
#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>

namespace kiroa {

// The key is "kiroa-" plus the first 16 hex digits of the SHA-256 of the folder path's UTF-8
// bytes, so equal paths give equal keys.
SingleInstance::SingleInstance(const QString& configDir, QObject* parent)
    : QObject(parent),
      key(QStringLiteral("kiroa-") +
          QString::fromLatin1(
              QCryptographicHash::hash(configDir.toUtf8(), QCryptographicHash::Sha256)
                  .toHex()
                  .left(16))) {}

SingleInstance::~SingleInstance() {
    close();
}

bool SingleInstance::notifyRunning() const {
    QLocalSocket socket;
    socket.connectToServer(key);
    // Waits up to 500 ms; no answer in that time counts as no running instance.
    if (!socket.waitForConnected(500))
        return false;
    socket.write("reopen\n");
    socket.waitForBytesWritten(500);
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::listen() {
    if (server)
        return true;
    server = new QLocalServer(this);
    // UserAccessOption limits the socket to the current user.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left behind by a crashed instance would block the name.
    QLocalServer::removeServer(key);
    if (!server->listen(key)) {
        delete server;
        server = nullptr;
        return false;
    }
    connect(server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            // Each socket deletes itself once the client disconnects; its content is never read.
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            emit reopenRequested();
        }
    });
    return true;
}

void SingleInstance::close() {
    if (!server)
        return;
    server->close();
    delete server;
    server = nullptr;
}

}  // namespace kiroa
