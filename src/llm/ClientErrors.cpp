#include "llm/ClientErrors.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

namespace kiroa {

const char* ClientError::what() const noexcept {
    whatText = description().toUtf8();
    return whatText.constData();
}

OpenAIError::OpenAIError(Kind kind, QString message)
    : errorKind(kind), errorMessage(std::move(message)) {}

OpenAIError OpenAIError::badResponse(const QString& message) {
    return OpenAIError(Kind::badResponse, message);
}

OpenAIError OpenAIError::noAPIKey(const std::optional<QString>& configProblem) {
    return OpenAIError(Kind::noAPIKey, configProblem.value_or(QString()));
}

OpenAIError OpenAIError::fromFailedReply(const QByteArray& body, qsizetype excerptBytes) {
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonValue message = document.object().value(u"error").toObject().value(u"message");
    if (message.isString())
        return badResponse(message.toString());
    return fromBodyExcerpt(body, excerptBytes);
}

OpenAIError OpenAIError::fromBodyExcerpt(const QByteArray& body, qsizetype maxBytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString excerpt = decoder.decode(body.left(maxBytes));
    return badResponse(decoder.hasError() ? QStringLiteral("?") : excerpt);
}

OpenAIError OpenAIError::withoutSecret(const QString& secret) const {
    if (secret.isEmpty())
        return *this;
    QString masked = errorMessage;
    masked.replace(secret, QStringLiteral("***"));
    return OpenAIError(errorKind, masked);
}

QString OpenAIError::description() const {
    if (errorKind == Kind::noAPIKey) {
        if (!errorMessage.isEmpty())
            return errorMessage;
        return QStringLiteral(
            "サーバーに接続できませんでした。ネットワークを確認して、少し待ってからもう一度話しかけ"
            "てね");
    }
    return QStringLiteral("API エラー: ") + errorMessage;
}

QString TransportError::description() const {
    switch (errorKind) {
        case Kind::timedOut:
            return QStringLiteral("リクエストがタイムアウトしました。");
        case Kind::connectionRefused:
            return QStringLiteral("サーバに接続できませんでした。");
        case Kind::hostNotFound:
            return QStringLiteral("指定されたホスト名のサーバが見つかりませんでした。");
        case Kind::connectionLost:
            return QStringLiteral("ネットワーク接続が切れました。");
        case Kind::notConnected:
            return QStringLiteral("インターネット接続がオフラインのようです。");
        case Kind::cancelled:
            return QStringLiteral("キャンセルしました");
        case Kind::invalidURL:
            return QStringLiteral("URLが正しくありません。");
        case Kind::malformedReply:
            return QStringLiteral("データが正しいフォーマットではないため、読み込めませんでした。");
        case Kind::other:
            return QStringLiteral("ネットワークエラーが発生しました。");
    }
    return {};
}

}  // namespace kiroa
