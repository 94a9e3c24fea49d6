#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <chrono>

class QTcpSocket;

namespace kiroa::test {

// What a RawHttpServer sends on every connection, byte for byte.
struct RawScript {
    enum class Ending { stayOpen, close, reset };

    // Sent at once, as soon as the request has arrived.
    QByteArray head{};
    // Then sent one byte per `trickleInterval`.
    QByteArray trickle{};
    std::chrono::milliseconds trickleInterval{50};
    // Then sent over and over for as long as the client reads.
    QByteArray flood{};
    // What happens once everything before was sent (never, with a flood).
    Ending ending = Ending::close;
};

// A server on 127.0.0.1 for the misbehaviours a real HTTP server library will not produce:
// replies that drip, headers that never end, connections reset mid-reply. Runs on the test's
// event loop and records what each client sent.
class RawHttpServer final : public QObject {
public:
    explicit RawHttpServer(RawScript script);

    // "http://127.0.0.1:<port>" + path
    QString url(const QString& path = QStringLiteral("/")) const;
    int connectionCount() const { return connections; }
    // Everything received, all connections together.
    const QByteArray& received() const { return receivedBytes; }

private:
    void serve(QTcpSocket* socket);
    void trickleNext(QTcpSocket* socket, qsizetype index);
    void finish(QTcpSocket* socket);
    void floodMore(QTcpSocket* socket);

    RawScript script;
    QTcpServer server;
    int connections = 0;
    QByteArray receivedBytes;
};

}  // namespace kiroa::test
