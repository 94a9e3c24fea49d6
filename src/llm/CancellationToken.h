#pragma once

#include <QObject>

#include <memory>

namespace kiroa {

// Cooperative cancellation of one task: checked at the task's check points, and requests in
// flight listen to `cancelled` to abort their transfer at once.
class CancellationToken final : public QObject {
    Q_OBJECT

public:
    bool isCancelled() const { return cancelledFlag; }
    // Idempotent: `cancelled` is emitted once.
    void cancel();
    // Throws TransportError(cancelled) when the token is cancelled.
    void throwIfCancelled() const;

signals:
    void cancelled();

private:
    bool cancelledFlag = false;
};

using CancellationTokenPtr = std::shared_ptr<CancellationToken>;

inline CancellationTokenPtr makeCancellationToken() {
    return std::make_shared<CancellationToken>();
}

}  // namespace kiroa
