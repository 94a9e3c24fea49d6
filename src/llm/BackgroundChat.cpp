#include "llm/BackgroundChat.h"

#include "llm/ClientErrors.h"

namespace kiroa {

// Sends one chat request to the light model and awaits it, turning any ClientError thrown by the
// request, or a reply whose content is not a string, into an empty optional.
QCoro::Task<std::optional<QString>> askLightModel(OpenAIClient client, QJsonArray messages,
                                                  CancellationTokenPtr cancellation) {
    OpenAIClient::ChatRequest request{.messages = std::move(messages), .role = ModelRole::light};
    QJsonObject reply;
    try {
        reply = co_await client.chat(std::move(request), std::move(cancellation));
    } catch (const ClientError&) {
        co_return std::nullopt;
    }
    const QJsonValue content = reply.value(u"content");
    if (!content.isString())
        co_return std::nullopt;
    co_return content.toString();
}

}  // namespace kiroa
