/*
 * Drives OpenAIClient against a ScriptedGateway that records each request and answers with queued
 * or fallback replies per path. The tests check both the exact JSON bodies and headers the client
 * sends and how each reply becomes a result or an error. Each test first routes the shared
 * ModelRouter to the fixture's gateway, because the client takes its base URL and token from
 * there. Failures fall into two families: OpenAIError for a missing key or for replies that
 * arrived but cannot be used, and TransportError for bad URLs, timeouts, cancellation and broken
 * connections. expectThrows runs a coroutine to the end and hands back the caught error for
 * inspection.
 */
#include "config/AppConfig.h"
#include "llm/ClientErrors.h"
#include "llm/ModelRouter.h"
#include "llm/OpenAIClient.h"
#include "support/RunTask.h"
#include "support/ScriptedGateway.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTimer>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

using test::runTask;
using test::ScriptedGateway;
using test::ScriptedReply;

// Paths below the gateway base URL. ScriptedGateway keys both its reply queues and its recorded
// requests by these paths.
const QString chatPath = QStringLiteral("/v1/chat/completions");
const QString searchPath = QStringLiteral("/v1/responses");
const QString imagePath = QStringLiteral("/v1/images/generations");

// Reconfigures the process-wide ModelRouter, so the change outlives the current test. SetUp calls
// this before every test so that no test reaches an earlier test's gateway. The failure tests also
// call it with an empty token or a malformed URL to set up their cases.
void route(const QString& baseURL, const QString& token) {
    AppConfig config;
    config.gatewayBaseURL = baseURL;
    config.gatewayToken = token;
    ModelRouter::shared().configure(config);
}

// A one-element messages array in chat format. It is also used to build the expected body, so the
// sent and expected messages compare equal.
QJsonArray userMessage(const QString& text) {
    return QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                                  {QStringLiteral("content"), text}}};
}

// Yields an empty object when the text is not a JSON object, so a mistyped literal shows up as a
// mismatch and not as a crash.
QJsonObject parse(const QString& json) {
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

// Runs the task to completion and returns the first exception of type Error; an exception of any
// other type escapes to gtest. If the task succeeds there is no Error to return, so it records a
// failure and throws to end the test.
template <typename Error, typename T>
Error expectThrows(QCoro::Task<T> task) {
    try {
        runTask(std::move(task));
    } catch (const Error& error) {
        return error;
    }
    ADD_FAILURE() << "the request did not fail as expected";
    throw std::runtime_error("no error");
}

class OpenAIClientTest : public ::testing::Test {
protected:
    // Each test gets a fresh gateway and client. Routing in SetUp points the shared router at this
    // test's gateway once both members exist.
    void SetUp() override { route(gateway.baseURL(), gateway.token()); }

    ScriptedGateway gateway;
    OpenAIClient client;
};

TEST_F(OpenAIClientTest, ChatWithToolsSendsTheExactCompactBody) {
    gateway.enqueue(chatPath, ScriptedReply::chatContent(QStringLiteral("やあ")));
    const QJsonArray tools{parse(QStringLiteral(
        R"({"type":"function","function":{"name":"list_dir","description":"d","parameters":{"type":"object"}}})"))};
    const QJsonObject message =
        runTask(client.chat({.messages = userMessage(QStringLiteral("こんにちは")),
                             .tools = tools,
                             .role = ModelRole::heavy,
                             .parallelToolCalls = true}));
    EXPECT_EQ(message.value(u"content").toString(), QStringLiteral("やあ"));

    const auto requests = gateway.requests(chatPath);
    ASSERT_EQ(requests.size(), 1);
    const test::RecordedRequest& request = requests[0];
    EXPECT_EQ(request.method, QStringLiteral("POST"));
    EXPECT_EQ(request.headers.value(QStringLiteral("authorization")),
              QStringLiteral("Bearer test-token"));
    EXPECT_EQ(request.headers.value(QStringLiteral("content-type")),
              QStringLiteral("application/json"));
    // With no newline and no ": " separator, the body must be serialized compactly and not
    // indented.
    EXPECT_FALSE(request.body.contains('\n'));
    EXPECT_FALSE(request.body.contains(": "));
    // The heavy role becomes the model name "heavy". A non-empty tools list adds tool_choice
    // "auto" and parallel_tool_calls next to it. Comparing whole objects also rules out any extra
    // key.
    EXPECT_EQ(
        *request.json,
        (QJsonObject{{QStringLiteral("model"), QStringLiteral("heavy")},
                     {QStringLiteral("tools"), tools},
                     {QStringLiteral("tool_choice"), QStringLiteral("auto")},
                     {QStringLiteral("parallel_tool_calls"), true},
                     {QStringLiteral("messages"), userMessage(QStringLiteral("こんにちは"))}}));
}

TEST_F(OpenAIClientTest, ChatWithoutToolsSendsOnlyModelFormatAndMessages) {
    // The fallback answers every chat request, so both calls below get the same reply.
    gateway.setFallback(chatPath, ScriptedReply::chatContent(QStringLiteral("{}")));
    runTask(client.chat(
        {.messages = userMessage(QStringLiteral("a")), .tools = {}, .parallelToolCalls = true}));
    const QJsonObject replyFormat{
        {QStringLiteral("type"), QStringLiteral("json_schema")},
        {QStringLiteral("json_schema"), QJsonObject{{QStringLiteral("name"), QStringLiteral("r")}}},
    };
    runTask(
        client.chat({.messages = userMessage(QStringLiteral("b")), .responseFormat = replyFormat}));

    const auto requests = gateway.requests(chatPath);
    ASSERT_EQ(requests.size(), 2);
    // QJsonObject keys come back sorted, so this list is the full key set. With an empty tools
    // list, tool_choice and parallel_tool_calls are left out even though parallelToolCalls is
    // true.
    EXPECT_EQ(requests[0].json->keys(),
              (QStringList{QStringLiteral("messages"), QStringLiteral("model")}));
    EXPECT_EQ(requests[1].json->keys(),
              (QStringList{QStringLiteral("messages"), QStringLiteral("model"),
                           QStringLiteral("response_format")}));
    // The response format object is sent as given, without changes.
    EXPECT_EQ(requests[1].json->value(u"response_format").toObject(), replyFormat);
}

TEST_F(OpenAIClientTest, ReplyWithoutChoicesIsAParseFailure) {
    gateway.enqueue(chatPath, ScriptedReply::json(parse(QStringLiteral(R"({"choices":[]})"))));
    gateway.enqueue(chatPath,
                    ScriptedReply::json(parse(QStringLiteral(R"({"choices":[{"message":"x"}]})"))));
    // One queued reply per iteration. An empty choices array and a choice whose message is a
    // string both end in the same parse-failure description.
    for (int i = 0; i < 2; ++i) {
        const auto error =
            expectThrows<OpenAIError>(client.chat({.messages = userMessage(QStringLiteral("a"))}));
        EXPECT_EQ(error.description(), QStringLiteral("API エラー: 応答の解析に失敗"));
    }
}

TEST_F(OpenAIClientTest, StatusMappingTable) {
    // A 1000-byte HTML body. Only its first 400 bytes may appear in the description.
    QByteArray html(1000, 'h');
    html.replace(0, 6, "<html>");
    // 399 ASCII bytes followed by three 3-byte characters make 408 bytes. A cut at 400 keeps only
    // the first byte of the first character, so the expected description shows just "?" in place
    // of a broken string.
    QByteArray splitCharacter(399, 'a');
    splitCharacter += QStringLiteral("あいう").toUtf8();

    struct Case {
        const char* name;
        ScriptedReply reply;
        QString description;
    };
    ScriptedReply created = ScriptedReply::chatContent(QStringLiteral("ok"));
    // A 201 reply holding a valid completion still counts as a failure, and its body is quoted
    // like any other error body.
    created.status = 201;
    ScriptedReply htmlReply{.status = 500, .body = html, .contentType = "text/html"};
    ScriptedReply splitReply{.status = 502, .body = splitCharacter, .contentType = "text/plain"};
    const Case cases[] = {
        {"error message", ScriptedReply::error(500, QStringLiteral("x")),
         QStringLiteral("API エラー: x")},
        {"201 is not success", created,
         QStringLiteral("API エラー: ") + QString::fromUtf8(created.body.left(400))},
        {"HTML cut to 400 bytes", htmlReply,
         QStringLiteral("API エラー: ") + QString::fromUtf8(html.left(400))},
        {"cut inside a character", splitReply, QStringLiteral("API エラー: ?")},
        {"empty body", ScriptedReply{.status = 503, .body = {}},
         QStringLiteral("API エラー: HTTP 503")},
    };
    // Every row must end as badResponse. The rows differ only in how the description is built: the
    // server's message, the body cut to 400 bytes, "?" for a cut that is not valid text, or the
    // HTTP status when the body is empty.
    for (const Case& c : cases) {
        gateway.enqueue(chatPath, c.reply);
        const auto error =
            expectThrows<OpenAIError>(client.chat({.messages = userMessage(QStringLiteral("a"))}));
        EXPECT_EQ(error.kind(), OpenAIError::Kind::badResponse) << c.name;
        EXPECT_EQ(error.description(), c.description) << c.name;
    }
}

TEST_F(OpenAIClientTest, SearchJoinsMessageTextsAndListsEachSourceOnce) {
    // Only message items contribute text. The web_search_call item is skipped, and the empty
    // output_text does not count as an answer.
    gateway.enqueue(searchPath, ScriptedReply::json(parse(QStringLiteral(R"({
        "output_text": "",
        "output": [
          {"type": "web_search_call"},
          {"type": "message", "content": [
             {"type": "output_text", "text": "一行目", "annotations": [
                {"type": "url_citation", "url": "https://a.example/", "title": "A"},
                {"type": "url_citation", "url": "https://b.example/"}]}]},
          {"type": "message", "content": [
             {"type": "output_text", "text": "二行目", "annotations": [
                {"type": "url_citation", "url": "https://a.example/", "title": "A"},
                {"type": "file_citation", "url": "https://c.example/"}]}]}
        ]})"))));
    const QString text = runTask(client.search(QStringLiteral("天気")));
    // The texts are joined with a newline, then a blank line and the source list. Each
    // url_citation URL appears once, in first-seen order, with its title when it has one; the
    // file_citation is left out.
    EXPECT_EQ(text, QStringLiteral(
                        "一行目\n二行目\n\n出典:\n- https://a.example/ A\n- https://b.example/"));

    const auto requests = gateway.requests(searchPath);
    ASSERT_EQ(requests.size(), 1);
    // Search goes to the responses path with the search model, a single web_search tool and the
    // query as plain input.
    EXPECT_EQ(
        *requests[0].json,
        parse(QStringLiteral(
            R"({"model":"search","tools":[{"type":"web_search"}],"tool_choice":"auto","input":"天気"})")));
}

TEST_F(OpenAIClientTest, SearchEdgeCases) {
    struct Case {
        const char* name;
        QByteArray reply;
        std::optional<QString> text;
    };
    // A non-empty output_text is used as it is and output is ignored. An empty output gives a
    // fixed placeholder, and a top-level array fails with a parse message.
    const Case cases[] = {
        {"output_text wins",
         R"({"output_text":"答え","output":[{"type":"message","content":[{"text":"x"}]}]})",
         QStringLiteral("答え")},
        {"nothing found", R"({"output":[]})", QStringLiteral("（検索結果を取得できませんでした）")},
        {"not an object", R"([1,2])", std::nullopt},
    };
    for (const Case& c : cases) {
        // The reply carries only the raw body, so the array case reaches the client unchanged.
        gateway.enqueue(searchPath, ScriptedReply{.body = c.reply});
        if (c.text) {
            EXPECT_EQ(runTask(client.search(QStringLiteral("q"))), *c.text) << c.name;
        } else {
            const auto error = expectThrows<OpenAIError>(client.search(QStringLiteral("q")));
            EXPECT_EQ(error.message(), QStringLiteral("検索応答の解析に失敗")) << c.name;
        }
    }
}

TEST_F(OpenAIClientTest, ImageDecodesStrictBase64Only) {
    const QByteArray png("\x89PNG\r\n\x1a\n-some-bytes-to-make-it-longer-than-one-line", 48);
    // 48 bytes encode to 64 Base64 characters with no line breaks.
    const QString encoded = QString::fromLatin1(png.toBase64());
    gateway.enqueue(imagePath,
                    ScriptedReply::json(QJsonObject{
                        {QStringLiteral("data"),
                         QJsonArray{QJsonObject{{QStringLiteral("b64_json"), encoded}}}}}));
    EXPECT_EQ(runTask(client.generateImage(QStringLiteral("猫"), QStringLiteral("1024x1024"))),
              png);
    // The image request carries the image model, the prompt, the size and a count of one.
    EXPECT_EQ(*gateway.requests(imagePath)[0].json,
              parse(QStringLiteral(R"({"model":"image","prompt":"猫","size":"1024x1024","n":1})")));

    // A newline is put in after 20 characters. The client must reject it and not skip the
    // whitespace, which shows that decoding is strict.
    const QString broken = encoded.left(20) + u'\n' + encoded.mid(20);
    // Both the broken Base64 and an empty data array must end in the same image parse message.
    for (const QJsonObject& reply :
         {QJsonObject{{QStringLiteral("data"),
                       QJsonArray{QJsonObject{{QStringLiteral("b64_json"), broken}}}}},
          QJsonObject{{QStringLiteral("data"), QJsonArray{}}}}) {
        gateway.enqueue(imagePath, ScriptedReply::json(reply));
        const auto error = expectThrows<OpenAIError>(
            client.generateImage(QStringLiteral("猫"), QStringLiteral("1024x1024")));
        EXPECT_EQ(error.message(), QStringLiteral("画像応答の解析に失敗"));
    }
}

TEST_F(OpenAIClientTest, WithoutTokenNothingIsSent) {
    // With an empty token the client fails with noAPIKey before any request goes out; the empty
    // gateway log shows nothing was sent.
    route(gateway.baseURL(), QString());
    const auto error =
        expectThrows<OpenAIError>(client.chat({.messages = userMessage(QStringLiteral("a"))}));
    EXPECT_EQ(error.kind(), OpenAIError::Kind::noAPIKey);
    EXPECT_EQ(error.description(), QStringLiteral("サーバーに接続できませんでした。ネットワークを確"
                                                  "認して、少し待ってからもう一度話しかけてね"));
    EXPECT_TRUE(gateway.requests().isEmpty());
}

TEST_F(OpenAIClientTest, MalformedBaseURLFailsBeforeSending) {
    // A base with no scheme, a scheme with no host, and a non-HTTP scheme are all rejected as
    // invalidURL before any connection is made, hence the empty log after the loop.
    for (const QString& base : {QStringLiteral("gateway without scheme"), QStringLiteral("http://"),
                                QStringLiteral("ftp://127.0.0.1/v1")}) {
        route(base, gateway.token());
        const auto error = expectThrows<TransportError>(client.search(QStringLiteral("q")));
        EXPECT_EQ(error.kind(), TransportError::Kind::invalidURL) << base.toStdString();
    }
    EXPECT_TRUE(gateway.requests().isEmpty());
}

TEST_F(OpenAIClientTest, SilentServerEndsInTimeOut) {
    ScriptedReply never = ScriptedReply::chatContent(QStringLiteral("late"));
    never.delay = std::chrono::minutes(10);
    gateway.setFallback(chatPath, never);
    // The reply would come only after ten minutes. A client built with a 300 ms chat timeout must
    // give up with timedOut, and the 5 s bound proves it did not wait for the reply.
    const OpenAIClient impatient({.chat = std::chrono::milliseconds(300)});
    QElapsedTimer clock;
    clock.start();
    const auto error = expectThrows<TransportError>(
        impatient.chat({.messages = userMessage(QStringLiteral("a"))}));
    EXPECT_EQ(error.kind(), TransportError::Kind::timedOut);
    EXPECT_LT(clock.elapsed(), 5000);
}

TEST_F(OpenAIClientTest, CancellingAbortsTheRequestAtOnce) {
    ScriptedReply slow = ScriptedReply::chatContent(QStringLiteral("late"));
    slow.delay = std::chrono::minutes(10);
    gateway.setFallback(chatPath, slow);
    const CancellationTokenPtr token = makeCancellationToken();
    // The token is the timer's context object, so the timer is dropped if the token goes first. It
    // cancels 100 ms into the ten-minute wait.
    QTimer::singleShot(100, token.get(), [token] { token->cancel(); });
    QElapsedTimer clock;
    clock.start();
    const auto error = expectThrows<TransportError>(
        client.chat({.messages = userMessage(QStringLiteral("a"))}, token));
    EXPECT_EQ(error.kind(), TransportError::Kind::cancelled);
    // Far below the reply delay, which shows that cancellation aborts the request and does not
    // wait it out.
    EXPECT_LT(clock.elapsed(), 2000);
    // A cancelled token stops the next request before it is sent.
    const auto again = expectThrows<TransportError>(
        client.chat({.messages = userMessage(QStringLiteral("b"))}, token));
    EXPECT_EQ(again.kind(), TransportError::Kind::cancelled);
    EXPECT_EQ(gateway.requests().size(), 1);
}

TEST_F(OpenAIClientTest, TransportFailuresStayDistinguishable) {
    QTcpServer closed;
    // Listening on port 0 picks a free port. Closing the server right away leaves that port with
    // nothing behind it, so a connection there is refused.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 unusedPort = closed.serverPort();
    closed.close();
    route(QStringLiteral("http://127.0.0.1:%1/v1").arg(unusedPort), gateway.token());
    EXPECT_EQ(expectThrows<TransportError>(client.search(QStringLiteral("q"))).kind(),
              TransportError::Kind::connectionRefused);

    // The .invalid top-level name is reserved and never resolves, which gives hostNotFound.
    route(QStringLiteral("http://no-such-host.invalid/v1"), gateway.token());
    EXPECT_EQ(expectThrows<TransportError>(client.search(QStringLiteral("q"))).kind(),
              TransportError::Kind::hostNotFound);

    route(gateway.baseURL(), gateway.token());
    ScriptedReply dropped =
        ScriptedReply::chatContent(QStringLiteral("half of this reply is never sent"));
    // The gateway cuts the connection partway through the reply, and this must read as
    // connectionLost.
    dropped.dropConnection = true;
    gateway.enqueue(chatPath, dropped);
    EXPECT_EQ(
        expectThrows<TransportError>(client.chat({.messages = userMessage(QStringLiteral("a"))}))
            .kind(),
        TransportError::Kind::connectionLost);

    // A body that is not JSON is a TransportError malformedReply. Valid JSON without choices is
    // instead an OpenAIError.
    gateway.enqueue(chatPath, ScriptedReply{.body = "{not json"});
    EXPECT_EQ(
        expectThrows<TransportError>(client.chat({.messages = userMessage(QStringLiteral("a"))}))
            .kind(),
        TransportError::Kind::malformedReply);
}

TEST_F(OpenAIClientTest, TokenNeverAppearsInAnErrorText) {
    // The server's message echoes the token back. Neither description() nor what() may contain it.
    gateway.enqueue(chatPath,
                    ScriptedReply::error(401, QStringLiteral("bad token test-token given")));
    const auto error =
        expectThrows<OpenAIError>(client.chat({.messages = userMessage(QStringLiteral("a"))}));
    EXPECT_FALSE(error.description().contains(gateway.token()));
    EXPECT_FALSE(QString::fromUtf8(error.what()).contains(gateway.token()));
}

}  // namespace
}  // namespace kiroa
