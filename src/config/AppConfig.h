#pragma once

#include "config/ConnectionSettings.h"
#include "support/AppPaths.h"

#include <QMap>
#include <QString>
#include <QVariant>

#include <optional>

namespace kiroa {

// The user's settings: ~/.config/kiroa/config.json overlaid by the environment. A plain value;
// each holder keeps the copy it was built with.
struct AppConfig {
    std::optional<QString> apiKey;
    std::optional<QString> gatewayBaseURL;
    std::optional<QString> gatewayToken;
    QString characterID = QStringLiteral("kiro");
    // "persona_name" as written; without it she goes by her character's default name
    // (personaNameFor in persona/).
    std::optional<QString> personaName;
    std::optional<QString> personaPrompt;
    double mascotHeight = 200.0;
    QString voiceHotkey = QStringLiteral("rightCommand");
    std::optional<QString> voiceHints;
    QString outputDir;
    // Named connections and the roles routed to them; empty for a gateway-only file.
    RoutingSettings routing;
    // Whether fetch_url may read pages on this machine or the local network.
    bool allowLocalFetch = false;
    // Set when the configuration file is there but could not be read, or some of its values
    // have the wrong type: the sentence to show, naming the file, in place of the one for a
    // missing credential.
    std::optional<QString> fileProblem;

    bool operator==(const AppConfig&) const = default;

    // The default gateway written into a new configuration file.
    static QString defaultGatewayBaseURL();

    // Never fails: a missing file is created from the template, anything unreadable falls back
    // to the defaults (and sets fileProblem). Only a regular file of a sane size is read.
    static AppConfig load(const AppPaths& paths = AppPaths::forCurrentUser());

    // Merges `values` into the file: an invalid QVariant removes the key, anything else is set
    // as its JSON value. Keys not named are kept. A file that could not be read is kept beside
    // (config.json.unreadable-<time>) before the new one is written. False when the file could
    // not be written.
    static bool update(const QMap<QString, QVariant>& values,
                       const AppPaths& paths = AppPaths::forCurrentUser());

    // A gateway with its token, an API key, or a role routed to a connection.
    bool hasCredentials() const;
};

}  // namespace kiroa
