#pragma once

#include "llm/CancellationToken.h"
#include "llm/ModelRole.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace kiroa {

struct GatewayPost {
    ModelRole role = ModelRole::light;
    // Appended to the endpoint's base URL as plain text, e.g. "/chat/completions".
    QString path{};
    QByteArray contentType = "application/json";
    QByteArray body{};
    std::chrono::milliseconds timeout{std::chrono::seconds(120)};
    CancellationTokenPtr cancellation{};
    // How much of a failed reply's body its error quotes when the body carries no error message.
    qsizetype errorExcerptBytes = 400;
};

// POSTs to the gateway endpoint of `post.role` with the bearer credential and returns the body of
// a 200 reply. Throws OpenAIError::noAPIKey before sending when no credential is configured,
// TransportError(invalidURL) before sending when base URL and path form no valid URL, the status
// mapping's OpenAIError for any other status, and TransportError for transfer failures.
QCoro::Task<QByteArray> postToGateway(GatewayPost post);

}  // namespace kiroa
