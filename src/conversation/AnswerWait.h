#pragma once

#include <QString>
#include <QStringList>

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

namespace kiroa {

// A question put to the user, shown with its choices until it is answered.
struct PendingQuestion {
    QString text;
    QStringList options;

    bool operator==(const PendingQuestion&) const = default;
};

// A one-shot wait for the user's answer: the asking coroutine awaits it and `resolve` resumes
// it, synchronously, with the text. Copies share one wait. Resolving again keeps the first text;
// an answer given before anyone awaits is returned at once by the await.
class AnswerWait final {
public:
    void resolve(QString text) const {
        if (state->answer)
            return;
        state->answer = std::move(text);
        if (state->waiter)
            std::exchange(state->waiter, {}).resume();
    }

    bool await_ready() const noexcept { return state->answer.has_value(); }
    void await_suspend(std::coroutine_handle<> handle) const noexcept { state->waiter = handle; }
    QString await_resume() const { return *state->answer; }

private:
    struct State {
        std::optional<QString> answer;
        std::coroutine_handle<> waiter;
    };
    std::shared_ptr<State> state = std::make_shared<State>();
};

}  // namespace kiroa
