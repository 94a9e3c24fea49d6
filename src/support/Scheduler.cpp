/*
 * Implements the scheduler with Qt timers: start makes a heap QTimer that the returned handle
 * stops and frees, post relies on a one-shot timer tied to a context object, and now reads an
 * elapsed timer started when the shared scheduler is first built.
 */
#include "support/Scheduler.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

namespace kiroa {
namespace {

class QtTimerHandle final : public TimerHandle {
public:
    explicit QtTimerHandle(QTimer* timer) : timer(timer) {}
    ~QtTimerHandle() override {
        if (!timer)
            return;
        timer->stop();
        // The handle may be destroyed from inside the timer's own timeout.
        timer->deleteLater();
    }

private:
    // QPointer becomes null if the timer was destroyed elsewhere, so the destructor then leaves it
    // alone.
    QPointer<QTimer> timer;
};

class QtScheduler final : public Scheduler {
public:
    std::unique_ptr<TimerHandle> start(std::chrono::milliseconds delay, bool repeating,
                                       std::function<void()> action) override {
        auto* timer = new QTimer();
        timer->setSingleShot(!repeating);
        timer->setInterval(delay);
        // With the timer itself as the context, the action is disconnected once the timer is
        // deleted.
        QObject::connect(timer, &QTimer::timeout, timer, std::move(action));
        timer->start();
        return std::make_unique<QtTimerHandle>(timer);
    }

    void post(std::chrono::milliseconds delay, QObject* context,
              std::function<void()> action) override {
        QTimer::singleShot(delay, context, std::move(action));
    }

    std::chrono::milliseconds now() const override {
        return std::chrono::milliseconds(steady.elapsed());
    }

private:
    QElapsedTimer steady = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
};

}  // namespace

Scheduler& Scheduler::system() {
    static QtScheduler scheduler;
    return scheduler;
}

}  // namespace kiroa
