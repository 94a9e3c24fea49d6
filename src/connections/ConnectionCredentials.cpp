/*
 * Moves connection and gateway credentials between the configuration file and the desktop keyring.
 * On load, withKeyringCredentials fills each token the file leaves out from the keyring item named
 * by gatewaySecretName or connectionSecretName. On save, saveConnections validates every
 * connection first. It then writes credentials to the keyring, asks the keyring to drop the items
 * of connections that disappeared, moves a gateway token found in the file over, and finally
 * writes the routing to the file. A keyring refusal is recorded in the shared ConnectionsSave
 * result, and the credential is handed back for the file instead.
 */
#include "connections/ConnectionCredentials.h"

#include "platform/SecretStore.h"

#include <QJsonObject>

namespace kiroa {

QString gatewaySecretName() {
    return QStringLiteral("gateway");
}

QString connectionSecretName(const QString& connection) {
    return QStringLiteral("connection/") + connection;
}

namespace {

// Puts a secret into the keyring; where it refuses, notes why in `result` and hands the secret
// back for the file.
QCoro::Task<std::optional<QString>> storeSecret(SecretStore& keyring, QString name, QString secret,
                                                ConnectionsSave& result) {
    const SecretWrite write = co_await keyring.write(std::move(name), secret);
    if (write.stored)
        co_return std::nullopt;
    // Any single refusal marks the whole save as file-placed; with several refusals,
    // keyringProblem holds the last one's reason.
    result.place = CredentialPlace::file;
    result.keyringProblem = write.problem;
    co_return secret;
}

}  // namespace

QCoro::Task<AppConfig> withKeyringCredentials(AppConfig config, SecretStore& keyring) {
    if (!config.gatewayToken) {
        QString name = gatewaySecretName();
        const SecretRead read = co_await keyring.read(std::move(name));
        // A keyring error, a missing item or an empty secret all leave the token unset, the same
        // as having none.
        if (read.status == SecretRead::Status::found && !read.secret.isEmpty())
            config.gatewayToken = read.secret;
    }
    for (auto it = config.routing.connections.begin(); it != config.routing.connections.end();
         ++it) {
        // A token already in the file wins; the keyring is read only for connections without one,
        // one after another.
        if (it->token)
            continue;
        QString name = connectionSecretName(it.key());
        const SecretRead read = co_await keyring.read(std::move(name));
        if (read.status == SecretRead::Status::found && !read.secret.isEmpty())
            it->token = read.secret;
    }
    co_return config;
}

QCoro::Task<ConnectionsSave> saveConnections(RoutingSettings routing,
                                             QMap<QString, QString> newCredentials,
                                             SecretStore& keyring, AppPaths paths) {
    // Every check runs before anything is written, so a bad entry leaves both the keyring and the
    // file untouched.
    for (auto it = routing.connections.cbegin(); it != routing.connections.cend(); ++it) {
        if (it.key().trimmed().isEmpty())
            co_return ConnectionsSave{false, QStringLiteral("接続の名前が空です。")};
        if (!isServiceURL(it->baseURL)) {
            co_return ConnectionsSave{
                false, QStringLiteral("「") + it.key() +
                           QStringLiteral("」のアドレスは http:// か https:// で始まり、ホスト名を"
                                          "含む必要があります。保存していません。")};
        }
    }

    const AppConfig before = AppConfig::load(paths);
    ConnectionsSave result{true};
    for (auto it = routing.connections.begin(); it != routing.connections.end(); ++it) {
        // value() gives an empty string when nothing was typed for this name, so the optional is
        // set at this point and emptiness decides. With nothing typed, the token the old file held
        // under the same name is used, which moves it into the keyring.
        std::optional<QString> credential = newCredentials.value(it.key());
        if (credential->isEmpty()) {
            const auto old = before.routing.connections.constFind(it.key());
            credential = old == before.routing.connections.cend() ? std::nullopt : old->token;
        }
        // The file entry drops its token unless storeSecret hands it back after a refusal. A
        // connection whose credential is not in the file and was not retyped gets no keyring
        // write, so its keyring item stays as it was.
        it->token = std::nullopt;
        if (credential && !credential->isEmpty()) {
            const QString name = connectionSecretName(it.key());
            it->token = co_await storeSecret(keyring, name, *credential, result);
        }
    }
    for (auto it = before.routing.connections.cbegin(); it != before.routing.connections.cend();
         ++it) {
        // Connections in the old file but absent from this save have their keyring item removed.
        if (!routing.connections.contains(it.key())) {
            const QString name = connectionSecretName(it.key());
            co_await keyring.remove(name);
        }
    }

    QMap<QString, QVariant> values{
        {QStringLiteral("connections"), routing.connectionsJson().toVariantMap()},
        {QStringLiteral("roles"), routing.rolesJson().toVariantMap()},
    };
    // The environment never sets the gateway token: what the record holds came from the file.
    if (before.gatewayToken) {
        const QString name = gatewaySecretName();
        const std::optional<QString> kept =
            co_await storeSecret(keyring, name, *before.gatewayToken, result);
        values.insert(QStringLiteral("gateway_token"), kept ? QVariant(*kept) : QVariant());
    }
    // The keyring changes above are already made when this write runs, so a failure here leaves
    // them in place.
    if (!AppConfig::update(values, paths)) {
        co_return ConnectionsSave{false, QStringLiteral("設定ファイルに書き込めませんでした。")};
    }
    co_return result;
}

}  // namespace kiroa
