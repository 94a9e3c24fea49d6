/*
 * Builds the JSON body for each kind of request, posts it to the role's endpoint through
 * postToGateway and passes the reply body to a parser for that kind of answer. The endpoint, and
 * with it the model name, is read from the shared router at the start of each call, so a
 * reconfiguration affects later requests but not ones already running. Exceptions from the post or
 * the parser propagate out of the awaiting task.
 */
#include "llm/OpenAIClient.h"

#include "llm/GatewayAnswers.h"
#include "llm/GatewayRequest.h"
#include "llm/ModelRouter.h"

#include <QJsonDocument>

namespace kiroa {
namespace {

// Compact output keeps the request body free of indentation and newlines.
QByteArray compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

}  // namespace

OpenAIClient::OpenAIClient(OpenAITimeouts timeouts) : timeouts(timeouts) {}

QCoro::Task<QJsonObject> OpenAIClient::chat(ChatRequest request,
                                            CancellationTokenPtr cancellation) const {
    const LLMEndpoint endpoint = ModelRouter::shared().endpoint(request.role);
    QJsonObject body{{QStringLiteral("model"), endpoint.model}};
    // The tool fields go out only together with tools, so parallel_tool_calls is never sent alone.
    if (!request.tools.isEmpty()) {
        body.insert(QStringLiteral("tools"), request.tools);
        body.insert(QStringLiteral("tool_choice"), QStringLiteral("auto"));
        body.insert(QStringLiteral("parallel_tool_calls"), request.parallelToolCalls);
    }
    // The response format is passed through as given.
    if (request.responseFormat) {
        body.insert(QStringLiteral("response_format"), *request.responseFormat);
    }
    // Messages are inserted last, but QJsonObject keeps its keys sorted, so the order of the
    // inserts does not shape the sent JSON.
    body.insert(QStringLiteral("messages"), request.messages);

    // Each kind of request takes its own timeout from this client's settings, and the cancellation
    // token is passed along unchanged.
    GatewayPost post{
        .endpoint = endpoint,
        .path = QStringLiteral("/chat/completions"),
        .body = compact(body),
        .timeout = timeouts.chat,
        .cancellation = cancellation,
    };
    const QByteArray replyBody = co_await postToGateway(std::move(post));
    co_return chatAnswerMessage(replyBody);
}

QCoro::Task<QString> OpenAIClient::search(QString query, CancellationTokenPtr cancellation) const {
    const LLMEndpoint endpoint = ModelRouter::shared().endpoint(ModelRole::search);
    // Search uses the /responses endpoint with the web_search tool offered and the query as plain
    // input.
    const QJsonObject body{
        {QStringLiteral("model"), endpoint.model},
        {QStringLiteral("tools"),
         QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("web_search")}}}},
        {QStringLiteral("tool_choice"), QStringLiteral("auto")},
        {QStringLiteral("input"), query},
    };
    GatewayPost post{
        .endpoint = endpoint,
        .path = QStringLiteral("/responses"),
        .body = compact(body),
        .timeout = timeouts.search,
        .cancellation = cancellation,
    };
    const QByteArray replyBody = co_await postToGateway(std::move(post));
    co_return searchAnswerText(replyBody);
}

QCoro::Task<QByteArray> OpenAIClient::generateImage(QString prompt, QString size,
                                                    CancellationTokenPtr cancellation) const {
    const LLMEndpoint endpoint = ModelRouter::shared().endpoint(ModelRole::image);
    // Exactly one image is requested, at the caller's size string.
    const QJsonObject body{
        {QStringLiteral("model"), endpoint.model},
        {QStringLiteral("prompt"), prompt},
        {QStringLiteral("size"), size},
        {QStringLiteral("n"), 1},
    };
    // Image answers carry the encoded picture, so this post allows up to 32 MiB of answer.
    GatewayPost post{
        .endpoint = endpoint,
        .path = QStringLiteral("/images/generations"),
        .body = compact(body),
        .timeout = timeouts.image,
        .cancellation = cancellation,
        .maxAnswerBytes = 32 * 1024 * 1024,
    };
    const QByteArray replyBody = co_await postToGateway(std::move(post));
    co_return imageAnswerBytes(replyBody);
}

}  // namespace kiroa
