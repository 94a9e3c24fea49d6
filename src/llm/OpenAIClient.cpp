#include "llm/OpenAIClient.h"

#include "llm/ClientErrors.h"
#include "llm/GatewayRequest.h"
#include "llm/ModelRouter.h"

#include <QJsonDocument>
#include <QStringList>

namespace kiroa {
namespace {

QByteArray compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QJsonObject parseObject(const QByteArray& body) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        throw TransportError(TransportError::Kind::malformedReply);
    }
    return document.object();
}

bool isObject(const QJsonValue& value) {
    return value.isObject();
}

QString searchText(const QJsonObject& reply) {
    QString text = reply.value(u"output_text").toString();
    if (!text.isEmpty())
        return text;
    QStringList parts;
    for (const QJsonValue& item : reply.value(u"output").toArray()) {
        const QJsonObject output = item.toObject();
        if (output.value(u"type").toString() != QLatin1String("message"))
            continue;
        for (const QJsonValue& content : output.value(u"content").toArray()) {
            const QJsonValue part = content.toObject().value(u"text");
            if (part.isString())
                parts.append(part.toString());
        }
    }
    return parts.join(u'\n');
}

QStringList sourceLines(const QJsonObject& reply) {
    QStringList lines;
    for (const QJsonValue& item : reply.value(u"output").toArray()) {
        const QJsonValue content = item.toObject().value(u"content");
        if (!content.isArray())
            continue;
        for (const QJsonValue& element : content.toArray()) {
            for (const QJsonValue& annotation :
                 element.toObject().value(u"annotations").toArray()) {
                const QJsonObject citation = annotation.toObject();
                if (citation.value(u"type").toString() != QLatin1String("url_citation"))
                    continue;
                const QJsonValue url = citation.value(u"url");
                if (!url.isString())
                    continue;
                QString line = QStringLiteral("- ") + url.toString();
                const QJsonValue title = citation.value(u"title");
                if (title.isString())
                    line += u' ' + title.toString();
                if (!lines.contains(line))
                    lines.append(line);
            }
        }
    }
    return lines;
}

}  // namespace

OpenAIClient::OpenAIClient(AppConfig config, OpenAITimeouts timeouts)
    : appConfig(std::move(config)), timeouts(timeouts) {}

QCoro::Task<QJsonObject> OpenAIClient::chat(ChatRequest request,
                                            CancellationTokenPtr cancellation) const {
    QJsonObject body{{QStringLiteral("model"), modelRoleName(request.role)}};
    if (!request.tools.isEmpty()) {
        body.insert(QStringLiteral("tools"), request.tools);
        body.insert(QStringLiteral("tool_choice"), QStringLiteral("auto"));
        body.insert(QStringLiteral("parallel_tool_calls"), request.parallelToolCalls);
    }
    if (request.responseFormat) {
        body.insert(QStringLiteral("response_format"), *request.responseFormat);
    }
    body.insert(QStringLiteral("messages"), request.messages);

    GatewayPost post{
        .role = request.role,
        .path = QStringLiteral("/chat/completions"),
        .body = compact(body),
        .timeout = timeouts.chat,
        .cancellation = cancellation,
    };
    const QByteArray replyBody = co_await postToGateway(std::move(post));
    const QJsonObject reply = parseObject(replyBody);
    const QJsonArray choices = reply.value(u"choices").toArray();
    if (choices.isEmpty() || !isObject(choices.first()) ||
        !isObject(choices.first().toObject().value(u"message"))) {
        throw OpenAIError::badResponse(QStringLiteral("応答の解析に失敗"));
    }
    co_return choices.first().toObject().value(u"message").toObject();
}

QCoro::Task<QString> OpenAIClient::search(QString query, CancellationTokenPtr cancellation) const {
    const QJsonObject body{
        {QStringLiteral("model"), modelRoleName(ModelRole::search)},
        {QStringLiteral("tools"),
         QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("web_search")}}}},
        {QStringLiteral("tool_choice"), QStringLiteral("auto")},
        {QStringLiteral("input"), query},
    };
    GatewayPost post{
        .role = ModelRole::search,
        .path = QStringLiteral("/responses"),
        .body = compact(body),
        .timeout = timeouts.search,
        .cancellation = cancellation,
    };
    const QByteArray replyBody = co_await postToGateway(std::move(post));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(replyBody, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        throw TransportError(TransportError::Kind::malformedReply);
    }
    if (!document.isObject())
        throw OpenAIError::badResponse(QStringLiteral("検索応答の解析に失敗"));

    QString text = searchText(document.object());
    if (text.isEmpty())
        text = QStringLiteral("（検索結果を取得できませんでした）");
    const QStringList sources = sourceLines(document.object());
    if (sources.isEmpty())
        co_return text;
    co_return text + QStringLiteral("\n\n出典:\n") + sources.join(u'\n');
}

QCoro::Task<QByteArray> OpenAIClient::generateImage(QString prompt, QString size,
                                                    CancellationTokenPtr cancellation) const {
    const QJsonObject body{
        {QStringLiteral("model"), modelRoleName(ModelRole::image)},
        {QStringLiteral("prompt"), prompt},
        {QStringLiteral("size"), size},
        {QStringLiteral("n"), 1},
    };
    GatewayPost post{
        .role = ModelRole::image,
        .path = QStringLiteral("/images/generations"),
        .body = compact(body),
        .timeout = timeouts.image,
        .cancellation = cancellation,
        .maxAnswerBytes = 32 * 1024 * 1024,
    };
    const QByteArray replyBody = co_await postToGateway(std::move(post));
    const QJsonArray data = parseObject(replyBody).value(u"data").toArray();
    const QJsonValue encoded =
        data.isEmpty() ? QJsonValue() : data.first().toObject().value(u"b64_json");
    if (encoded.isString()) {
        const auto decoded = QByteArray::fromBase64Encoding(
            encoded.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (decoded)
            co_return *decoded;
    }
    throw OpenAIError::badResponse(QStringLiteral("画像応答の解析に失敗"));
}

}  // namespace kiroa
