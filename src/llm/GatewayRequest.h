#pragma once

#include "llm/CancellationToken.h"
#include "llm/LLMEndpoint.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace kiroa {

struct GatewayPost {
    // Where the request goes, as the router gave it when the request started.
    LLMEndpoint endpoint{};
    // Appended to the endpoint's base URL as plain text, e.g. "/chat/completions".
    QString path{};
    // "GET" asks for a resource such as the model list, without a body.
    QByteArray method = "POST";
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

// Sends `post.method` to `post.endpoint`, with its bearer credential when it has one, and
// returns the body of a 200 reply, with any copy of the credential in it masked. Throws
// OpenAIError::switchedOff for a role switched off, OpenAIError::noAPIKey before sending when the
// gateway has no credential (a connection of the user's may have none), TransportError(invalidURL)
// before sending when base URL and path form no valid URL, an OpenAIError naming the status for a
// redirect (never followed, so the credential stays with the configured host), the status
// mapping's OpenAIError for any other status, and TransportError for transfer failures.
QCoro::Task<QByteArray> postToGateway(GatewayPost post);

}  // namespace kiroa
