// The HTTP/1.1 reply reader: every case must read the same whether its bytes arrive at once or
// one at a time.
#include "llm/HttpReplyReader.h"

#include <QList>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

// Cases probe a head of exactly this size and one byte over it.
constexpr qsizetype headCap = HttpReplyReader::maxHeadBytes;

// A snapshot of the reader. The defaulted == compares all five fields, so any leftover status,
// body or location also makes an expectation fail.
struct Outcome {
    bool finished = false;
    std::optional<HttpFailure> failure{};
    int status = 0;
    QByteArray body{};
    QByteArray location{};

    bool operator==(const Outcome&) const = default;
};

// gtest finds this printer in the same namespace. It prints the failure as an integer (-1 when
// absent) and shows only the first 80 body bytes plus the body's size.
void PrintTo(const Outcome& outcome, std::ostream* out) {
    *out << (outcome.finished ? "finished" : "reading")
         << " failure=" << (outcome.failure ? int(*outcome.failure) : -1)
         << " status=" << outcome.status << " body=" << outcome.body.left(80).toStdString() << " ("
         << outcome.body.size() << " bytes) location=" << outcome.location.toStdString();
}

Outcome completed(int status, QByteArray body = {}, QByteArray location = {}) {
    return {.finished = true,
            .status = status,
            .body = std::move(body),
            .location = std::move(location)};
}

// Everything except finished and failure keeps its default. Every failing case therefore also
// requires the reader to report status 0 and an empty body and location.
Outcome failed(HttpFailure failure) {
    return {.finished = true, .failure = failure};
}

struct ReplyCase {
    const char* name;
    QByteArray bytes;
    Outcome expected;
    // The connection closes after the last byte.
    bool closes = false;
    // Default limits unless the case sets its own.
    HttpReplyLimits limits{};
};

QByteArray head(const QByteArray& headers) {
    // The caller's headers must end with their own CRLF; the function appends only the blank line.
    return "HTTP/1.1 200 OK\r\n" + headers + "\r\n";
}

QByteArray chunkedHead() {
    return head("Transfer-Encoding: chunked\r\n");
}

// A status line and headers of exactly `size` bytes, blank line included.
QByteArray headOfSize(qsizetype size) {
    // start is 17 + 19 + 10 = 46 bytes and end is 4, so the filler is size - 50 bytes. Sizes below
    // 50 would give a negative count.
    const QByteArray start = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-Filler: ";
    const QByteArray end = "\r\n\r\n";
    return start + QByteArray(size - start.size() - end.size(), 'f') + end;
}

// Reads the reader's state as it stands, whether or not the reply has finished.
Outcome outcomeOf(const HttpReplyReader& reader) {
    return {.finished = reader.isFinished(),
            .failure = reader.failure(),
            .status = reader.reply().status,
            .body = reader.reply().body,
            .location = reader.reply().location};
}

Outcome readWhole(const ReplyCase& c) {
    HttpReplyReader reader(c.limits);
    reader.feed(c.bytes);
    if (c.closes)
        reader.close();
    return outcomeOf(reader);
}

// Feeding one byte at a time splits every CR from its LF, every chunk size from its line end, and
// every header from its value.
Outcome readByteByByte(const ReplyCase& c) {
    HttpReplyReader reader(c.limits);
    for (qsizetype i = 0; i < c.bytes.size(); ++i)
        reader.feed(QByteArrayView(c.bytes).sliced(i, 1));
    if (c.closes)
        reader.close();
    return outcomeOf(reader);
}

const QList<ReplyCase>& replyCases() {
    // Traced examples. The 100 Continue carries Content-Length 9, but an interim answer has no
    // body, so the 103 line that follows is read as the next head. Chunk sizes are hex, so A takes
    // ten bytes and the body is 5 + 6 + 10 = 21 bytes. With truncation, a cap of 3 ends an 8-byte
    // body at "abc" and finishes without the rest. headOfSize(headCap) passes while headCap + 1
    // fails, so the cap counts the blank line and is inclusive.
    static const QList<ReplyCase> cases = {
        // Well-formed replies.
        {"a body of the announced length", head("Content-Length: 5\r\n") + "hello",
         completed(200, "hello")},
        {"bytes after the announced length are ignored", head("Content-Length: 2\r\n") + "hello",
         completed(200, "he")},
        {"bare line feeds and odd header spacing",
         "HTTP/1.0 404 Not Found\nconTENT-length :  3 \n\nabc", completed(404, "abc")},
        {"interim answers are skipped",
         "HTTP/1.1 100 Continue\r\nContent-Length: 9\r\n\r\nHTTP/1.1 103 Early Hints\r\n\r\n" +
             head("Content-Length: 2\r\n") + "ok",
         completed(200, "ok")},
        {"chunks with extensions and trailers",
         chunkedHead() + "5;name=value\r\nhello\r\n6 ; x\r\n world\r\nA\r\n0123456789\r\n"
                         "0\r\nX-Trailer: yes\r\n\r\nignored",
         completed(200, "hello world0123456789")},
        {"chunked wins over a length",
         head("Content-Length: 100\r\nTransfer-Encoding: chunked\r\n") + "2\r\nok\r\n0\r\n\r\n",
         completed(200, "ok")},
        {"a body that runs until the connection closes", head("") + "until the end",
         completed(200, "until the end"), true},
        {"a redirect keeps its location",
         "HTTP/1.1 301 Moved\r\nLocation:  https://x.test/a \r\n"
         "Content-Length: 0\r\n\r\n",
         completed(301, {}, "https://x.test/a")},
        {"no content has no body", "HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\nhello",
         completed(204)},
        {"not modified has no body", "HTTP/1.1 304 Not Modified\r\n\r\n", completed(304)},
        {"the answer to HEAD has headers only",
         head("Content-Length: 10\r\n"),
         completed(200),
         false,
         {.headersOnly = true}},
        {"a head of exactly the cap", headOfSize(headCap) + "ok", completed(200, "ok")},
        {"a body of exactly the cap",
         head("Content-Length: 4\r\n") + "abcd",
         completed(200, "abcd"),
         false,
         {.maxBodyBytes = 4}},
        {"an endless body cut at the cap when truncating",
         head("") + "abcdefgh",
         completed(200, "abcd"),
         false,
         {.maxBodyBytes = 4, .truncateBody = true}},
        {"a long announced body cut at the cap when truncating",
         head("Content-Length: 8\r\n") + "abcdefgh",
         completed(200, "abc"),
         false,
         {.maxBodyBytes = 3, .truncateBody = true}},

        // Not HTTP, or broken on the way.
        {"another protocol", "SSH-2.0-OpenSSH_9.2\r\n", failed(HttpFailure::notHttp)},
        {"HTTP/2", "HTTP/2 200\r\n\r\n", failed(HttpFailure::notHttp)},
        {"a status below 100", "HTTP/1.1 099 Low\r\n\r\n", failed(HttpFailure::notHttp)},
        {"a status that is no number", "HTTP/1.1 2x0 OK\r\n\r\n", failed(HttpFailure::notHttp)},
        {"a status line without a space", "HTTP/1.1_200 OK\r\n\r\n", failed(HttpFailure::notHttp)},
        {"a negative length", head("Content-Length: -1\r\n"), failed(HttpFailure::notHttp)},
        {"a length that is no number", head("Content-Length: 12x\r\n"),
         failed(HttpFailure::notHttp)},
        {"a chunk size that is no number", chunkedHead() + "zz\r\n", failed(HttpFailure::notHttp)},
        {"a negative chunk size", chunkedHead() + "-1\r\n", failed(HttpFailure::notHttp)},
        {"a chunk size beyond 64 bits", chunkedHead() + "1ffffffffffffffff\r\n",
         failed(HttpFailure::notHttp)},
        {"a chunk longer than announced", chunkedHead() + "2\r\nabc\r\n0\r\n\r\n",
         failed(HttpFailure::notHttp)},
        {"a chunk extension beyond the line cap",
         chunkedHead() + "2;" + QByteArray(HttpReplyReader::maxChunkLineBytes, 'e') + "\r\n",
         failed(HttpFailure::notHttp)},

        // Over the caps.
        {"a head one byte over the cap", headOfSize(headCap + 1) + "ok",
         failed(HttpFailure::headersTooLarge)},
        {"an endless header line", "HTTP/1.1 200 OK\r\nX: " + QByteArray(headCap, 'x'),
         failed(HttpFailure::headersTooLarge)},
        {"endless trailers",
         chunkedHead() + "0\r\n" + QByteArray(2000, 'T') + "\r\n" + QByteArray(headCap, 't'),
         failed(HttpFailure::headersTooLarge)},
        {"an announced length over the cap",
         head("Content-Length: 5\r\n") + "hello",
         failed(HttpFailure::bodyTooLarge),
         false,
         {.maxBodyBytes = 4}},
        {"an endless body over the cap",
         head("") + "hello",
         failed(HttpFailure::bodyTooLarge),
         false,
         {.maxBodyBytes = 4}},
        {"chunks adding up to more than the cap",
         chunkedHead() + "3\r\nabc\r\n2\r\nde\r\n",
         failed(HttpFailure::bodyTooLarge),
         false,
         {.maxBodyBytes = 4}},

        // The connection ends too soon.
        {"nothing at all", "", failed(HttpFailure::connectionLost), true},
        {"half a status line", "HTTP/1.1 20", failed(HttpFailure::connectionLost), true},
        {"headers without their end", head("Content-Length: 5\r\n").chopped(2),
         failed(HttpFailure::connectionLost), true},
        {"a body shorter than announced", head("Content-Length: 10\r\n") + "hello",
         failed(HttpFailure::connectionLost), true},
        {"chunks without the last one", chunkedHead() + "5\r\nhello\r\n",
         failed(HttpFailure::connectionLost), true},
        {"trailers without their end", chunkedHead() + "0\r\nX: 1\r\n",
         failed(HttpFailure::connectionLost), true},

        // Still waiting for more.
        {"a body not yet complete",
         head("Content-Length: 10\r\n") + "hello",
         {.status = 200, .body = "hello"}},
        {"a chunk size not yet ended", chunkedHead() + "5", {.status = 200}},
    };
    // Cases that close early expect connectionLost. The last two neither close nor finish, so they
    // check the partial state: status 200 once the head is read, and body bytes visible as they
    // arrive.
    return cases;
}

TEST(HttpReplyReaderTest, EveryReplyReadsTheSameWholeAndByteByByte) {
    // Each case is read twice from a fresh reader, and both outcomes must match. This shows the
    // result never depends on where feed boundaries fall.
    for (const ReplyCase& c : replyCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readWhole(c), c.expected);
        EXPECT_EQ(readByteByByte(c), c.expected);
    }
}

// Once a reader has finished, later bytes and close change nothing. A failure sticks as well: a
// valid reply fed after the nonsense still reports notHttp.
TEST(HttpReplyReaderTest, NothingChangesOnceTheReplyIsOver) {
    HttpReplyReader reader;
    reader.feed(head("Content-Length: 2\r\n") + "ok");
    ASSERT_TRUE(reader.isFinished());
    reader.feed("HTTP/1.1 500 Oops\r\n\r\n");
    reader.close();
    EXPECT_EQ(outcomeOf(reader), completed(200, "ok"));

    HttpReplyReader broken;
    broken.feed("nonsense\r\n");
    broken.feed(head("Content-Length: 2\r\n") + "ok");
    broken.close();
    EXPECT_EQ(outcomeOf(broken), failed(HttpFailure::notHttp));
}

}  // namespace
}  // namespace kiroa
