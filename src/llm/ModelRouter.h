#pragma once

#include "llm/LLMEndpoint.h"
#include "llm/ModelRole.h"

#include <QList>
#include <QMutex>
#include <QString>

#include <utility>

namespace kiroa {

struct AppConfig;

// Turns a role into the endpoint to call. One shared instance per process; configure and read it
// from any thread. Callers ask for the endpoint anew for every request.
class ModelRouter final {
public:
    static ModelRouter& shared();

    void configure(const AppConfig& config);
    LLMEndpoint endpoint(ModelRole role) const;
    // (label, description) per role in role order, e.g. ("light", "gateway light").
    QList<std::pair<QString, QString>> routingTable() const;

    ModelRouter() = default;
    Q_DISABLE_COPY_MOVE(ModelRouter)

private:
    mutable QMutex lock;
    QString gatewayBaseURL;
    QString gatewayToken;
    std::optional<QString> configProblem;
};

}  // namespace kiroa
