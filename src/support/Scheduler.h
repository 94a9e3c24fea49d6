#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

namespace kiroa {

// A running timer; destroying the handle stops it. An action may destroy its own handle.
class TimerHandle {
public:
    virtual ~TimerHandle() = default;
};

// Timers, injectable so tests run time forward exactly and without waiting. Main thread only.
class Scheduler {
public:
    virtual ~Scheduler() = default;

    // Runs `action` after `delay`, and again every `delay` when `repeating`, until the handle is
    // destroyed.
    [[nodiscard]] virtual std::unique_ptr<TimerHandle> start(std::chrono::milliseconds delay,
                                                             bool repeating,
                                                             std::function<void()> action) = 0;

    // Runs `action` once after `delay`, unless `context` has been destroyed by then.
    virtual void post(std::chrono::milliseconds delay, QObject* context,
                      std::function<void()> action) = 0;

    // The time on the timers' own steady time line: the difference of two readings is how long
    // passed between them.
    virtual std::chrono::milliseconds now() const = 0;

    // Qt's timers on the event loop.
    static Scheduler& system();
};

}  // namespace kiroa
