/*
 * Parses one HTTP reply incrementally. feed() appends bytes to `pending` and runs step() until
 * more input is needed, and each step consumes from `position` according to the current stage. The
 * head stage reads lines through takeLine and readHeadLine. startBody then chooses an empty,
 * counted, chunked or close-delimited body, and appendBody holds it to the size limit. Every way
 * of ending goes through finish(), which records the failure and drops any partial reply.
 */
#include "llm/HttpReplyReader.h"

namespace kiroa {

HttpReplyReader::HttpReplyReader(HttpReplyLimits given) : limits(given) {}

void HttpReplyReader::feed(QByteArrayView bytes) {
    // Once the reader has ended, later bytes are ignored, including any that follow a complete
    // reply.
    if (ended || bytes.isEmpty())
        return;
    pending += bytes;
    // Each step either consumes bytes and returns true, or returns false when it needs more input
    // or has ended, so this loop stops on an incomplete line.
    while (!ended && step()) {
    }
    // Consumed bytes are cut from `pending` once per feed rather than once per line, and
    // `position` is reset to match the shortened buffer.
    if (ended)
        pending.clear();
    else
        pending.remove(0, position);
    position = 0;
}

void HttpReplyReader::close() {
    if (ended)
        return;
    // Only a body with neither Content-Length nor chunked coding ends by the connection closing. A
    // close during the head, a chunked body or a counted body is a lost connection: with
    // Content-Length 10 and only 4 bytes received, close() fails with connectionLost.
    if (stage == Stage::body && !lengthKnown) {
        finish(std::nullopt);
        return;
    }
    finish(HttpFailure::connectionLost);
}

bool HttpReplyReader::step() {
    switch (stage) {
        case Stage::head: {
            // An incomplete line waits for more bytes. A line over the head budget has already
            // ended the reader inside takeLine, and readHeadLine may end it too.
            const std::optional<QByteArray> line = takeLine(true);
            return line && readHeadLine(*line);
        }
        case Stage::body:
        case Stage::chunkData: {
            const qint64 available = pending.size() - position;
            if (available == 0)
                return false;
            // With a known length, no more is taken than is still owed, so the next chunk line
            // stays in `pending`. With remaining 3 and 10 bytes available, 3 are taken and 7 stay.
            const qint64 taken = lengthKnown ? qMin(remaining, available) : available;
            appendBody(QByteArrayView(pending).sliced(position, taken));
            position += taken;
            // appendBody may have ended the reader at the size limit. A close-delimited body keeps
            // reading until close().
            if (ended || !lengthKnown)
                return !ended;
            remaining -= taken;
            if (remaining > 0)
                return true;
            // A chunk's data must be followed by its own line ending, which the chunkEnd stage
            // checks.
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
            // Extensions after ';' are ignored and the size is hexadecimal, so "1a;x=y" gives 26.
            const qsizetype extension = line->indexOf(';');
            const QByteArray digits = extension < 0 ? *line : line->left(extension);
            bool valid = false;
            const qint64 size = digits.trimmed().toLongLong(&valid, 16);
            if (!valid || size < 0) {
                finish(HttpFailure::notHttp);
                return false;
            }
            remaining = size;
            // A zero-size chunk ends the data, and trailers then run up to an empty line.
            stage = size == 0 ? Stage::trailers : Stage::chunkData;
            return true;
        }
        case Stage::chunkEnd: {
            const std::optional<QByteArray> line = takeLine(false);
            if (!line)
                return false;
            // Anything but an empty line here means the chunk held more data than its size
            // announced.
            if (!line->isEmpty()) {
                finish(HttpFailure::notHttp);
                return false;
            }
            stage = Stage::chunkSize;
            return true;
        }
        case Stage::trailers: {
            // Trailers draw on the head budget and are otherwise discarded.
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

std::optional<QByteArray> HttpReplyReader::takeLine(bool countsAsHead) {
    // Head lines share a single budget, so maxHeadBytes covers the status line, the headers and
    // the trailers together. Each chunk line gets its own maxChunkLineBytes. Without a newline
    // yet, the length runs to the end of `pending`, so an overlong line fails before its end
    // arrives. For example, with headBytes 65530 the limit is 6, and a 10-byte line fails.
    const qsizetype limit = countsAsHead ? maxHeadBytes - headBytes : maxChunkLineBytes;
    const qsizetype newline = pending.indexOf('\n', position);
    const qsizetype length = (newline < 0 ? pending.size() : newline + 1) - position;
    if (length > limit) {
        finish(countsAsHead ? HttpFailure::headersTooLarge : HttpFailure::notHttp);
        return std::nullopt;
    }
    if (newline < 0)
        return std::nullopt;
    // Only complete lines are charged to the head budget, so waiting for the rest of a line costs
    // nothing twice.
    if (countsAsHead)
        headBytes += length;
    QByteArray line = pending.mid(position, newline - position);
    position = newline + 1;
    // Lines may end in CRLF or in a bare LF.
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

bool HttpReplyReader::readHeadLine(const QByteArray& line) {
    if (!statusSeen) {
        // The eight-character "HTTP/1.x" is followed by a space at index 8 and three digits at 9
        // to 11, so the line needs at least 12 bytes. The reason phrase is not read: "HTTP/1.1 200
        // OK" gives 200.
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
    // The empty line ends the head.
    if (line.isEmpty()) {
        // After an interim answer, the framing headers it carried are forgotten so they cannot
        // shape the final reply's body.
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
    // A line without a name before its colon is skipped rather than rejected.
    if (colon <= 0)
        return true;
    const QByteArray name = line.left(colon).trimmed().toLower();
    const QByteArray value = line.mid(colon + 1).trimmed();
    if (name == "content-length") {
        bool valid = false;
        // A repeated Content-Length overwrites the earlier one.
        contentLength = value.toLongLong(&valid);
        if (!valid || contentLength < 0) {
            finish(HttpFailure::notHttp);
            return false;
        }
    } else if (name == "transfer-encoding") {
        // Any mention of "chunked" switches to chunked framing, which startBody prefers over
        // Content-Length.
        chunked = value.toLower().contains("chunked");
    } else if (name == "location") {
        received.location = value;
    }
    return true;
}

void HttpReplyReader::startBody() {
    const int status = received.status;
    // A HEAD answer, a 204 and a 304 carry no body whatever their headers announce, so the reply
    // ends at the blank line.
    if (limits.headersOnly || status == 204 || status == 304) {
        finish(std::nullopt);
        return;
    }
    if (chunked) {
        stage = Stage::chunkSize;
        // Chunked framing counts each chunk, so the length counts as known and each size line sets
        // `remaining`.
        lengthKnown = true;
        return;
    }
    stage = Stage::body;
    lengthKnown = contentLength >= 0;
    remaining = contentLength;
    if (!lengthKnown)
        return;
    // An announced length over the limit fails before any body byte arrives unless truncation is
    // on, in which case appendBody cuts at the limit. For example, Content-Length 20 MiB against
    // 16 MiB gives bodyTooLarge.
    if (contentLength > limits.maxBodyBytes && !limits.truncateBody)
        finish(HttpFailure::bodyTooLarge);
    else if (contentLength == 0)
        finish(std::nullopt);
}

void HttpReplyReader::appendBody(QByteArrayView bytes) {
    const qint64 room = limits.maxBodyBytes - received.body.size();
    // The check is strictly less than. When the bytes exactly fill the room, they are taken, and
    // the reply ends only if truncation is on; otherwise reading goes on in case the body stops
    // there. With a limit of 10, a body of 6 and 4 more bytes, all 4 are kept, and one further
    // byte fails with bodyTooLarge.
    if (bytes.size() < room) {
        received.body += bytes;
        return;
    }
    if (bytes.size() > room && !limits.truncateBody) {
        finish(HttpFailure::bodyTooLarge);
        return;
    }
    received.body += bytes.first(room);
    if (limits.truncateBody)
        finish(std::nullopt);
}

void HttpReplyReader::finish(std::optional<HttpFailure> failure) {
    // The first ending wins. A failure wipes the partial reply so no half-read status or body is
    // visible.
    if (ended)
        return;
    ended = true;
    failed = failure;
    if (failure)
        received = HttpReply{};
}

}  // namespace kiroa
