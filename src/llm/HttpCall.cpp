#include "llm/HttpCall.h"

#include "llm/ClientErrors.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <qcoro/qcoronetworkreply.h>

#include <memory>

namespace kiroa {
namespace {

TransportError::Kind transportKind(QNetworkReply::NetworkError error) {
    switch (error) {
        case QNetworkReply::ConnectionRefusedError:
            return TransportError::Kind::connectionRefused;
        case QNetworkReply::HostNotFoundError:
            return TransportError::Kind::hostNotFound;
        case QNetworkReply::RemoteHostClosedError:
            return TransportError::Kind::connectionLost;
        case QNetworkReply::TimeoutError:
            return TransportError::Kind::timedOut;
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
            return TransportError::Kind::notConnected;
        case QNetworkReply::OperationCanceledError:
            return TransportError::Kind::cancelled;
        default:
            return TransportError::Kind::other;
    }
}

// Network-layer and proxy errors; content and protocol errors still carry an HTTP reply.
bool isBelowHttp(QNetworkReply::NetworkError error) {
    return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

}  // namespace

QNetworkAccessManager& sharedNetwork() {
    static QNetworkAccessManager* manager = [] {
        auto* created = new QNetworkAccessManager();
        created->setAutoDeleteReplies(false);
        return created;
    }();
    return *manager;
}

QCoro::Task<HttpReply> sendHttp(QNetworkRequest request, QByteArray method, QByteArray body,
                                HttpCallOptions options) {
    if (options.cancellation)
        options.cancellation->throwIfCancelled();

    // The coroutine resumes from inside the reply's finished signal, so the reply must not be
    // deleted synchronously.
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        sharedNetwork().sendCustomRequest(request, method, body),
        [](QNetworkReply* finished) { finished->deleteLater(); });
    QNetworkReply* const raw = reply.get();

    enum class Stop { none, timedOut, cancelled, bodyLimit };
    auto stop = std::make_shared<Stop>(Stop::none);
    auto received = std::make_shared<QByteArray>();

    QTimer idle;
    idle.setSingleShot(true);
    idle.setInterval(options.timeout);
    QObject::connect(&idle, &QTimer::timeout, raw, [raw, stop] {
        *stop = Stop::timedOut;
        raw->abort();
    });
    auto restartIdle = [&idle] { idle.start(); };
    QObject::connect(raw, &QNetworkReply::uploadProgress, &idle, restartIdle);
    QObject::connect(raw, &QNetworkReply::metaDataChanged, &idle, restartIdle);
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, stop, received, &idle, &options] {
        idle.start();
        received->append(raw->readAll());
        if (options.maxBodyBytes > 0 && received->size() >= options.maxBodyBytes) {
            received->truncate(options.maxBodyBytes);
            *stop = Stop::bodyLimit;
            raw->abort();
        }
    });
    if (options.cancellation) {
        QObject::connect(options.cancellation.get(), &CancellationToken::cancelled, raw,
                         [raw, stop] {
                             if (*stop == Stop::none)
                                 *stop = Stop::cancelled;
                             raw->abort();
                         });
    }
    idle.start();

    if (!raw->isFinished())
        co_await qCoro(raw).waitForFinished();
    idle.stop();

    switch (*stop) {
        case Stop::timedOut:
            throw TransportError(TransportError::Kind::timedOut);
        case Stop::cancelled:
            throw TransportError(TransportError::Kind::cancelled);
        case Stop::bodyLimit:
        case Stop::none:
            break;
    }
    if (*stop == Stop::none && isBelowHttp(raw->error())) {
        throw TransportError(transportKind(raw->error()));
    }
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw OpenAIError::badResponse(QStringLiteral("HTTP応答なし"));

    // An aborted reply is closed; what it had is already in `received`.
    if (*stop != Stop::bodyLimit)
        received->append(raw->readAll());
    if (options.maxBodyBytes > 0 && received->size() > options.maxBodyBytes) {
        received->truncate(options.maxBodyBytes);
    }
    co_return HttpReply{status.toInt(), *received, *stop == Stop::bodyLimit};
}

}  // namespace kiroa
