#include "llm/GatewayRequest.h"

#include "llm/ClientErrors.h"
#include "llm/HttpCall.h"
#include "llm/ModelRouter.h"

#include <QUrl>

namespace kiroa {

QCoro::Task<QByteArray> postToGateway(GatewayPost post) {
    const LLMEndpoint endpoint = ModelRouter::shared().endpoint(post.role);
    if (endpoint.apiKey.isEmpty())
        throw OpenAIError::noAPIKey(endpoint.configProblem);

    const QUrl url(endpoint.baseURL + post.path, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        throw TransportError(TransportError::Kind::invalidURL);
    }

    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + endpoint.apiKey.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, post.contentType);

    HttpCallOptions options{post.timeout, post.cancellation};
    const HttpReply reply = co_await sendHttp(request, "POST", post.body, std::move(options));
    if (reply.status == 200)
        co_return reply.body;

    // A gateway that echoes the credential back must not put it on the user's screen.
    throw OpenAIError::fromFailedReply(reply.body, post.errorExcerptBytes)
        .withoutSecret(endpoint.apiKey);
}

}  // namespace kiroa
