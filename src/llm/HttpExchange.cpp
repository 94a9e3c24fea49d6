/*
 * Carries out one HTTP/1.1 exchange over a plain or TLS socket. It resolves the host, or uses a
 * literal address, drops addresses the request refuses, and tries the rest in order until a
 * connection succeeds. It then writes the request with "Connection: close" and feeds the incoming
 * bytes to an HttpReplyLimits reader. Every path ends in finish(), which runs once, guarded by
 * `ended`, stops the lookup and socket, keeps the reply only on success, and emits finished.
 */
#include "llm/HttpExchange.h"

#include <QHostInfo>
#include <QSslSocket>
#include <QTcpSocket>

namespace kiroa {
namespace {

// Limits how much the socket buffers internally, so large answers are taken in 256 KiB pieces.
constexpr qint64 socketBufferBytes = 256 * 1024;

HttpFailure failureOf(QAbstractSocket::SocketError error) {
    switch (error) {
        case QAbstractSocket::ConnectionRefusedError:
            return HttpFailure::refused;
        case QAbstractSocket::HostNotFoundError:
            return HttpFailure::hostNotFound;
        case QAbstractSocket::RemoteHostClosedError:
            return HttpFailure::connectionLost;
        case QAbstractSocket::NetworkError:
            return HttpFailure::notConnected;
        case QAbstractSocket::SocketTimeoutError:
            return HttpFailure::timedOut;
        case QAbstractSocket::SslHandshakeFailedError:
        case QAbstractSocket::SslInternalError:
        case QAbstractSocket::SslInvalidUserDataError:
            return HttpFailure::secureChannel;
        default:
            return HttpFailure::other;
    }
}

QByteArray hostHeader(const QUrl& url) {
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port() >= 0)
        host += ':' + QByteArray::number(url.port());
    return host;
}

QByteArray requestTarget(const QUrl& url) {
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    // An empty path becomes "/". The query is kept and the fragment is never sent.
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    return target;
}

}  // namespace

bool isLocalAddress(const QHostAddress& given) {
    static const QList<std::pair<QHostAddress, int>> localNetworks = [] {
        QList<std::pair<QHostAddress, int>> networks;
        // The list is parsed once: loopback, private, shared, link-local, unspecified and
        // unique-local ranges for IPv4 and IPv6.
        for (const char* network : {"0.0.0.0/8", "10.0.0.0/8", "100.64.0.0/10", "127.0.0.0/8",
                                    "169.254.0.0/16", "172.16.0.0/12", "192.168.0.0/16", "::/128",
                                    "::1/128", "fc00::/7", "fe80::/10", "fec0::/10"}) {
            networks.append(QHostAddress::parseSubnet(QString::fromLatin1(network)));
        }
        return networks;
    }();
    bool mapped = false;
    const quint32 ipv4 = given.toIPv4Address(&mapped);
    const QHostAddress address = mapped ? QHostAddress(ipv4) : given;
    for (const auto& network : localNetworks) {
        if (address.isInSubnet(network))
            return true;
    }
    return false;
}

HttpExchange::HttpExchange(HttpExchangeRequest given, QObject* parent)
    : QObject(parent),
      request(std::move(given)),
      reader(HttpReplyLimits{.maxBodyBytes = request.maxBodyBytes,
                             .truncateBody = request.truncateBody,
                             .headersOnly = request.method == "HEAD"}) {}

HttpExchange::~HttpExchange() {
    // Cancels a lookup still pending so its callback does not run for this exchange.
    if (lookupId >= 0)
        QHostInfo::abortHostLookup(lookupId);
}

void HttpExchange::start() {
    for (const auto& [name, value] : request.headers) {
        // A line break would end the header and start another the caller never meant.
        if (name.contains('\n') || name.contains('\r') || value.contains('\n') ||
            value.contains('\r')) {
            finish(HttpFailure::other);
            return;
        }
    }
    // A literal address skips DNS but still goes through refusesAddress. When that predicate
    // removes every address, the exchange ends with localAddress.
    const QString host = request.url.host(QUrl::FullyEncoded);
    auto useAddresses = [this](QList<QHostAddress> found) {
        if (request.refusesAddress) {
            found.removeIf(request.refusesAddress);
            if (found.isEmpty()) {
                finish(HttpFailure::localAddress);
                return;
            }
        }
        addresses = std::move(found);
        connectNext();
    };
    if (const QHostAddress literal(host); !literal.isNull()) {
        useAddresses({literal});
        return;
    }
    lookupId = QHostInfo::lookupHost(host, this, [this, useAddresses](const QHostInfo& info) {
        // Cleared first so that finish() does not abort a lookup that has already completed.
        lookupId = -1;
        if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
            finish(HttpFailure::hostNotFound);
            return;
        }
        useAddresses(info.addresses());
    });
}

// Does nothing once the exchange has ended.
void HttpExchange::abort(HttpFailure failure) {
    finish(failure);
}

// Expects at least one address left; each call site checks this before calling. The previous
// socket is detached and deleted later, because this may run inside that socket's own error
// signal.
void HttpExchange::connectNext() {
    if (socket) {
        socket->disconnect(this);
        socket->deleteLater();
    }
    const QHostAddress address = addresses.takeFirst();
    // The port defaults to 443 for https and 80 otherwise.
    const bool secure = request.url.scheme().toLower() == u"https";
    const quint16 port = quint16(request.url.port(secure ? 443 : 80));
    if (secure) {
        auto* secureSocket = new QSslSocket(this);
        socket = secureSocket;
        // For TLS the request waits for the encrypted signal, so nothing is written before the
        // handshake.
        connect(secureSocket, &QSslSocket::encrypted, this, &HttpExchange::sendRequest);
    } else {
        socket = new QTcpSocket(this);
        connect(socket, &QAbstractSocket::connected, this, &HttpExchange::sendRequest);
    }
    socket->setReadBufferSize(socketBufferBytes);
    connect(socket, &QIODevice::readyRead, this, &HttpExchange::readAvailable);
    // Written bytes count as progress, which keeps the idle timer from firing during a slow
    // upload.
    connect(socket, &QIODevice::bytesWritten, this, &HttpExchange::progressed);
    connect(socket, &QAbstractSocket::disconnected, this, &HttpExchange::closed);
    connect(socket, &QAbstractSocket::errorOccurred, this, &HttpExchange::socketFailed);
    if (secure) {
        // The certificate is checked against the name in the URL, not the address.
        static_cast<QSslSocket*>(socket)->connectToHostEncrypted(
            address.toString(), port, request.url.host(QUrl::FullyEncoded));
    } else {
        socket->connectToHost(address, port);
    }
}

void HttpExchange::sendRequest() {
    // Once this is set, socket errors no longer move on to the next address, because the request
    // may already have reached a server.
    connected = true;
    QByteArray head = request.method + ' ' + requestTarget(request.url) + " HTTP/1.1\r\n";
    head += "Host: " + hostHeader(request.url) + "\r\n";
    for (const auto& [name, value] : request.headers)
        head += name + ": " + value + "\r\n";
    // A body, or a POST or PUT even when empty, gets a length, so an empty POST sends
    // "Content-Length: 0".
    if (!request.body.isEmpty() || request.method == "POST" || request.method == "PUT")
        head += "Content-Length: " + QByteArray::number(request.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    socket->write(request.body);
    emit progressed();
}

void HttpExchange::readAvailable() {
    if (ended)
        return;
    const QByteArray bytes = socket->readAll();
    // An empty read is not progress and does not restart the idle timer.
    if (bytes.isEmpty())
        return;
    emit progressed();
    reader.feed(bytes);
    // failure() is empty when the reply is complete, which makes finish a success.
    if (reader.isFinished())
        finish(reader.failure());
}

void HttpExchange::closed() {
    if (ended)
        return;
    // Bytes may still be buffered when the disconnect arrives, so they are read first. They alone
    // may complete the reply.
    readAvailable();
    if (ended)
        return;
    // Closing tells the reader the stream ended; it decides whether the reply was complete.
    reader.close();
    finish(reader.failure());
}

void HttpExchange::socketFailed() {
    if (ended)
        return;
    const QAbstractSocket::SocketError error = socket->error();
    // A remote close is handled like an orderly disconnect, because the server may close right
    // after a full reply.
    if (error == QAbstractSocket::RemoteHostClosedError) {
        closed();
        return;
    }
    const HttpFailure failure = failureOf(error);
    // Only refused, unreachable and unclassified errors try the next address, and only before the
    // request was sent. Timeouts and TLS failures end the exchange at once.
    const bool canTryAnother = failure == HttpFailure::refused ||
                               failure == HttpFailure::notConnected ||
                               failure == HttpFailure::other;
    if (!connected && canTryAnother && !addresses.isEmpty()) {
        connectNext();
        return;
    }
    finish(failure);
}

void HttpExchange::finish(std::optional<HttpFailure> failure) {
    if (ended)
        return;
    ended = true;
    failed = failure;
    if (lookupId >= 0) {
        QHostInfo::abortHostLookup(lookupId);
        lookupId = -1;
    }
    if (socket) {
        // The socket is disconnected before abort so that the disconnected and error signals from
        // abort() cannot re-enter this object.
        socket->disconnect(this);
        socket->abort();
    }
    if (!failure)
        received = reader.reply();
    emit finished();
}

}  // namespace kiroa
