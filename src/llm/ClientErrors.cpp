/*
 * Builds the user-facing text of the client's errors: OpenAIError carries a kind, a message and an
 * HTTP status made through named factories, while TransportError's text depends on its kind alone.
 * what() returns that text as UTF-8, and isCancellation picks out a cancelled TransportError.
 */
#include "llm/ClientErrors.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

namespace kiroa {

// The UTF-8 bytes are kept in whatText so the returned pointer stays valid until the next what()
// call or the error's destruction.
const char* ClientError::what() const noexcept {
    whatText = description().toUtf8();
    return whatText.constData();
}

OpenAIError::OpenAIError(Kind kind, QString message, int httpStatus)
    : errorKind(kind), errorMessage(std::move(message)), status(httpStatus) {}

OpenAIError OpenAIError::badResponse(const QString& message, int httpStatus) {
    return OpenAIError(Kind::badResponse, message, httpStatus);
}

OpenAIError OpenAIError::noAPIKey(const std::optional<QString>& configProblem) {
    return OpenAIError(Kind::noAPIKey, configProblem.value_or(QString()), 0);
}

OpenAIError OpenAIError::switchedOff() {
    return OpenAIError(Kind::switchedOff, QString(), 0);
}

OpenAIError OpenAIError::fromFailedReply(const QByteArray& body, int httpStatus,
                                         qsizetype excerptBytes) {
    const QJsonDocument document = QJsonDocument::fromJson(body);
    // A body that is not JSON or lacks error.message gives an undefined value here, so the body
    // excerpt is used instead.
    const QJsonValue message = document.object().value(u"error").toObject().value(u"message");
    QString text =
        message.isString() ? message.toString() : fromBodyExcerpt(body, excerptBytes).message();
    // Example: an empty body with status 502 gives an empty excerpt, so the text becomes "HTTP
    // 502".
    if (text.trimmed().isEmpty())
        text = QStringLiteral("HTTP %1").arg(httpStatus);
    return badResponse(text, httpStatus);
}

OpenAIError OpenAIError::fromBodyExcerpt(const QByteArray& body, qsizetype maxBytes) {
    // Any invalid UTF-8 in the first maxBytes sets hasError, and the message becomes "?" instead
    // of the decoded text.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString excerpt = decoder.decode(body.left(maxBytes));
    return badResponse(decoder.hasError() ? QStringLiteral("?") : excerpt);
}

OpenAIError OpenAIError::withoutSecret(const QString& secret) const {
    // An empty secret would match between every character, so the error is returned unchanged.
    if (secret.isEmpty())
        return *this;
    QString masked = errorMessage;
    masked.replace(secret, QStringLiteral("***"));
    return OpenAIError(errorKind, masked, status);
}

QString OpenAIError::description() const {
    // For noAPIKey, a configuration problem passed to the factory is shown as it is; otherwise a
    // fixed message.
    if (errorKind == Kind::noAPIKey) {
        if (!errorMessage.isEmpty())
            return errorMessage;
        return QStringLiteral(
            "サーバーに接続できませんでした。ネットワークを確認して、少し待ってからもう一度話しかけ"
            "てね");
    }
    if (errorKind == Kind::switchedOff)
        return QStringLiteral("この機能は接続の設定でオフになっています。");
    // badResponse and any other kind get a fixed prefix before the stored message.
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
        case Kind::headersTooLarge:
            return QStringLiteral("サーバの応答ヘッダが大きすぎるため、受信を中止しました。");
        case Kind::answerTooLarge:
            return QStringLiteral("サーバの応答が大きすぎるため、受信を中止しました。");
        case Kind::localAddressRefused:
            return QStringLiteral(
                "このコンピュータやローカルネットワークのアドレスには接続しません"
                "（設定 allow_local_fetch で許可できます）。");
        case Kind::secureConnectionFailed:
            return QStringLiteral("サーバと安全に接続できませんでした。");
        case Kind::other:
            return QStringLiteral("ネットワークエラーが発生しました。");
    }
    // Reached only for a value outside the enum; every listed kind returns above.
    return {};
}

bool isCancellation(const ClientError& error) {
    // dynamic_cast yields null for an OpenAIError or any other ClientError, so only a
    // TransportError of kind cancelled counts.
    const auto* transport = dynamic_cast<const TransportError*>(&error);
    return transport && transport->kind() == TransportError::Kind::cancelled;
}

}  // namespace kiroa
