#include "llm/GatewayRequest.h"

#include "llm/ClientErrors.h"
#include "llm/HttpCall.h"

#include <QUrl>

namespace kiroa {
namespace {

// Before anything is cut from the body or shown, so no piece of the credential survives.
QByteArray withoutSecret(QByteArray body, const QString& secret) {
    if (secret.isEmpty())
        return body;
    const QByteArray pattern = secret.toUtf8();
    body.replace(pattern, "***");
    return body;
}

bool isRedirect(int status) {
    return status >= 300 && status < 400;
}

}  // namespace

QCoro::Task<QByteArray> postToGateway(GatewayPost post) {
    const LLMEndpoint endpoint = post.endpoint;
    if (endpoint.switchedOff)
        throw OpenAIError::switchedOff();
    if (endpoint.isGateway && endpoint.apiKey.isEmpty())
        throw OpenAIError::noAPIKey(endpoint.configProblem);

    const QUrl url(endpoint.baseURL + post.path, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        throw TransportError(TransportError::Kind::invalidURL);
    }

    QList<std::pair<QByteArray, QByteArray>> headers;
    if (post.method == "POST")
        headers.append({"Content-Type", post.contentType});
    // A server on the user's own machine usually expects no credential at all.
    if (!endpoint.apiKey.isEmpty())
        headers.append({"Authorization", "Bearer " + endpoint.apiKey.toUtf8()});
    HttpExchangeRequest request{
        .url = url,
        .method = post.method,
        .headers = std::move(headers),
        .body = std::move(post.body),
        .maxBodyBytes = post.maxAnswerBytes,
    };
    HttpCallOptions options{
        .timeout = post.timeout, .deadline = post.timeout, .cancellation = post.cancellation};
    HttpReply reply = co_await sendHttp(std::move(request), std::move(options));
    const QByteArray body = withoutSecret(std::move(reply.body), endpoint.apiKey);
    if (reply.status == 200)
        co_return body;
    if (isRedirect(reply.status)) {
        throw OpenAIError::badResponse(
            QStringLiteral("HTTP %1 のリダイレクトには従いません").arg(reply.status), reply.status);
    }
    // The parsed message may still spell the credential with JSON escapes.
    throw OpenAIError::fromFailedReply(body, reply.status, post.errorExcerptBytes)
        .withoutSecret(endpoint.apiKey);
}

}  // namespace kiroa
