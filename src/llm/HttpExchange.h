#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>

class QAbstractSocket;

namespace kiroa {

struct HttpReply {
    int status = 0;
    // At most the request's `maxBodyBytes`.
    QByteArray body;
    // The "Location" header as sent, for following redirects by hand.
    QByteArray location{};
};

struct HttpExchangeRequest {
    QUrl url;
    QByteArray method = "GET";
    QList<std::pair<QByteArray, QByteArray>> headers{};
    QByteArray body{};
    qint64 maxBodyBytes = 16 * 1024 * 1024;
    // Keep the first `maxBodyBytes` and end with them instead of failing.
    bool truncateBody = false;
    // Addresses the name must not lead to; none when empty.
    std::function<bool(const QHostAddress&)> refusesAddress{};
};

// Why an exchange ended without a complete reply.
enum class HttpFailure {
    refused,
    hostNotFound,
    connectionLost,
    notConnected,
    notHttp,
    headersTooLarge,
    bodyTooLarge,
    localAddress,
    secureChannel,
    timedOut,
    cancelled,
    other,
};

// Loopback, link-local, private and unspecified addresses (IPv4 and IPv6, mapped ones too): this
// machine and the networks around it.
bool isLocalAddress(const QHostAddress& address);

// One HTTP/1.1 request on a connection of its own: resolves the name, connects to an address it
// has checked (so a name cannot point elsewhere between the check and the use), sends the request
// and reads the reply within fixed bounds on the size of its headers and its body. It never
// follows a redirect. Time limits belong to the caller, who calls abort().
class HttpExchange final : public QObject {
    Q_OBJECT

public:
    // The status line and all header lines together.
    static constexpr qsizetype maxHeadBytes = 64 * 1024;

    explicit HttpExchange(HttpExchangeRequest request, QObject* parent = nullptr);
    ~HttpExchange() override;

    void start();
    // Ends the exchange with `failure` unless it has already ended.
    void abort(HttpFailure failure);

    bool isFinished() const { return ended; }
    // Empty after a complete reply.
    const std::optional<HttpFailure>& failure() const { return failed; }
    const HttpReply& reply() const { return received; }

signals:
    // Bytes went out or came in.
    void progressed();
    // Emitted once, at once, even from inside start() or abort(), so an aborted request is over
    // when abort() returns. Whoever owns the exchange deletes it later, never from this signal.
    void finished();

private:
    enum class Stage { head, body, chunkSize, chunkData, chunkEnd, trailers };

    void connectNext();
    void sendRequest();
    void readAvailable();
    void closed();
    void socketFailed();
    // Each step consumes what it can of `pending`; false when it needs more bytes.
    bool step();
    std::optional<QByteArray> takeLine(bool countsAsHead);
    bool readHeadLine(const QByteArray& line);
    void startBody();
    void appendBody(const QByteArray& bytes);
    void finish(std::optional<HttpFailure> failure);

    HttpExchangeRequest request;
    QList<QHostAddress> addresses;
    int lookupId = -1;
    QAbstractSocket* socket = nullptr;
    bool connected = false;

    Stage stage = Stage::head;
    // Received and not yet parsed: the bytes of `pending` from `position` on.
    QByteArray pending;
    qsizetype position = 0;
    qsizetype headBytes = 0;
    bool statusSeen = false;
    qint64 contentLength = -1;
    bool chunked = false;
    // False while a body runs until the connection closes.
    bool lengthKnown = false;
    // Bytes still to come of the body or of the current chunk.
    qint64 remaining = 0;

    HttpReply received;
    std::optional<HttpFailure> failed;
    bool ended = false;
};

}  // namespace kiroa
