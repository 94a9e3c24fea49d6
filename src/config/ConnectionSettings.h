#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>

#include <optional>

namespace kiroa {

// A service the user already has: an OpenAI-compatible base URL and, where it needs one, a
// credential. The credential comes from the file's "token" or from the desktop keyring.
struct ConnectionEntry {
    QString baseURL;
    std::optional<QString> token;

    bool operator==(const ConnectionEntry&) const = default;
};

// Where one role's requests go: a named connection and a model, or nowhere ("off").
struct RoleEntry {
    bool off = false;
    QString connection;
    QString model;

    bool operator==(const RoleEntry&) const = default;
};

// The "connections" and "roles" keys of the configuration file. A role without an entry goes to
// the gateway.
struct RoutingSettings {
    QMap<QString, ConnectionEntry> connections;
    // By role name ("light", "heavy", "search", "transcribe", "image").
    QMap<QString, RoleEntry> roles;

    bool operator==(const RoutingSettings&) const = default;

    // Reads the two keys field by field: a connection without a usable base URL and a role
    // entry of another shape are left out, the rest stays.
    static RoutingSettings fromFile(const QJsonObject& file);
    // The file's values; connections without a token carry no "token" key.
    QJsonObject connectionsJson() const;
    QJsonObject rolesJson() const;

    // True when at least one role names a connection that exists.
    bool routesAnyRole() const;
};

// An address a request may go to: http or https with a host.
bool isServiceURL(const QString& text);

}  // namespace kiroa
