#pragma once

#include "llm/CancellationToken.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

namespace kiroa {

class ClientError;

// Waits `duration` unless `cancellation` fires first; true when the whole time passed.
using RetryWait = std::function<QCoro::Task<bool>(std::chrono::milliseconds duration,
                                                  CancellationTokenPtr cancellation)>;

// The real wait, on a timer of the event loop.
QCoro::Task<bool> waitUnlessCancelled(std::chrono::milliseconds duration,
                                      CancellationTokenPtr cancellation);

// A failure that may go away on its own: the network, time-outs, or the service saying it is
// busy or broken (HTTP status 429, 500, 502, 503 or 504, or one of those codes in its message).
bool isTransient(const ClientError& error);

}  // namespace kiroa
