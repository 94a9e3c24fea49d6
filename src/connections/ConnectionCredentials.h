#pragma once

#include "config/AppConfig.h"

#include <QMap>
#include <QString>

#include <qcoro/qcorotask.h>

namespace kiroa {

class SecretStore;

// The keyring item that holds the gateway's token, and the one of a named connection.
QString gatewaySecretName();
QString connectionSecretName(const QString& connection);

// `config` with every credential the file leaves out taken from the keyring: the gateway token
// and each connection's token. A connection with no credential anywhere keeps none.
QCoro::Task<AppConfig> withKeyringCredentials(AppConfig config, SecretStore& keyring);

// Where the credentials ended up after a save.
enum class CredentialPlace { keyring, file };

struct ConnectionsSave {
    // False when nothing was written; `problem` says why.
    bool saved = false;
    QString problem{};
    CredentialPlace place = CredentialPlace::keyring;
    // Why the keyring did not take a credential (it then went to the 0600 file).
    QString keyringProblem{};
};

// Writes the routing into the configuration file and the credentials into the keyring: the
// credentials typed now (`newCredentials`, by connection name), a "token" or "gateway_token"
// still in the file, which moves over. Where the keyring refuses, the credential stays in the
// file and the result says so. A base URL that is not http(s) with a host refuses the save.
QCoro::Task<ConnectionsSave> saveConnections(RoutingSettings routing,
                                             QMap<QString, QString> newCredentials,
                                             SecretStore& keyring, AppPaths paths);

}  // namespace kiroa
