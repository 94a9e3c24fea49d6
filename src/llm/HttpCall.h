#pragma once

#include "llm/CancellationToken.h"

#include <QByteArray>
#include <QNetworkRequest>

#include <qcoro/qcorotask.h>

#include <chrono>

class QNetworkAccessManager;

namespace kiroa {

// The one network session of the process (main thread).
QNetworkAccessManager& sharedNetwork();

struct HttpReply {
    int status = 0;
    QByteArray body;
    // True when the transfer was stopped at `maxBodyBytes`.
    bool truncated = false;
};

struct HttpCallOptions {
    // The transfer fails with `timedOut` after this long without any data moving.
    std::chrono::milliseconds timeout{std::chrono::seconds(60)};
    CancellationTokenPtr cancellation{};
    // When positive, the transfer stops once this many body bytes have arrived, and the reply
    // holds exactly those bytes.
    qint64 maxBodyBytes = 0;
};

// Sends one request and awaits the complete reply. Any HTTP status counts as a reply; failures
// below HTTP throw TransportError (a reply without an HTTP status throws
// OpenAIError::badResponse("HTTP応答なし")).
QCoro::Task<HttpReply> sendHttp(QNetworkRequest request, QByteArray method, QByteArray body,
                                HttpCallOptions options);

}  // namespace kiroa
