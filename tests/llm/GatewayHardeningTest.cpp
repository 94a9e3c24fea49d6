// Hostile or broken gateways: each must end in a clear error, soon, without the credential
// going anywhere or showing anywhere.
#include "config/AppConfig.h"
#include "llm/ClientErrors.h"
#include "llm/HttpExchange.h"
#include "llm/ModelRouter.h"
#include "llm/OpenAIClient.h"
#include "support/RawHttpServer.h"
#include "support/RunTask.h"
#include "support/ScriptedGateway.h"

#include <QElapsedTimer>
#include <QJsonArray>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using test::RawHttpServer;
using test::RawScript;
using test::runTask;
using test::ScriptedReply;

// The same value serves as the configured gateway credential and as the text the masking tests
// search for in errors and answers.
const QString token = u"sk-live-0123456789abcdefghij"_s;
const QString chatPath = u"/v1/chat/completions"_s;

// Reconfigures the process-wide shared router, so every OpenAIClient created afterwards talks to
// baseURL with the token. Each test calls this before its requests because the router's state
// outlives a single test.
void route(const QString& baseURL) {
    AppConfig config;
    config.gatewayBaseURL = baseURL;
    config.gatewayToken = token;
    ModelRouter::shared().configure(config);
}

OpenAIClient::ChatRequest hello() {
    return {.messages = QJsonArray{QJsonObject{{u"role"_s, u"user"_s}, {u"content"_s, u"a"_s}}}};
}

// Runs `task` and returns the ClientError it failed with.
template <typename T>
std::unique_ptr<ClientError> failureOf(QCoro::Task<T> task) {
    // Waits at most 20 s. Each of the two error types is copied into a heap object so callers can
    // hold either one as a ClientError; any other exception propagates. If the task succeeds, a
    // failure is recorded and a placeholder TransportError of kind other is returned, so callers
    // can still dereference the result.
    try {
        runTask(std::move(task), 20s);
    } catch (const OpenAIError& error) {
        return std::make_unique<OpenAIError>(error);
    } catch (const TransportError& error) {
        return std::make_unique<TransportError>(error);
    }
    ADD_FAILURE() << "the request did not fail";
    return std::make_unique<TransportError>(TransportError::Kind::other);
}

TransportError::Kind transportKind(const std::unique_ptr<ClientError>& error) {
    // An OpenAIError here fails the expectation with its description printed and yields kind
    // other. A wrong error class therefore shows up as a failed expectation, not a crash.
    const auto* transport = dynamic_cast<const TransportError*>(error.get());
    EXPECT_NE(transport, nullptr) << error->description().toStdString();
    return transport ? transport->kind() : TransportError::Kind::other;
}

TEST(GatewayHardeningTest, ARedirectIsAnErrorNamingItsStatusAndIsNeverFollowed) {
    // This server would answer 200 if anyone contacted it. A connection count of zero at the end
    // shows that none of the five redirects led to it.
    RawHttpServer elsewhere({.head = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}"});
    for (const int status : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        // A fresh gateway for each status, with an absolute Location pointing at the other server.
        RawHttpServer gateway({.head = "HTTP/1.1 " + QByteArray::number(status) +
                                       " Moved\r\nLocation: " + elsewhere.url(u"/v1"_s).toUtf8() +
                                       "\r\nContent-Length: 0\r\n\r\n"});
        route(gateway.url(u"/v1"_s));
        const auto error = failureOf(OpenAIClient().chat(hello()));
        EXPECT_EQ(error->description(),
                  u"API エラー: HTTP %1 のリダイレクトには従いません"_s.arg(status));
    }
    EXPECT_EQ(elsewhere.connectionCount(), 0);
}

TEST(GatewayHardeningTest, TheCredentialIsMaskedBeforeAnythingIsCutOrShown) {
    test::ScriptedGateway gateway(token);
    route(gateway.baseURL());
    const QByteArray secret = token.toUtf8();
    // The credential stands across the 400-byte cut of a plain error body.
    const QByteArray straddling = QByteArray(390, 'x') + secret + QByteArray(600, 'y');
    gateway.enqueue(chatPath, ScriptedReply{.status = 500, .body = straddling});
    EXPECT_EQ(failureOf(OpenAIClient().chat(hello()))->description(),
              u"API エラー: "_s + QString(390, u'x') + u"***"_s + QString(7, u'y'));

    // Spelled with JSON escapes, it only appears once the message is parsed.
    gateway.enqueue(chatPath, ScriptedReply{.status = 401,
                                            .body = R"({"error":{"message":"bad \u0073k-live-)"
                                                    R"(0123456789abcdefghij"}})"});
    EXPECT_EQ(failureOf(OpenAIClient().chat(hello()))->description(), u"API エラー: bad ***"_s);

    // Successful answers are masked too: content that quotes the token comes back with "***" in
    // its place.
    gateway.enqueue(chatPath, ScriptedReply::chatContent(u"your key is "_s + token));
    EXPECT_EQ(runTask(OpenAIClient().chat(hello())).value(u"content").toString(),
              u"your key is ***"_s);
}

TEST(GatewayHardeningTest, AnAnswerThatDripsEndsAtTheDeadline) {
    // Data keeps arriving every 20 ms, far inside the 300 ms chat timeout. Only a deadline over
    // the whole exchange can end this within the 2 s bound checked below.
    RawHttpServer gateway({.head = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n",
                           .trickle = QByteArray(1000, ' '),
                           .trickleInterval = 20ms});
    route(gateway.url(u"/v1"_s));
    const OpenAIClient impatient({.chat = 300ms});
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(transportKind(failureOf(impatient.chat(hello()))), TransportError::Kind::timedOut);
    EXPECT_LT(clock.elapsed(), 2000);
}

TEST(GatewayHardeningTest, EndlessHeadersEndAtTheHeaderCap) {
    // Two floods: a full header line repeated, and bytes with no line end at all. Both must stop
    // at the header cap instead of waiting for a blank line that never comes.
    const QByteArray floods[] = {"X-Filler: " + QByteArray(1000, 'a') + "\r\n",
                                 QByteArray(1000, 'a')};
    for (const QByteArray& flood : floods) {
        RawHttpServer gateway({.head = "HTTP/1.1 200 OK\r\n", .flood = flood});
        route(gateway.url(u"/v1"_s));
        QElapsedTimer clock;
        clock.start();
        const auto error = failureOf(OpenAIClient().chat(hello()));
        EXPECT_EQ(transportKind(error), TransportError::Kind::headersTooLarge);
        EXPECT_EQ(error->description(),
                  u"サーバの応答ヘッダが大きすぎるため、受信を中止しました。"_s);
        EXPECT_LT(clock.elapsed(), 2000);
    }
}

TEST(GatewayHardeningTest, AnOversizedAnswerFailsWithoutBeingKept) {
    test::ScriptedGateway gateway(token);
    route(gateway.baseURL());
    // One endless reply built from 64 KiB pieces and one 17 MiB body. Both must fail as
    // answerTooLarge, so the chat client's body cap lies below 17 MiB.
    ScriptedReply endless{.body = QByteArray(64 * 1024, ' ')};
    endless.endless = true;
    gateway.enqueue(chatPath, endless);
    gateway.enqueue(chatPath, ScriptedReply{.body = QByteArray(17 * 1024 * 1024, ' ')});
    // The two iterations consume the two queued replies in order.
    for (int i = 0; i < 2; ++i) {
        const auto error = failureOf(OpenAIClient().chat(hello()));
        EXPECT_EQ(transportKind(error), TransportError::Kind::answerTooLarge);
        EXPECT_EQ(error->description(), u"サーバの応答が大きすぎるため、受信を中止しました。"_s);
    }
}

TEST(GatewayHardeningTest, BrokenConnectionsAndNonHttpAnswersAreReported) {
    // Announces 100 bytes, sends five, then resets. This must be reported as connectionLost rather
    // than as a parse problem.
    RawHttpServer reset({.head = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"cho",
                         .ending = RawScript::Ending::reset});
    route(reset.url(u"/v1"_s));
    EXPECT_EQ(transportKind(failureOf(OpenAIClient().chat(hello()))),
              TransportError::Kind::connectionLost);

    // Another protocol's banner must end in the API error text for a missing HTTP answer.
    RawHttpServer notHttp({.head = "SSH-2.0-OpenSSH_9.2\r\n\r\n"});
    route(notHttp.url(u"/v1"_s));
    EXPECT_EQ(failureOf(OpenAIClient().chat(hello()))->description(),
              u"API エラー: HTTP応答なし"_s);
}

TEST(GatewayHardeningTest, ACredentialWithALineBreakIsNeverSent) {
    RawHttpServer gateway({.head = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}"});
    AppConfig config;
    config.gatewayBaseURL = gateway.url(u"/v1"_s);
    // The carriage return and line feed would turn the rest of the token into a header line of its
    // own if sent as is.
    config.gatewayToken = u"abc\r\nX-Injected: 1"_s;
    ModelRouter::shared().configure(config);
    // The token is refused before connecting: the error kind is other and the server never accepts
    // a connection.
    EXPECT_EQ(transportKind(failureOf(OpenAIClient().chat(hello()))), TransportError::Kind::other);
    EXPECT_EQ(gateway.connectionCount(), 0);
}

TEST(LocalAddressTest, ThisMachineAndTheLocalNetworksAreLocalThePublicInternetIsNot) {
    // Cases sit at range edges: both ends of 127/8, 172.16/12 with 172.32 just outside, and
    // 100.64/10 with 100.128 just outside. They also cover unspecified, link-local and IPv6
    // unique-local addresses. IPv4-mapped IPv6 addresses are judged by the IPv4 address they
    // embed.
    const struct {
        const char* address;
        bool local;
    } cases[] = {
        {"127.0.0.1", true},
        {"127.255.255.254", true},
        {"0.0.0.0", true},
        {"10.1.2.3", true},
        {"172.16.0.1", true},
        {"172.31.255.255", true},
        {"192.168.0.1", true},
        {"169.254.169.254", true},
        {"100.64.0.1", true},
        {"::", true},
        {"::1", true},
        {"fe80::1", true},
        {"fd12:3456::1", true},
        {"::ffff:127.0.0.1", true},
        {"::ffff:192.168.1.1", true},
        {"8.8.8.8", false},
        {"172.32.0.1", false},
        {"100.128.0.1", false},
        {"93.184.216.34", false},
        {"2001:4860:4860::8888", false},
        {"::ffff:8.8.8.8", false},
    };
    for (const auto& c : cases) {
        // On a mismatch, the message names the address that failed.
        EXPECT_EQ(isLocalAddress(QHostAddress(QString::fromLatin1(c.address))), c.local)
            << c.address;
    }
}

}  // namespace
}  // namespace kiroa
