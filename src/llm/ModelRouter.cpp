#include "llm/ModelRouter.h"

#include "app/AppConfig.h"

#include <QMutexLocker>
#include <QUrl>

namespace kiroa {

ModelRouter& ModelRouter::shared() {
    static ModelRouter router;
    return router;
}

void ModelRouter::configure(const AppConfig& config) {
    const QString baseURL = config.gatewayBaseURL.value_or(QString());
    const QString token = config.gatewayToken.value_or(QString());
    QMutexLocker locker(&lock);
    gatewayBaseURL = baseURL;
    gatewayToken = token;
    configProblem = config.fileProblem;
}

LLMEndpoint ModelRouter::endpoint(ModelRole role) const {
    QString baseURL;
    QString token;
    std::optional<QString> problem;
    {
        QMutexLocker locker(&lock);
        baseURL = gatewayBaseURL;
        token = gatewayToken;
        problem = configProblem;
    }
    return LLMEndpoint{baseURL, token, modelRoleName(role), true, problem};
}

QList<std::pair<QString, QString>> ModelRouter::routingTable() const {
    QList<std::pair<QString, QString>> rows;
    for (const ModelRole role : allModelRoles) {
        const LLMEndpoint e = endpoint(role);
        QString provider = QStringLiteral("gateway");
        if (!e.isGateway) {
            const QUrl url(e.baseURL);
            provider = url.isValid() && !url.host().isEmpty() ? url.host() : e.baseURL;
        }
        rows.append({modelRoleName(role), provider + u' ' + e.model});
    }
    return rows;
}

}  // namespace kiroa
