/*
 * Waits between retries and decides which client failures are worth retrying. A wait ends early
 * when its cancellation token fires; only network trouble and busy or broken service replies count
 * as transient.
 */
#include "agent/AgentRetry.h"

#include "llm/ClientErrors.h"

#include <QRegularExpression>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <array>

namespace kiroa {

QCoro::Task<bool> waitUnlessCancelled(std::chrono::milliseconds duration,
                                      CancellationTokenPtr cancellation) {
    // Already cancelled: returns at once without starting the timer.
    if (cancellation && cancellation->isCancelled())
        co_return false;
    QTimer timer;
    timer.setSingleShot(true);
    if (cancellation) {
        // The timer is the connection's context, so the connection ends with the timer when the
        // wait returns; firing restarts the timer at zero so the await wakes on the next turn of
        // the event loop.
        QObject::connect(cancellation.get(), &CancellationToken::cancelled, &timer,
                         [&timer] { timer.start(0); });
    }
    timer.start(duration);
    co_await timer;
    // Without a token the result is always true.
    co_return !(cancellation && cancellation->isCancelled());
}

bool isTransient(const ClientError& error) {
    if (const auto* transport = dynamic_cast<const TransportError*>(&error)) {
        switch (transport->kind()) {
            case TransportError::Kind::timedOut:
            case TransportError::Kind::connectionLost:
            case TransportError::Kind::notConnected:
            case TransportError::Kind::connectionRefused:
            case TransportError::Kind::hostNotFound:
                return true;
            default:
                return false;
        }
    }
    const auto* service = dynamic_cast<const OpenAIError*>(&error);
    // Any other error kind, or a ClientError of neither type, is treated as lasting.
    if (!service || service->kind() != OpenAIError::Kind::badResponse)
        return false;
    static const std::array transientStatuses = {429, 500, 502, 503, 504};
    if (std::ranges::find(transientStatuses, service->httpStatus()) != transientStatuses.end())
        return true;
    // A gateway may pass on the upstream's status inside its message; a code counts only as a
    // number of its own, so "5000" is not "500".
    static const QRegularExpression transientCode(
        QStringLiteral("(?<!\\d)(429|500|502|503|504)(?!\\d)"));
    return service->message().contains(transientCode);
}

}  // namespace kiroa
