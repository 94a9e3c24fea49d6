/*
 * Converts the routing part of the configuration between JSON and RoutingSettings, and checks
 * service addresses. fromFile is lenient: values of the wrong shape become empty objects or
 * strings, so bad entries drop out instead of failing the load. connectionsJson and rolesJson
 * write the same shapes that fromFile reads back.
 */
#include "config/ConnectionSettings.h"

#include <QUrl>

namespace kiroa {
namespace {

QString stringValue(const QJsonObject& object, QStringView key) {
    const QJsonValue value = object.value(key);
    // A non-string value becomes empty, which each caller treats the same as a missing key.
    return value.isString() ? value.toString() : QString();
}

}  // namespace

RoutingSettings RoutingSettings::fromFile(const QJsonObject& file) {
    RoutingSettings settings;
    const QJsonObject connections = file.value(u"connections").toObject();
    for (auto it = connections.begin(); it != connections.end(); ++it) {
        const QJsonObject entry = it.value().toObject();
        const QString baseURL = stringValue(entry, u"base_url");
        // A connection without a base_url is dropped, so a role naming it no longer counts in
        // routesAnyRole.
        if (baseURL.isEmpty())
            continue;
        ConnectionEntry connection{baseURL, std::nullopt};
        if (const QString token = stringValue(entry, u"token"); !token.isEmpty())
            connection.token = token;
        settings.connections.insert(it.key(), connection);
    }
    const QJsonObject roles = file.value(u"roles").toObject();
    for (auto it = roles.begin(); it != roles.end(); ++it) {
        // A non-string value converts to an empty string here, so object entries fall through to
        // the check below.
        if (it.value().toString() == QLatin1String("off")) {
            settings.roles.insert(it.key(), RoleEntry{true, QString(), QString()});
            continue;
        }
        const QJsonObject entry = it.value().toObject();
        const QString connection = stringValue(entry, u"connection");
        if (connection.isEmpty())
            continue;
        // The model may be empty; only the connection name is required.
        settings.roles.insert(it.key(), RoleEntry{false, connection, stringValue(entry, u"model")});
    }
    return settings;
}

QJsonObject RoutingSettings::connectionsJson() const {
    QJsonObject object;
    for (auto it = connections.cbegin(); it != connections.cend(); ++it) {
        QJsonObject entry{{QStringLiteral("base_url"), it->baseURL}};
        if (it->token && !it->token->isEmpty())
            entry.insert(QStringLiteral("token"), *it->token);
        object.insert(it.key(), entry);
    }
    return object;
}

QJsonObject RoutingSettings::rolesJson() const {
    QJsonObject object;
    for (auto it = roles.cbegin(); it != roles.cend(); ++it) {
        if (it->off) {
            object.insert(it.key(), QStringLiteral("off"));
            continue;
        }
        object.insert(it.key(), QJsonObject{{QStringLiteral("connection"), it->connection},
                                            {QStringLiteral("model"), it->model}});
    }
    return object;
}

bool RoutingSettings::routesAnyRole() const {
    for (const RoleEntry& role : roles) {
        // Roles that are off, or that name a connection not in the map, do not count; a "heavy"
        // role pointing at a dropped connection leaves this false.
        if (!role.off && connections.contains(role.connection))
            return true;
    }
    return false;
}

bool isServiceURL(const QString& text) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

}  // namespace kiroa
