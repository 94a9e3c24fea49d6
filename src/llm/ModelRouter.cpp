/*
 * Builds one endpoint per role from the application configuration and hands out copies of them
 * under a mutex. configure() computes the whole table before taking the lock and swaps it in at
 * once, so a reader sees either all old or all new routes, never a mix.
 */
#include "llm/ModelRouter.h"

#include "config/AppConfig.h"

#include <QMutexLocker>
#include <QUrl>

namespace kiroa {
namespace {

// A role without its own routing entry goes to the gateway, with the role name as the model and
// the configuration file's problem carried along. An entry that is off, or that names an unknown
// connection, yields an empty endpoint marked switched off. Otherwise the named connection is
// used, with the entry's model or, when that is empty, the role name.
LLMEndpoint routeFor(ModelRole role, const AppConfig& config) {
    const QString name = modelRoleName(role);
    const auto entry = config.routing.roles.constFind(name);
    if (entry == config.routing.roles.cend()) {
        return LLMEndpoint{config.gatewayBaseURL.value_or(QString()),
                           config.gatewayToken.value_or(QString()), name, true, config.fileProblem};
    }
    const auto connection = config.routing.connections.constFind(entry->connection);
    if (entry->off || connection == config.routing.connections.cend())
        return LLMEndpoint{QString(), QString(), name, false, std::nullopt, true};
    return LLMEndpoint{connection->baseURL, connection->token.value_or(QString()),
                       entry->model.isEmpty() ? name : entry->model, false};
}

}  // namespace

ModelRouter& ModelRouter::shared() {
    static ModelRouter router;
    return router;
}

// Before any configure(), each role's model is already its own name. The array is indexed by the
// role's enum value.
ModelRouter::ModelRouter() {
    for (const ModelRole role : allModelRoles)
        endpoints[size_t(role)].model = modelRoleName(role);
}

void ModelRouter::configure(const AppConfig& config) {
    // Routing is done outside the lock so readers wait only for the move.
    std::array<LLMEndpoint, allModelRoles.size()> routed;
    for (const ModelRole role : allModelRoles)
        routed[size_t(role)] = routeFor(role, config);
    QMutexLocker locker(&lock);
    endpoints = std::move(routed);
}

LLMEndpoint ModelRouter::endpoint(ModelRole role) const {
    QMutexLocker locker(&lock);
    return endpoints[size_t(role)];
}

bool ModelRouter::isAvailable(ModelRole role) const {
    return endpoint(role).usable();
}

QList<std::pair<QString, QString>> ModelRouter::routingTable() const {
    QList<std::pair<QString, QString>> rows;
    for (const ModelRole role : allModelRoles) {
        const LLMEndpoint e = endpoint(role);
        if (e.switchedOff) {
            rows.append({modelRoleName(role), QStringLiteral("off")});
            continue;
        }
        QString provider = QStringLiteral("gateway");
        if (!e.isGateway) {
            const QUrl url(e.baseURL);
            // A direct connection is labelled by its host. A URL that does not parse or has no
            // host is shown as written.
            provider = url.isValid() && !url.host().isEmpty() ? url.host() : e.baseURL;
        }
        rows.append({modelRoleName(role), provider + u' ' + e.model});
    }
    return rows;
}

}  // namespace kiroa
