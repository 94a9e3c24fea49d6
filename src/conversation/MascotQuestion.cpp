// Questions put to the user: the model's ask_user and the sleep offer.
#include "conversation/MascotState.h"

namespace kiroa {

QCoro::Task<QString> MascotState::askUser(QString questionText, QStringList options) {
    AnswerWait wait;
    // Stored so that answerQuestion or cancelQuestion can resolve it; the co_await below resumes
    // with the string it is resolved with.
    questionContinuation = wait;
    setPendingQuestion(PendingQuestion{std::move(questionText), std::move(options)});
    // The bubble shows the question and its choices instead of the working state.
    setThinking(false);
    emit chatOpenRequested(true);
    setExpression(QStringLiteral("thinking"));
    co_return co_await wait;
}

void MascotState::answerQuestion(const QString& text) {
    const QString answer = text.trimmed();
    if (answer.isEmpty())
        return;
    setPendingQuestion(std::nullopt);
    // A model's question comes before a handler: any handler is dropped, she returns to thinking
    // and the waiting turn resumes with the trimmed answer.
    if (const std::optional<AnswerWait> wait = std::exchange(questionContinuation, std::nullopt)) {
        pendingQuestionHandler = nullptr;
        setThinking(true);
        setExpression(QStringLiteral("thinking"));
        wait->resolve(answer);
    } else if (const auto handler = std::exchange(pendingQuestionHandler, nullptr)) {
        // The handler is taken out before it runs, so it fires once; the sleep offer's handler may
        // call putToSleep.
        handler(answer);
    }
}

void MascotState::cancelQuestion() {
    if (const std::optional<AnswerWait> wait = std::exchange(questionContinuation, std::nullopt)) {
        setPendingQuestion(std::nullopt);
        pendingQuestionHandler = nullptr;
        // The waiting turn resumes with a cancellation note as its answer rather than staying
        // suspended.
        wait->resolve(QStringLiteral("（キャンセルされました）"));
    } else if (std::exchange(pendingQuestionHandler, nullptr)) {
        setPendingQuestion(std::nullopt);
    }
}

}  // namespace kiroa
