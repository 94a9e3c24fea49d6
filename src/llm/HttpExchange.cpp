#include "llm/HttpExchange.h"

#include <QHostInfo>
#include <QSslSocket>
#include <QTcpSocket>

namespace kiroa {
namespace {

// Longer chunk-size lines than this are not HTTP.
constexpr qsizetype maxChunkLineBytes = 1024;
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
    : QObject(parent), request(std::move(given)) {}

HttpExchange::~HttpExchange() {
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
        lookupId = -1;
        if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
            finish(HttpFailure::hostNotFound);
            return;
        }
        useAddresses(info.addresses());
    });
}

void HttpExchange::abort(HttpFailure failure) {
    finish(failure);
}

void HttpExchange::connectNext() {
    if (socket) {
        socket->disconnect(this);
        socket->deleteLater();
    }
    const QHostAddress address = addresses.takeFirst();
    const bool secure = request.url.scheme().toLower() == u"https";
    const quint16 port = quint16(request.url.port(secure ? 443 : 80));
    if (secure) {
        auto* secureSocket = new QSslSocket(this);
        socket = secureSocket;
        connect(secureSocket, &QSslSocket::encrypted, this, &HttpExchange::sendRequest);
    } else {
        socket = new QTcpSocket(this);
        connect(socket, &QAbstractSocket::connected, this, &HttpExchange::sendRequest);
    }
    socket->setReadBufferSize(socketBufferBytes);
    connect(socket, &QIODevice::readyRead, this, &HttpExchange::readAvailable);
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
    connected = true;
    QByteArray head = request.method + ' ' + requestTarget(request.url) + " HTTP/1.1\r\n";
    head += "Host: " + hostHeader(request.url) + "\r\n";
    for (const auto& [name, value] : request.headers)
        head += name + ": " + value + "\r\n";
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
    if (bytes.isEmpty())
        return;
    emit progressed();
    pending += bytes;
    while (!ended && step()) {
    }
    pending.remove(0, position);
    position = 0;
}

void HttpExchange::closed() {
    if (ended)
        return;
    readAvailable();
    if (ended)
        return;
    if (stage == Stage::body && !lengthKnown) {
        finish(std::nullopt);
        return;
    }
    finish(HttpFailure::connectionLost);
}

void HttpExchange::socketFailed() {
    if (ended)
        return;
    const QAbstractSocket::SocketError error = socket->error();
    if (error == QAbstractSocket::RemoteHostClosedError) {
        closed();
        return;
    }
    const HttpFailure failure = failureOf(error);
    const bool canTryAnother = failure == HttpFailure::refused ||
                               failure == HttpFailure::notConnected ||
                               failure == HttpFailure::other;
    if (!connected && canTryAnother && !addresses.isEmpty()) {
        connectNext();
        return;
    }
    finish(failure);
}

bool HttpExchange::step() {
    switch (stage) {
        case Stage::head: {
            const std::optional<QByteArray> line = takeLine(true);
            return line && readHeadLine(*line);
        }
        case Stage::body:
        case Stage::chunkData: {
            const qint64 available = pending.size() - position;
            if (available == 0)
                return false;
            const qint64 taken = lengthKnown ? qMin(remaining, available) : available;
            appendBody(pending.mid(position, taken));
            position += taken;
            if (ended || !lengthKnown)
                return !ended;
            remaining -= taken;
            if (remaining > 0)
                return true;
            if (stage == Stage::chunkData) {
                stage = Stage::chunkEnd;
                return true;
            }
            finish(std::nullopt);
            return false;
        }
        case Stage::chunkSize: {
            const std::optional<QByteArray> line = takeLine(false);
            if (!line)
                return false;
            const qsizetype extension = line->indexOf(';');
            const QByteArray digits = extension < 0 ? *line : line->left(extension);
            bool valid = false;
            const qint64 size = digits.trimmed().toLongLong(&valid, 16);
            if (!valid || size < 0) {
                finish(HttpFailure::notHttp);
                return false;
            }
            remaining = size;
            stage = size == 0 ? Stage::trailers : Stage::chunkData;
            return true;
        }
        case Stage::chunkEnd: {
            const std::optional<QByteArray> line = takeLine(false);
            if (!line)
                return false;
            if (!line->isEmpty()) {
                finish(HttpFailure::notHttp);
                return false;
            }
            stage = Stage::chunkSize;
            return true;
        }
        case Stage::trailers: {
            const std::optional<QByteArray> line = takeLine(true);
            if (!line)
                return false;
            if (line->isEmpty())
                finish(std::nullopt);
            return !ended;
        }
    }
    return false;
}

std::optional<QByteArray> HttpExchange::takeLine(bool countsAsHead) {
    const qsizetype limit = countsAsHead ? maxHeadBytes - headBytes : maxChunkLineBytes;
    const qsizetype newline = pending.indexOf('\n', position);
    const qsizetype length = (newline < 0 ? pending.size() : newline + 1) - position;
    if (length > limit) {
        finish(countsAsHead ? HttpFailure::headersTooLarge : HttpFailure::notHttp);
        return std::nullopt;
    }
    if (newline < 0)
        return std::nullopt;
    if (countsAsHead)
        headBytes += length;
    QByteArray line = pending.mid(position, newline - position);
    position = newline + 1;
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

bool HttpExchange::readHeadLine(const QByteArray& line) {
    if (!statusSeen) {
        bool valid = line.startsWith("HTTP/1.") && line.size() >= 12 && line[8] == ' ';
        const int status = valid ? line.mid(9, 3).toInt(&valid) : 0;
        if (!valid || status < 100) {
            finish(HttpFailure::notHttp);
            return false;
        }
        statusSeen = true;
        received.status = status;
        return true;
    }
    if (line.isEmpty()) {
        if (received.status < 200) {
            // An interim answer such as "100 Continue": the real one follows.
            statusSeen = false;
            contentLength = -1;
            chunked = false;
            return true;
        }
        startBody();
        return !ended;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
        return true;
    const QByteArray name = line.left(colon).trimmed().toLower();
    const QByteArray value = line.mid(colon + 1).trimmed();
    if (name == "content-length") {
        bool valid = false;
        contentLength = value.toLongLong(&valid);
        if (!valid || contentLength < 0) {
            finish(HttpFailure::notHttp);
            return false;
        }
    } else if (name == "transfer-encoding") {
        chunked = value.toLower().contains("chunked");
    } else if (name == "location") {
        received.location = value;
    }
    return true;
}

void HttpExchange::startBody() {
    const int status = received.status;
    if (request.method == "HEAD" || status == 204 || status == 304) {
        finish(std::nullopt);
        return;
    }
    if (chunked) {
        stage = Stage::chunkSize;
        lengthKnown = true;
        return;
    }
    stage = Stage::body;
    lengthKnown = contentLength >= 0;
    remaining = contentLength;
    if (!lengthKnown)
        return;
    if (contentLength > request.maxBodyBytes && !request.truncateBody)
        finish(HttpFailure::bodyTooLarge);
    else if (contentLength == 0)
        finish(std::nullopt);
}

void HttpExchange::appendBody(const QByteArray& bytes) {
    const qint64 room = request.maxBodyBytes - received.body.size();
    if (bytes.size() < room) {
        received.body += bytes;
        return;
    }
    if (bytes.size() > room && !request.truncateBody) {
        finish(HttpFailure::bodyTooLarge);
        return;
    }
    received.body += bytes.left(room);
    if (request.truncateBody)
        finish(std::nullopt);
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
        socket->disconnect(this);
        socket->abort();
    }
    if (failure)
        received = HttpReply{};
    emit finished();
}

}  // namespace kiroa
