/*
 * Checks a service's settings before they are saved by sending one small real request per role, or
 * for images only reading the model list, through postToGateway. Every outcome becomes a RoleCheck
 * or ModelList whose message is shown as it stands: ClientError is caught here and never escapes.
 * check picks the request by role; checkJson and checkTranscription build a GatewayPost and hand
 * it to send; checkImage reuses fetchModels. send recognises the search role only by the path
 * "/responses", so that path has to stay exactly as check writes it.
 */
#include "llm/ConnectionProbe.h"

#include "llm/ClientErrors.h"
#include "llm/GatewayRequest.h"
#include "llm/TranscriptionForm.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kiroa {
namespace {

// 4 << 20 is 4,194,304 bytes; a longer model list fails as TransportError(answerTooLarge) and so
// shows up as the list's problem.
constexpr qint64 maxModelListBytes = 4 << 20;

const QString connected = QStringLiteral("つながりました");

QByteArray compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Half a second of 16 kHz mono 16-bit silence as a WAV file.
QByteArray silentWav() {
    constexpr quint32 rate = 16000;
    constexpr quint32 dataBytes = rate;  // 0.5 s at two bytes a sample
    QByteArray wav;
    auto put32 = [&wav](quint32 value) {
        for (int shift = 0; shift < 32; shift += 8)
            wav.append(char((value >> shift) & 0xff));
    };
    auto put16 = [&wav](quint16 value) {
        wav.append(char(value & 0xff));
        wav.append(char(value >> 8));
    };
    wav += "RIFF";
    put32(36 + dataBytes);
    wav += "WAVEfmt ";
    put32(16);
    put16(1);
    put16(1);
    put32(rate);
    put32(rate * 2);
    put16(2);
    put16(16);
    wav += "data";
    put32(dataBytes);
    wav.append(QByteArray(dataBytes, '\0'));
    return wav;
}

RoleCheck failure(const ClientError& error) {
    return RoleCheck{false, error.description()};
}

}  // namespace

// Any request error is returned as the list's problem with an empty list, so callers never have to
// catch anything.
QCoro::Task<ModelList> ConnectionProbe::fetchModels(LLMEndpoint connection) const {
    GatewayPost get{.endpoint = std::move(connection),
                    .path = QStringLiteral("/models"),
                    .method = "GET",
                    .timeout = timeout,
                    .errorExcerptBytes = 200,
                    .maxAnswerBytes = maxModelListBytes};
    QByteArray answer;
    try {
        answer = co_await postToGateway(std::move(get));
    } catch (const ClientError& error) {
        co_return ModelList{{}, error.description()};
    }
    // A body that is not JSON gives an empty object here, so "data" is missing and the not-a-list
    // message below is returned rather than an exception.
    const QJsonDocument document = QJsonDocument::fromJson(answer);
    const QJsonValue data = document.object().value(u"data");
    QStringList models;
    // Entries without a non-empty string "id" are skipped. toArray() on a non-array gives an empty
    // array, so this loop is harmless before the isArray check.
    for (const QJsonValue& entry : data.toArray()) {
        const QJsonValue id = entry.toObject().value(u"id");
        if (id.isString() && !id.toString().isEmpty())
            models.append(id.toString());
    }
    if (!data.isArray()) {
        co_return ModelList{
            {}, QStringLiteral("モデル一覧を読めませんでした（OpenAI 形式の一覧ではありません）")};
    }
    // Sorting first keeps the output ordered: ids "b", "a", "b" come out as "a", "b". An empty
    // "data" array is a success with no models.
    models.sort();
    models.removeDuplicates();
    co_return ModelList{models, std::nullopt};
}

QCoro::Task<RoleCheck> ConnectionProbe::check(ModelRole role, LLMEndpoint endpoint) const {
    switch (role) {
        case ModelRole::light:
        case ModelRole::heavy: {
            const QJsonObject body{
                {QStringLiteral("model"), endpoint.model},
                {QStringLiteral("messages"),
                 QJsonArray{
                     QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                                 {QStringLiteral("content"), QStringLiteral("こんにちは")}}}},
            };
            // Both chat roles send the same one-message chat and differ only in endpoint.model.
            QString path = QStringLiteral("/chat/completions");
            co_return co_await checkJson(std::move(endpoint), std::move(path), body);
        }
        case ModelRole::search: {
            const QJsonObject body{
                {QStringLiteral("model"), endpoint.model},
                {QStringLiteral("tools"),
                 QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("web_search")}}}},
                {QStringLiteral("input"), QStringLiteral("こんにちは")},
            };
            QString path = QStringLiteral("/responses");
            co_return co_await checkJson(std::move(endpoint), std::move(path), body);
        }
        case ModelRole::transcribe:
            co_return co_await checkTranscription(std::move(endpoint));
        case ModelRole::image:
            co_return co_await checkImage(std::move(endpoint));
    }
    // Reached only for a role value outside the enum; it returns ok false with an empty message.
    co_return RoleCheck{};
}

QCoro::Task<RoleCheck> ConnectionProbe::checkJson(LLMEndpoint endpoint, QString path,
                                                  QJsonObject body) const {
    GatewayPost post{.endpoint = std::move(endpoint),
                     .path = std::move(path),
                     .body = compact(body),
                     .timeout = timeout};
    co_return co_await send(std::move(post));
}

QCoro::Task<RoleCheck> ConnectionProbe::checkTranscription(LLMEndpoint endpoint) const {
    const QByteArray boundary = QByteArrayLiteral("kiroa-connection-test");
    // endpoint is copied, not moved, because endpoint.model is read again further down in this
    // same initializer.
    GatewayPost post{
        .endpoint = endpoint,
        .path = QStringLiteral("/audio/transcriptions"),
        .contentType = "multipart/form-data; boundary=" + boundary,
        .body = transcriptionForm(boundary, endpoint.model, QString(), silentWav()),
        .timeout = timeout,
    };
    co_return co_await send(std::move(post));
}

QCoro::Task<RoleCheck> ConnectionProbe::send(GatewayPost post) {
    // Read before post is moved into postToGateway, because afterwards its path can no longer be
    // relied on.
    const bool search = post.path == QLatin1String("/responses");
    try {
        co_await postToGateway(std::move(post));
    } catch (const OpenAIError& error) {
        // 404 or 405 from "/responses" means the service lacks that endpoint, so the message
        // explains why search cannot use it and quotes the service's own description.
        if (search && (error.httpStatus() == 404 || error.httpStatus() == 405)) {
            co_return RoleCheck{false, QStringLiteral("このサービスには responses エンドポイントが"
                                                      "ないため、検索には使えません（") +
                                           error.description() + u'）'};
        }
        co_return failure(error);
    } catch (const ClientError& error) {
        co_return failure(error);
    }
    // The body of the 200 answer is not inspected; getting a 200 at all is the success.
    co_return RoleCheck{true, connected};
}

QCoro::Task<RoleCheck> ConnectionProbe::checkImage(LLMEndpoint endpoint) const {
    // Both checks run before the model list is requested, so no request is sent in these cases.
    if (endpoint.switchedOff)
        co_return failure(OpenAIError::switchedOff());
    if (endpoint.isGateway && endpoint.apiKey.isEmpty())
        co_return failure(OpenAIError::noAPIKey());
    const ModelList list = co_await fetchModels(endpoint);
    if (list.problem)
        co_return RoleCheck{false, *list.problem};
    // The configured model must match one listed id exactly, case included.
    if (!list.models.contains(endpoint.model)) {
        co_return RoleCheck{false, QStringLiteral("モデル一覧に「") + endpoint.model +
                                       QStringLiteral("」がありません")};
    }
    co_return RoleCheck{true, connected};
}

}  // namespace kiroa
