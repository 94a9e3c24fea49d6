/*
 * Reads the JSON bodies of the gateway's successful answers into what callers need: the chat
 * message, the search text with its cited sources, decoded image bytes, or a transcription. Each
 * reader goes through parseDocument first, so text that is not JSON always becomes
 * TransportError(malformedReply). JSON that is missing the expected members becomes
 * OpenAIError::badResponse.
 */
#include "llm/GatewayAnswers.h"

#include "llm/ClientErrors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

namespace kiroa {
namespace {

QJsonDocument parseDocument(const QByteArray& body) {
    QJsonParseError error;
    // Any parse error, including trailing garbage after valid JSON, is reported as malformedReply
    // rather than returned as a partial document.
    QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        throw TransportError(TransportError::Kind::malformedReply);
    return document;
}

QString searchText(const QJsonObject& reply) {
    // A non-empty top-level "output_text" wins. Otherwise the text parts of every "message" output
    // item are joined with newlines, and non-string "text" values are skipped.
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

// Walks every output item that has an array "content", not only messages, and keeps url_citation
// annotations that have a string url. A line is "- url" plus " title" when there is one.
// Duplicates are removed by whole line, keeping first-seen order, so one URL with two different
// titles gives two lines.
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

QJsonObject chatAnswerMessage(const QByteArray& body) {
    // Only the first choice is read; any later choices are ignored.
    const QJsonArray choices = parseDocument(body).object().value(u"choices").toArray();
    if (choices.isEmpty() || !choices.first().isObject() ||
        !choices.first().toObject().value(u"message").isObject()) {
        throw OpenAIError::badResponse(QStringLiteral("応答の解析に失敗"));
    }
    return choices.first().toObject().value(u"message").toObject();
}

QString searchAnswerText(const QByteArray& body) {
    const QJsonDocument document = parseDocument(body);
    // A JSON array or scalar at top level is rejected here, because the helpers read members of an
    // object.
    if (!document.isObject())
        throw OpenAIError::badResponse(QStringLiteral("検索応答の解析に失敗"));

    QString text = searchText(document.object());
    if (text.isEmpty())
        text = QStringLiteral("（検索結果を取得できませんでした）");
    const QStringList sources = sourceLines(document.object());
    if (sources.isEmpty())
        return text;
    // Sources follow after a blank line and a heading, one per line, for example text, "\n\n出典:\n-
    // u1 t1\n- u2".
    return text + QStringLiteral("\n\n出典:\n") + sources.join(u'\n');
}

QByteArray imageAnswerBytes(const QByteArray& body) {
    const QJsonArray data = parseDocument(body).object().value(u"data").toArray();
    const QJsonValue encoded =
        data.isEmpty() ? QJsonValue() : data.first().toObject().value(u"b64_json");
    if (encoded.isString()) {
        // Strict decoding rejects any character outside base64 instead of skipping it. toLatin1 is
        // lossless for valid base64.
        const auto decoded = QByteArray::fromBase64Encoding(
            encoded.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (decoded)
            return *decoded;
    }
    // Reached when there is no first data entry, no string b64_json, or the base64 does not
    // decode.
    throw OpenAIError::badResponse(QStringLiteral("画像応答の解析に失敗"));
}

QString transcriptionAnswerText(const QByteArray& body, const QString& secret) {
    const QJsonDocument document = parseDocument(body);
    // object() of a non-object document is empty, so reading "text" before the isObject check is
    // harmless.
    const QJsonValue text = document.object().value(u"text");
    if (!document.isObject() || !text.isString())
        throw OpenAIError::fromBodyExcerpt(body, 200).withoutSecret(secret);
    return text.toString();
}

}  // namespace kiroa
