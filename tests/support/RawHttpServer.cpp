/*
 * Listens on localhost and, for each connection, buffers bytes until a complete request has
 * arrived, then plays the script. It writes the head at once, sends the trickle one byte per
 * interval, and then either floods the socket without end or finishes by leaving it open, closing
 * it or resetting it. Bytes from every connection accumulate in receivedBytes, and connections
 * counts the accepted sockets.
 */
#include "support/RawHttpServer.h"

#include <QTcpSocket>
#include <QTimer>

#include <stdexcept>

#include <sys/socket.h>

namespace kiroa::test {
namespace {

// The flood refills until 256 KiB wait unsent in Qt's buffer, keeping data queued without growing
// memory without limit.
constexpr qint64 floodBacklog = 256 * 1024;

// A request is complete once the blank line after the headers has arrived and, if Content-Length
// is present, that many body bytes follow it; with a length of 10 and 7 bytes after the blank line
// it is not complete yet.
bool requestComplete(const QByteArray& received) {
    const qsizetype headEnd = received.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return false;
    const QByteArray head = received.left(headEnd).toLower();
    // The head is lowercased so the header name matches in any case, and the leading CRLF keeps
    // the match off the request line.
    const qsizetype lengthAt = head.indexOf("\r\ncontent-length:");
    if (lengthAt < 0)
        return true;
    const qsizetype valueStart = lengthAt + qsizetype(sizeof("\r\ncontent-length:") - 1);
    const qsizetype lineEnd = head.indexOf("\r\n", valueStart);
    const qint64 length =
        head.mid(valueStart, lineEnd < 0 ? -1 : lineEnd - valueStart).trimmed().toLongLong();
    return received.size() - (headEnd + 4) >= length;
}

}  // namespace

RawHttpServer::RawHttpServer(RawScript script) : script(std::move(script)) {
    if (!server.listen(QHostAddress::LocalHost))
        throw std::runtime_error("the raw HTTP server cannot listen");
    connect(&server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            ++connections;
            serve(socket);
        }
    });
}

QString RawHttpServer::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(path);
}

void RawHttpServer::serve(QTcpSocket* socket) {
    auto request = std::make_shared<QByteArray>();
    auto answered = std::make_shared<bool>(false);
    // The shared buffer and flag are owned by this handler, which lives as long as the socket it
    // is connected with.
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request, answered] {
        const QByteArray bytes = socket->readAll();
        receivedBytes += bytes;
        *request += bytes;
        // After the answer, further bytes are only recorded, so a second request on the same
        // connection gets no reply.
        if (*answered || !requestComplete(*request))
            return;
        *answered = true;
        socket->write(script.head);
        trickleNext(socket, 0);
    });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

void RawHttpServer::trickleNext(QTcpSocket* socket, qsizetype index) {
    // After the last trickle byte, the script floods if it has flood data and finishes otherwise.
    if (index >= script.trickle.size()) {
        if (!script.flood.isEmpty()) {
            // Each time written bytes drain, the buffer is topped up again, so the flood keeps
            // going for as long as the socket lives.
            connect(socket, &QTcpSocket::bytesWritten, socket,
                    [this, socket] { floodMore(socket); });
            floodMore(socket);
            return;
        }
        finish(socket);
        return;
    }
    // The timer is parented to the socket, so pending ticks are dropped if the socket is deleted
    // first.
    QTimer::singleShot(script.trickleInterval, socket, [this, socket, index] {
        socket->write(script.trickle.mid(index, 1));
        trickleNext(socket, index + 1);
    });
}

void RawHttpServer::floodMore(QTcpSocket* socket) {
    while (socket->bytesToWrite() < floodBacklog)
        socket->write(script.flood);
}

void RawHttpServer::finish(QTcpSocket* socket) {
    switch (script.ending) {
        case RawScript::Ending::stayOpen:
            return;
        case RawScript::Ending::close:
            socket->disconnectFromHost();
            return;
        case RawScript::Ending::reset: {
            socket->flush();
            // Lingering with a zero time-out turns the close into a reset.
            const linger abrupt{1, 0};
            ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &abrupt,
                         sizeof abrupt);
            // abort closes at once, and because SO_LINGER is set with a zero time-out the kernel
            // sends RST instead of FIN.
            socket->abort();
            return;
        }
    }
}

}  // namespace kiroa::test
