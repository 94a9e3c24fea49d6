/*
 * Runs one HttpExchange as a coroutine: it watches an idle timer and an overall deadline, and
 * passes cancellation on to the exchange as an abort. When the exchange's finished signal arrives,
 * the coroutine resumes and turns any HttpFailure into the matching exception, or returns the
 * reply. Each exchange is parented to a process-wide object and deleted later, because the
 * coroutine is resumed from inside that exchange's signal.
 */
#include "llm/HttpCall.h"

#include "llm/ClientErrors.h"

#include <QTimer>

#include <qcoro/qcorosignal.h>

#include <memory>

namespace kiroa {
namespace {

// notHttp is the only failure that becomes an OpenAIError. "other", and any value not listed,
// falls through to TransportError(other).
[[noreturn]] void throwFor(HttpFailure failure) {
    using Kind = TransportError::Kind;
    switch (failure) {
        case HttpFailure::refused:
            throw TransportError(Kind::connectionRefused);
        case HttpFailure::hostNotFound:
            throw TransportError(Kind::hostNotFound);
        case HttpFailure::connectionLost:
            throw TransportError(Kind::connectionLost);
        case HttpFailure::notConnected:
            throw TransportError(Kind::notConnected);
        case HttpFailure::notHttp:
            throw OpenAIError::badResponse(QStringLiteral("HTTP応答なし"));
        case HttpFailure::headersTooLarge:
            throw TransportError(Kind::headersTooLarge);
        case HttpFailure::bodyTooLarge:
            throw TransportError(Kind::answerTooLarge);
        case HttpFailure::localAddress:
            throw TransportError(Kind::localAddressRefused);
        case HttpFailure::secureChannel:
            throw TransportError(Kind::secureConnectionFailed);
        case HttpFailure::timedOut:
            throw TransportError(Kind::timedOut);
        case HttpFailure::cancelled:
            throw TransportError(Kind::cancelled);
        case HttpFailure::other:
            break;
    }
    throw TransportError(Kind::other);
}

// The parent of every exchange in flight, for the life of the process: a request still running
// when the application ends stays owned.
QObject& requestsInFlight() {
    // Created on first use and never deleted, so requests still running at exit keep a live
    // parent.
    static QObject* const owner = new QObject();
    return *owner;
}

}  // namespace

QCoro::Task<HttpReply> sendHttp(HttpExchangeRequest request, HttpCallOptions options) {
    // A token that is already cancelled throws before any exchange or timer exists, so nothing is
    // sent.
    if (options.cancellation)
        options.cancellation->throwIfCancelled();

    // The coroutine resumes from inside the exchange's finished signal, so the exchange must not
    // be deleted synchronously.
    const std::unique_ptr<HttpExchange, void (*)(HttpExchange*)> exchange(
        new HttpExchange(std::move(request), &requestsInFlight()),
        [](HttpExchange* done) { done->deleteLater(); });
    HttpExchange* const raw = exchange.get();

    // The idle timer restarts on every progressed signal, which comes from bytes written or read.
    // The deadline is never restarted, so a steady trickle still ends at options.deadline. Both
    // abort with timedOut.
    QTimer idle;
    idle.setSingleShot(true);
    idle.setInterval(options.timeout);
    // raw is the context object, so these connections end when the exchange is destroyed.
    QObject::connect(&idle, &QTimer::timeout, raw, [raw] { raw->abort(HttpFailure::timedOut); });
    QObject::connect(raw, &HttpExchange::progressed, &idle, [&idle] { idle.start(); });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, raw,
                     [raw] { raw->abort(HttpFailure::timedOut); });
    if (options.cancellation) {
        QObject::connect(options.cancellation.get(), &CancellationToken::cancelled, raw,
                         [raw] { raw->abort(HttpFailure::cancelled); });
    }

    // The awaiter is created before start(), because start() can finish synchronously and emit
    // finished at once, for example on a bad header or a refused literal address.
    auto finished = qCoro(raw, &HttpExchange::finished);
    idle.start();
    deadline.start(options.deadline);
    raw->start();
    co_await finished;

    // The reply is read only when the exchange did not fail.
    if (const std::optional<HttpFailure> failure = raw->failure())
        throwFor(*failure);
    co_return raw->reply();
}

}  // namespace kiroa
