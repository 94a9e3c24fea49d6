#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace kiroa::test {

namespace detail {

template <typename T>
struct TaskState {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    QEventLoop* loop = nullptr;
};

template <>
struct TaskState<void> {
    std::exception_ptr error;
    bool done = false;
    QEventLoop* loop = nullptr;
};

template <typename T>
QCoro::Task<> drive(QCoro::Task<T> task, std::shared_ptr<TaskState<T>> state) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
        } else {
            state->value.emplace(co_await std::move(task));
        }
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    if (state->loop)
        state->loop->quit();
}

// Quits `loop` after `limit`, unless the returned timer is gone by then. A single-shot timer of
// Qt's would stay pending for the whole limit after the wait ended, and a long run of short
// waits would pile them up.
inline std::unique_ptr<QTimer> quitAfter(QEventLoop& loop, std::chrono::milliseconds limit) {
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &QTimer::timeout, &loop, &QEventLoop::quit);
    timer->start(limit);
    return timer;
}

}  // namespace detail

// Runs the event loop until `task` finishes and returns its value (or rethrows its exception).
// Throws std::runtime_error when it takes longer than `limit`.
template <typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    auto state = std::make_shared<detail::TaskState<T>>();
    detail::drive(std::move(task), state);
    if (!state->done) {
        QEventLoop loop;
        state->loop = &loop;
        const auto deadline = detail::quitAfter(loop, limit);
        loop.exec();
        state->loop = nullptr;
    }
    if (!state->done)
        throw std::runtime_error("the task did not finish in time");
    if (state->error)
        std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*state->value);
}

// Processes events until `condition` holds or `limit` passes; returns whether it holds.
template <typename Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition())
            loop.quit();
    });
    poll.start(5);
    const auto deadline = detail::quitAfter(loop, limit);
    if (!condition())
        loop.exec();
    return condition();
}

}  // namespace kiroa::test
