#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

namespace kiroa {

// Every failure of a model request. Thrown inside coroutines; `description()` is the Japanese
// sentence shown to the user and never contains the credential.
class ClientError : public std::exception {
public:
    virtual QString description() const = 0;
    const char* what() const noexcept override;

protected:
    // what() must return storage that outlives the call.
    mutable QByteArray whatText;
};

class OpenAIError final : public ClientError {
public:
    enum class Kind { badResponse, noAPIKey, switchedOff };

    static OpenAIError badResponse(const QString& message, int httpStatus = 0);
    // No credential is configured; `configProblem` is the reason when the configuration file
    // could not be read, and is then the description.
    static OpenAIError noAPIKey(const std::optional<QString>& configProblem = std::nullopt);
    // The role of the request is switched off in the user's connections.
    static OpenAIError switchedOff();
    // The error for a reply whose status is not 200: the body's {"error": {"message"}} when it
    // has one, else fromBodyExcerpt(body, excerptBytes), and "HTTP <status>" when that is empty.
    static OpenAIError fromFailedReply(const QByteArray& body, int httpStatus,
                                       qsizetype excerptBytes = 400);
    // badResponse carrying the body's first `maxBytes` bytes as UTF-8 text, or "?" when those
    // bytes are not valid UTF-8 (a cut inside a multi-byte character included).
    static OpenAIError fromBodyExcerpt(const QByteArray& body, qsizetype maxBytes);

    // The same error with every occurrence of `secret` in its message masked.
    OpenAIError withoutSecret(const QString& secret) const;

    Kind kind() const { return errorKind; }
    const QString& message() const { return errorMessage; }
    // The status of the reply the error came from; 0 when there was none.
    int httpStatus() const { return status; }
    QString description() const override;

private:
    OpenAIError(Kind kind, QString message, int httpStatus);
    Kind errorKind;
    QString errorMessage;
    int status;
};

// Failures below the HTTP status: the transfer itself, or a reply that is not what was sent for.
class TransportError final : public ClientError {
public:
    enum class Kind {
        timedOut,
        connectionRefused,
        hostNotFound,
        connectionLost,
        notConnected,
        cancelled,
        invalidURL,
        malformedReply,
        headersTooLarge,
        answerTooLarge,
        localAddressRefused,
        secureConnectionFailed,
        other,
    };

    explicit TransportError(Kind kind) : errorKind(kind) {}
    Kind kind() const { return errorKind; }
    QString description() const override;

private:
    Kind errorKind;
};

// A request that was cancelled rather than failed.
bool isCancellation(const ClientError& error);

}  // namespace kiroa
