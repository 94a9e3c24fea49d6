#pragma once

#include "llm/GatewayRequest.h"
#include "llm/LLMEndpoint.h"
#include "llm/ModelRole.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace kiroa {

struct ModelList {
    QStringList models;
    // Why the list could not be had; the model names can still be typed by hand.
    std::optional<QString> problem;
};

struct RoleCheck {
    bool ok = false;
    // "つながりました" or the service's own error message.
    QString message;
};

// Questions put to a service before its settings are saved: its model list and one small real
// request per role. Endpoints come from the caller, not from the router.
class ConnectionProbe final {
public:
    explicit ConnectionProbe(std::chrono::milliseconds timeout = std::chrono::seconds(20))
        : timeout(timeout) {}

    // GET base + "/models" and the ids of its "data" entries, sorted.
    QCoro::Task<ModelList> fetchModels(LLMEndpoint connection) const;
    // Chat roles send a one-word chat, search a web search through the responses endpoint,
    // transcribe half a second of silence; image asks the model list for the model, since a
    // picture costs time and money.
    QCoro::Task<RoleCheck> check(ModelRole role, LLMEndpoint endpoint) const;

private:
    QCoro::Task<RoleCheck> checkJson(LLMEndpoint endpoint, QString path, QJsonObject body) const;
    QCoro::Task<RoleCheck> checkTranscription(LLMEndpoint endpoint) const;
    QCoro::Task<RoleCheck> checkImage(LLMEndpoint endpoint) const;
    // Sends one check request; a failure becomes the service's message.
    static QCoro::Task<RoleCheck> send(GatewayPost post);

    std::chrono::milliseconds timeout;
};

}  // namespace kiroa
