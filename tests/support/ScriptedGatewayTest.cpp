#include "support/ScriptedGateway.h"

#include <httplib.h>

#include <gtest/gtest.h>

namespace kiroa::test {
namespace {

// Passing any token other than the gateway's own gives the 401 case.
httplib::Headers bearer(const QString& token) {
    return {{"Authorization", "Bearer " + token.toStdString()}};
}

TEST(ScriptedGateway, RefusesWhatARealGatewayRefuses) {
    ScriptedGateway gateway;
    // Without this fallback the one accepted case would have no reply to answer with.
    gateway.setFallback(QStringLiteral("/v1/chat/completions"),
                        ScriptedReply::chatContent(QStringLiteral("hi")));
    httplib::Client client("127.0.0.1", gateway.port());

    struct Case {
        const char* name;
        httplib::Headers headers;
        std::string body;
        int status;
    };
    // Only the last case is authorized, valid JSON and uses a model the gateway accepts; the gpt-4
    // case shows that model names are checked, and an empty messages array is still accepted.
    const Case cases[] = {
        {"no token", {}, R"({"model":"light"})", 401},
        {"wrong token", bearer(QStringLiteral("other")), R"({"model":"light"})", 401},
        {"not JSON", bearer(gateway.token()), "model=light", 400},
        {"unknown model", bearer(gateway.token()), R"({"model":"gpt-4"})", 400},
        {"accepted", bearer(gateway.token()), R"({"model":"heavy","messages":[]})", 200},
    };
    for (const Case& c : cases) {
        const auto result =
            client.Post("/v1/chat/completions", c.headers, c.body, "application/json");
        // A null result means the connection itself failed; stopping here keeps the status checks
        // from dereferencing it.
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(result->status, c.status) << c.name;
        if (c.status != 200) {
            EXPECT_NE(result->body.find("\"error\""), std::string::npos) << c.name;
        }
    }
    // Refused requests are recorded too, so all five are counted.
    EXPECT_EQ(gateway.requests().size(), 5);
}

TEST(ScriptedGateway, AnswersQueuedRepliesInOrderThenTheFallback) {
    ScriptedGateway gateway;
    const QString path = QStringLiteral("/v1/chat/completions");
    gateway.enqueue(path, ScriptedReply::chatContent(QStringLiteral("first")));
    gateway.enqueue(path, ScriptedReply::error(500, QStringLiteral("boom")));
    gateway.setFallback(path, ScriptedReply::chatContent(QStringLiteral("again")));
    httplib::Client client("127.0.0.1", gateway.port());
    std::vector<int> statuses;
    std::string last;
    // The two queued replies are used up by the first two posts, in order; the fallback is not
    // used up, so the third and fourth posts both get it, giving 200, 500, 200, 200.
    for (int i = 0; i < 4; ++i) {
        const auto result = client.Post("/v1/chat/completions", bearer(gateway.token()),
                                        R"({"model":"light"})", "application/json");
        ASSERT_TRUE(result);
        statuses.push_back(result->status);
        last = result->body;
    }
    EXPECT_EQ(statuses, (std::vector<int>{200, 500, 200, 200}));
    EXPECT_NE(last.find("again"), std::string::npos);
    EXPECT_EQ(client.Get("/nothing-here")->status, 404);
}

TEST(ScriptedGateway, AResponderAnswersFromTheRequestAfterTheQueueInsteadOfTheFallback) {
    ScriptedGateway gateway;
    const QString path = QStringLiteral("/v1/chat/completions");
    gateway.enqueue(path, ScriptedReply::chatContent(QStringLiteral("queued")));
    gateway.setFallback(path, ScriptedReply::chatContent(QStringLiteral("fallback")));
    // The responder builds its reply from the parsed request body and is used only once the queue
    // is empty, taking the place of the fallback.
    gateway.setResponder(path, [](const RecordedRequest& request) {
        return ScriptedReply::chatContent(QStringLiteral("echo ") +
                                          request.json->value(u"model").toString());
    });
    httplib::Client client("127.0.0.1", gateway.port());
    std::vector<std::string> bodies;
    for (const char* body : {R"({"model":"light"})", R"({"model":"heavy"})"}) {
        const auto result =
            client.Post("/v1/chat/completions", bearer(gateway.token()), body, "application/json");
        ASSERT_TRUE(result);
        bodies.push_back(result->body);
    }
    // The first post still gets the queued reply although a responder is set; the second, with
    // model heavy, is echoed by the responder, so the fallback is never sent.
    EXPECT_NE(bodies[0].find("queued"), std::string::npos);
    EXPECT_NE(bodies[1].find("echo heavy"), std::string::npos);

    gateway.clearRequests();
    EXPECT_TRUE(gateway.requests().isEmpty());
}

TEST(ScriptedGateway, RecordsHeadersJsonAndMultipartPartsInOrder) {
    ScriptedGateway gateway;
    gateway.setFallback(
        QStringLiteral("/v1/audio/transcriptions"),
        ScriptedReply::json(QJsonObject{{QStringLiteral("text"), QStringLiteral("x")}}));
    httplib::Client client("127.0.0.1", gateway.port());
    // Boundary B with two plain fields and one file part whose content itself holds a CRLF and raw
    // bytes, so parts must be split on boundary lines, not on the first line break.
    const std::string body =
        "--B\r\nContent-Disposition: form-data; name=\"model\"\r\n\r\ntranscribe\r\n"
        "--B\r\nContent-Disposition: form-data; name=\"language\"\r\n\r\nja\r\n"
        "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"audio.wav\"\r\n"
        "Content-Type: audio/wav\r\n\r\nRIFF\r\n\x01\x02\r\n--B--\r\n";
    const auto result = client.Post("/v1/audio/transcriptions", bearer(gateway.token()), body,
                                    "multipart/form-data; boundary=B");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);

    const QList<RecordedRequest> recorded =
        gateway.requests(QStringLiteral("/v1/audio/transcriptions"));
    ASSERT_EQ(recorded.size(), 1);
    // Header names are looked up in lower case.
    EXPECT_EQ(recorded[0].headers.value(QStringLiteral("authorization")),
              QStringLiteral("Bearer test-token"));
    ASSERT_EQ(recorded[0].parts.size(), 3);
    EXPECT_EQ(recorded[0].parts[0].name, QStringLiteral("model"));
    EXPECT_EQ(recorded[0].parts[1].content, "ja");
    EXPECT_EQ(recorded[0].parts[2].filename, QStringLiteral("audio.wav"));
    EXPECT_EQ(recorded[0].parts[2].contentType, QStringLiteral("audio/wav"));
    // The embedded CRLF survives; only the CRLF before the closing boundary is dropped.
    EXPECT_EQ(recorded[0].parts[2].content, QByteArray("RIFF\r\n\x01\x02"));
}

TEST(ScriptedGateway, StopsPromptlyWhileAReplyIsStillDelayed) {
    auto gateway = std::make_unique<ScriptedGateway>();
    ScriptedReply slow = ScriptedReply::chatContent(QStringLiteral("late"));
    slow.delay = std::chrono::hours(1);
    gateway->setFallback(QStringLiteral("/v1/chat/completions"), slow);
    // Port and token are copied in, so the thread never touches the gateway, which is destroyed
    // while the thread is still waiting.
    std::thread caller([port = gateway->port(), token = gateway->token()] {
        httplib::Client client("127.0.0.1", port);
        client.Post("/v1/chat/completions", bearer(token), R"({"model":"light"})",
                    "application/json");
    });
    // Waits until the request is recorded, so the reset below happens while the hour-long delay is
    // pending rather than before the request arrives.
    while (gateway->requests().isEmpty())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto started = std::chrono::steady_clock::now();
    gateway.reset();
    caller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

}  // namespace
}  // namespace kiroa::test
