#pragma once

#include "llm/HttpReplyReader.h"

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

// Loopback, link-local, private and unspecified addresses (IPv4 and IPv6, mapped ones too): this
// machine and the networks around it.
bool isLocalAddress(const QHostAddress& address);

// One HTTP/1.1 request on a connection of its own: resolves the name, connects to an address it
// has checked (so a name cannot point elsewhere between the check and the use), sends the request
// and reads the reply with an HttpReplyReader, within its bounds on the size of the headers and the
// body. It never follows a redirect. Time limits belong to the caller, who calls abort().
class HttpExchange final : public QObject {
    Q_OBJECT

public:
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
    void connectNext();
    void sendRequest();
    void readAvailable();
    void closed();
    void socketFailed();
    void finish(std::optional<HttpFailure> failure);

    HttpExchangeRequest request;
    QList<QHostAddress> addresses;
    int lookupId = -1;
    QAbstractSocket* socket = nullptr;
    bool connected = false;

    HttpReplyReader reader;

    HttpReply received;
    std::optional<HttpFailure> failed;
    bool ended = false;
};

}  // namespace kiroa
