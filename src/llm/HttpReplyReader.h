#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace kiroa {

struct HttpReply {
    int status = 0;
    // At most the request's `maxBodyBytes`.
    QByteArray body;
    // The "Location" header as sent, for following redirects by hand.
    QByteArray location{};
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

struct HttpReplyLimits {
    qint64 maxBodyBytes = 16 * 1024 * 1024;
    // Keep the first `maxBodyBytes` and end with them instead of failing.
    bool truncateBody = false;
    // The answer to a HEAD request, which has headers only, whatever they announce.
    bool headersOnly = false;
};

// Reads one HTTP/1.1 reply from the bytes of a connection, however they are cut into pieces: the
// status line (interim 1xx answers are skipped), the headers, then a body of the announced
// Content-Length, a chunked one (extensions ignored, trailers read and dropped) or one that runs
// until the connection closes. Everything is bounded: the status line, headers and trailers
// together by `maxHeadBytes`, each chunk-size line by `maxChunkLineBytes`, the body by the limits.
class HttpReplyReader {
public:
    static constexpr qsizetype maxHeadBytes = 64 * 1024;
    static constexpr qsizetype maxChunkLineBytes = 1024;

    explicit HttpReplyReader(HttpReplyLimits limits = {});

    // Reads what it can; bytes after the end of the reply are ignored.
    void feed(QByteArrayView bytes);
    // The connection closed: the end of a body without a length, otherwise a lost connection.
    void close();

    bool isFinished() const { return ended; }
    // Empty while reading and after a complete reply.
    const std::optional<HttpFailure>& failure() const { return failed; }
    // Complete once finished without a failure; empty after a failure.
    const HttpReply& reply() const { return received; }

private:
    enum class Stage { head, body, chunkSize, chunkData, chunkEnd, trailers };

    // Each step consumes what it can of `pending`; false when it needs more bytes.
    bool step();
    std::optional<QByteArray> takeLine(bool countsAsHead);
    bool readHeadLine(const QByteArray& line);
    void startBody();
    void appendBody(QByteArrayView bytes);
    void finish(std::optional<HttpFailure> failure);

    HttpReplyLimits limits;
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
