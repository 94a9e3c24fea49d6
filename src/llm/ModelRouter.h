#pragma once

#include "llm/LLMEndpoint.h"
#include "llm/ModelRole.h"

#include <QList>
#include <QMutex>
#include <QString>

#include <array>
#include <utility>

namespace kiroa {

struct AppConfig;

// Turns a role into the endpoint to call: the connection and model the configuration routes it
// to, or the gateway under the role's own name when it names none. One shared instance per
// process; configure and read it from any thread. Callers ask for the endpoint anew for every
// request, so a new configuration takes effect at the next one.
class ModelRouter final {
public:
    static ModelRouter& shared();

    void configure(const AppConfig& config);
    LLMEndpoint endpoint(ModelRole role) const;
    // Whether requests of `role` can be sent at all (see LLMEndpoint::usable).
    bool isAvailable(ModelRole role) const;
    // (label, description) per role in role order, e.g. ("light", "gateway light"),
    // ("search", "api.openai.com gpt-4.1-mini") or ("image", "off"). Never shows a credential.
    QList<std::pair<QString, QString>> routingTable() const;

    ModelRouter();
    Q_DISABLE_COPY_MOVE(ModelRouter)

private:
    mutable QMutex lock;
    std::array<LLMEndpoint, allModelRoles.size()> endpoints;
};

}  // namespace kiroa
