// A reply read off the connection to a gateway or a web page, cut into pieces as the network
// does. The first byte picks the reader's limits, the second the size of the pieces.
#include "FuzzInput.h"

#include "llm/HttpReplyReader.h"

using namespace kiroa;

namespace {

// What one reader made of the bytes: whether it finished, its failure if any, and the reply.
struct Read {
    bool finished;
    std::optional<HttpFailure> failure;
    HttpReply reply;
};

// Replies are compared by status, body and location only.
bool operator==(const Read& a, const Read& b) {
    return a.finished == b.finished && a.failure == b.failure && a.reply.status == b.reply.status &&
           a.reply.body == b.reply.body && a.reply.location == b.reply.location;
}

// Feeds the bytes in slices of `piece` bytes, the last one shorter (10 bytes with piece 4 give 4,
// 4 and 2), then closes the connection if asked.
Read read(const QByteArray& bytes, qsizetype piece, HttpReplyLimits limits, bool closes) {
    HttpReplyReader reader(limits);
    for (qsizetype at = 0; at < bytes.size(); at += piece)
        reader.feed(QByteArrayView(bytes).sliced(at, qMin(piece, bytes.size() - at)));
    if (closes)
        reader.close();
    return {reader.isFinished(), reader.failure(), reader.reply()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const std::uint8_t flags = data[0];
    // The piece size ranges from 1 to 64 bytes.
    const qsizetype piece = 1 + data[1] % 64;
    // The high four bits set the body cap to 1 + n × 257, from 1 up to 3,856 bytes. Bit 0
    // truncates the body, bit 1 reads headers only, bit 2 closes and bit 3 repeats the input ten
    // times.
    const HttpReplyLimits limits{.maxBodyBytes = 1 + (flags >> 4) * 257,
                                 .truncateBody = (flags & 1) != 0,
                                 .headersOnly = (flags & 2) != 0};
    const bool closes = (flags & 4) != 0;
    QByteArray bytes = fuzz::bytesOf(data + 2, size - 2);
    // Repeated, a long header line reaches the cap on the head.
    if (flags & 8)
        bytes = bytes.repeated(10);

    // Reading the whole input as one piece is the baseline the sliced read must match. qMax keeps
    // the step at least 1 for empty input.
    const Read whole = read(bytes, qMax<qsizetype>(bytes.size(), 1), limits, closes);
    const Read pieces = read(bytes, piece, limits, closes);
    fuzz::check(whole == pieces, "the reply reads differently when cut into pieces");

    const HttpReply& reply = whole.reply;
    fuzz::check(reply.body.size() <= limits.maxBodyBytes, "the body is over its cap");
    // Body and location are taken from the bytes, so together they cannot exceed them.
    fuzz::check(reply.body.size() + reply.location.size() <= bytes.size(),
                "the reply is longer than the bytes it came from");
    // A failed read must be finished and keep neither a status nor a body. A finished success
    // needs a status from 200 to 999, and no body when only headers were asked for.
    if (whole.failure) {
        fuzz::check(whole.finished && reply.status == 0 && reply.body.isEmpty(),
                    "a failed reply keeps something");
    } else if (whole.finished) {
        fuzz::check(reply.status >= 200 && reply.status <= 999, "a final reply without a status",
                    QString::number(reply.status));
        fuzz::check(!limits.headersOnly || reply.body.isEmpty(), "a body for HEAD");
    }
    // Once the connection closes, the reader must have finished, failed or not.
    if (closes)
        fuzz::check(whole.finished, "the reply goes on after the connection closed");
    return 0;
}
