#pragma once

#include "llm/CancellationToken.h"
#include "llm/ModelRole.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace kiroa {

// How long each kind of request may go without any data moving, and may last in all.
struct OpenAITimeouts {
    std::chrono::milliseconds chat{std::chrono::seconds(120)};
    std::chrono::milliseconds search{std::chrono::seconds(120)};
    std::chrono::milliseconds image{std::chrono::seconds(180)};
};

// Chat completions, web search and image generation through the gateway. Each request takes its
// endpoint from the shared router when it starts; the client keeps no state between requests.
// Failures throw ClientError (OpenAIError or TransportError).
class OpenAIClient final {
public:
    struct ChatRequest {
        QJsonArray messages{};
        QJsonArray tools{};  // none sent when empty
        ModelRole role = ModelRole::light;
        std::optional<QJsonObject> responseFormat{};
        bool parallelToolCalls = false;  // sent only together with tools
    };

    explicit OpenAIClient(OpenAITimeouts timeouts = {});

    // The assistant's message object of the first choice.
    QCoro::Task<QJsonObject> chat(ChatRequest request,
                                  CancellationTokenPtr cancellation = {}) const;
    // The answer of a web search, with its de-duplicated source list appended.
    QCoro::Task<QString> search(QString query, CancellationTokenPtr cancellation = {}) const;
    // The decoded bytes of one generated image.
    QCoro::Task<QByteArray> generateImage(QString prompt, QString size,
                                          CancellationTokenPtr cancellation = {}) const;

private:
    OpenAITimeouts timeouts;
};

}  // namespace kiroa
