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
    // Both the longest silence and the longest time in all.
    std::chrono::milliseconds timeout{std::chrono::seconds(120)};
    CancellationTokenPtr cancellation{};
    // How much of a failed reply's body its error quotes when the body carries no error message.
    qsizetype errorExcerptBytes = 400;
    // A longer answer fails with TransportError(answerTooLarge).
    qint64 maxAnswerBytes = 16 * 1024 * 1024;
};

// POSTs to the gateway endpoint of `post.role` with the bearer credential and returns the body of
// a 200 reply, with any copy of the credential in it masked. Throws OpenAIError::noAPIKey before
// sending when no credential is configured, TransportError(invalidURL) before sending when base
// URL and path form no valid URL, an OpenAIError naming the status for a redirect (never
// followed, so the credential stays with the configured host), the status mapping's OpenAIError
// for any other status, and TransportError for transfer failures.
QCoro::Task<QByteArray> postToGateway(GatewayPost post);

}  // namespace kiroa
