// Questions put to the user: the model's ask_user and the sleep offer.
#include "conversation/Conversation.h"

#include "sprites/SpriteAnimator.h"

namespace kiroa {

// The coroutine suspends on the AnswerWait until answerQuestion or cancelQuestion resolves it.
// Storing the wait first is what lets those two find it.
QCoro::Task<QString> Conversation::askUser(QString questionText, QStringList options) {
    AnswerWait wait;
    m_questionContinuation = wait;
    setPendingQuestion(PendingQuestion{std::move(questionText), std::move(options)});
    // The bubble shows the question and its choices instead of the working state.
    setThinking(false);
    emit chatOpenRequested(true);
    m_animator.setExpression(QStringLiteral("thinking"));
    co_return co_await wait;
}

// Unlike askUser, nothing is suspended and the thinking state is left alone; the handler is called
// once, on the answer.
void Conversation::putQuestion(PendingQuestion question,
                               std::function<void(const QString&)> onAnswer) {
    setPendingQuestion(std::move(question));
    m_questionHandler = std::move(onAnswer);
}

void Conversation::answerQuestion(const QString& text) {
    const QString answer = text.trimmed();
    // A blank answer is ignored and the question stays pending.
    if (answer.isEmpty())
        return;
    setPendingQuestion(std::nullopt);
    // A waiting turn takes precedence over a handler; the handler is dropped. Thinking turns back
    // on because the turn resumes its work.
    if (const std::optional<AnswerWait> wait =
            std::exchange(m_questionContinuation, std::nullopt)) {
        m_questionHandler = nullptr;
        setThinking(true);
        m_animator.setExpression(QStringLiteral("thinking"));
        wait->resolve(answer);
    } else if (const auto handler = std::exchange(m_questionHandler, nullptr)) {
        handler(answer);
    }
}

// The pending question is cleared only when something was waiting on it. A turn resumes with the
// cancellation text; a handler is dropped unheard.
void Conversation::cancelQuestion() {
    if (const std::optional<AnswerWait> wait =
            std::exchange(m_questionContinuation, std::nullopt)) {
        setPendingQuestion(std::nullopt);
        m_questionHandler = nullptr;
        wait->resolve(QStringLiteral("（キャンセルされました）"));
    } else if (std::exchange(m_questionHandler, nullptr)) {
        setPendingQuestion(std::nullopt);
    }
}

}  // namespace kiroa
