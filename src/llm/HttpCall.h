#pragma once

#include "llm/CancellationToken.h"
#include "llm/HttpExchange.h"

#include <qcoro/qcorotask.h>

#include <chrono>

namespace kiroa {

struct HttpCallOptions {
    // The transfer fails with `timedOut` after this long without any data moving...
    std::chrono::milliseconds timeout{std::chrono::seconds(60)};
    // ...and after this long in all, however steadily data moves.
    std::chrono::milliseconds deadline{std::chrono::seconds(60)};
    CancellationTokenPtr cancellation{};
};

// Sends one request and awaits the complete reply. Any HTTP status counts as a reply, a redirect
// included; failures below HTTP throw TransportError, and a reply that is not HTTP throws
// OpenAIError::badResponse("HTTP応答なし").
QCoro::Task<HttpReply> sendHttp(HttpExchangeRequest request, HttpCallOptions options);

}  // namespace kiroa
