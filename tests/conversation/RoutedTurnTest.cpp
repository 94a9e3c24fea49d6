/*
 * Drives whole conversation turns through the engine fixture, with the model router sending the
 * chat roles to one scripted server and the search role to another, then inspects what each
 * scripted gateway recorded. The fixture constructor builds the routing table and hands it to the
 * shared router before any test body runs. A test that changes a connection must call configure
 * again. Each recorded request is checked for its model, its bearer header and the tools it
 * offers, and is optionally validated against the API schemas.
 */
#include "conversation/EngineFixture.h"
#include "llm/ModelRouter.h"
#include "support/OpenAISchemas.h"

namespace kiroa::test {
namespace {

using namespace Qt::Literals::StringLiterals;

// Returns the function names from the request body's "tools" array, in order. A body without that
// key gives an empty list, because a missing QJsonValue converts to an empty array.
QStringList toolNames(const RecordedRequest& request) {
    QStringList names;
    for (const QJsonValue& tool : request.json->value(u"tools").toArray())
        names.append(tool[u"function"][u"name"].toString());
    return names;
}

// The engine with its roles routed to two services of the user's: a local server and a cloud
// service, each with its own credential. The fixture's gateway must see nothing.
class RoutedTurnTest : public EngineTest {
protected:
    RoutedTurnTest() {
        local.acceptModels({QStringLiteral("qwen2.5:7b")});
        cloud.acceptModels({QStringLiteral("gpt-4.1-mini")});
        config.routing.connections = {
            {QStringLiteral("local"), {local.baseURL(), local.token()}},
            {QStringLiteral("openai"), {cloud.baseURL(), cloud.token()}},
        };
        // The light and heavy roles share this entry. The first field is false here and true only
        // for the image role, which has no connection or model; the first test expects no
        // generate_image tool to be offered.
        const RoleEntry toLocal{false, QStringLiteral("local"), QStringLiteral("qwen2.5:7b")};
        config.routing.roles = {
            {QStringLiteral("light"), toLocal},
            {QStringLiteral("heavy"), toLocal},
            {QStringLiteral("search"),
             {false, QStringLiteral("openai"), QStringLiteral("gpt-4.1-mini")}},
            {QStringLiteral("image"), {true, QString(), QString()}},
        };
        // Routing must be applied before sendAndWait, because the engine under test reaches the
        // router through shared() and so sees whatever was configured last.
        ModelRouter::shared().configure(config);
    }

    // The two tokens differ, so the Authorization header shows which credential reached which
    // server.
    ScriptedGateway cloud{QStringLiteral("sk-cloud-secret")};
    ScriptedGateway local{QStringLiteral("local-secret")};
};

// Queue order drives the turn. The local server first answers with a web_search tool call, then
// the cloud endpoint answers the search, then the local server's second reply is spoken. The
// result is two chat requests to local and one search request to the cloud.
TEST_F(RoutedTurnTest, AChatTurnGoesToTheLocalServerAndItsSearchToTheCloud) {
    local.enqueue(chatPath,
                  ScriptedReply::toolCall(QStringLiteral("call-1"), QStringLiteral("web_search"),
                                          {{QStringLiteral("query"), u"明日の天気"_s}}));
    cloud.enqueue(QStringLiteral("/v1/responses"),
                  ScriptedReply::json({{QStringLiteral("output_text"), u"晴れです"_s}}));
    local.enqueue(chatPath, spokenReply(u"明日は晴れだって！"_s));

    sendAndWait(u"明日の天気は？"_s);

    EXPECT_EQ(conversation().lastReply(), u"明日は晴れだって！"_s);
    // The fixture's default gateway stays empty, which shows that no request fell back to it once
    // routes exist.
    EXPECT_TRUE(gateway.requests().isEmpty());
    const QList<RecordedRequest> chats = local.requests(chatPath);
    ASSERT_EQ(chats.size(), 2);
    for (const RecordedRequest& chat : chats) {
        EXPECT_EQ(chat.json->value(u"model").toString(), u"qwen2.5:7b"_s);
        EXPECT_EQ(chat.headers.value(u"authorization"_s), u"Bearer local-secret"_s);
        // Both chat requests offer web_search but never generate_image, as the image role's entry
        // requires.
        EXPECT_TRUE(toolNames(chat).contains(u"web_search"_s));
        EXPECT_FALSE(toolNames(chat).contains(u"generate_image"_s));
    }
    const QList<RecordedRequest> searches = cloud.requests(QStringLiteral("/v1/responses"));
    ASSERT_EQ(searches.size(), 1);
    EXPECT_EQ(searches[0].json->value(u"model").toString(), u"gpt-4.1-mini"_s);
    EXPECT_EQ(searches[0].headers.value(u"authorization"_s), u"Bearer sk-cloud-secret"_s);
    // The total matching the path-filtered count shows that the cloud server got nothing but the
    // one search.
    EXPECT_EQ(cloud.requests().size(), 1);

    // Schema validation needs files and a Python validator outside the test. Without them only
    // this part is skipped; the routing checks above have already run.
    if (!OpenAISchemas::available())
        GTEST_SKIP() << "the OpenAI schemas or python3-jsonschema are missing";
    for (const RecordedRequest& request : local.requests() + cloud.requests())
        EXPECT_EQ(OpenAISchemas::problem(request), std::nullopt) << request.path.toStdString();
}

TEST_F(RoutedTurnTest, AServerWithoutCredentialGetsNoAuthorizationHeader) {
    // The local connection is replaced by a server with no credential (std::nullopt). The router
    // is configured again, since the fixture's routing was already applied.
    ScriptedGateway open{QString()};
    open.acceptModels({QStringLiteral("qwen2.5:7b")});
    config.routing.connections[QStringLiteral("local")] = {open.baseURL(), std::nullopt};
    ModelRouter::shared().configure(config);
    open.enqueue(chatPath, spokenReply(u"はーい"_s));

    sendAndWait(u"こんにちは"_s);

    EXPECT_EQ(conversation().lastReply(), u"はーい"_s);
    ASSERT_EQ(open.requests(chatPath).size(), 1);
    // The header must be absent altogether, not merely empty.
    EXPECT_FALSE(open.requests(chatPath)[0].headers.contains(u"authorization"_s));
}

TEST_F(RoutedTurnTest, APlainTextAnswerOfALocalModelStillGivesAReply) {
    // The reply is plain message content rather than what spokenReply builds. The turn must still
    // surface that text unchanged.
    local.enqueue(chatPath, ScriptedReply::chatContent(u"スキーマは知らないけど、こんにちは"_s));
    sendAndWait(u"こんにちは"_s);
    EXPECT_EQ(conversation().lastReply(), u"スキーマは知らないけど、こんにちは"_s);
}

// Uses the plain EngineTest fixture. An empty AppConfig leaves no connection, so the conversation
// reports needsConnection and answers with its fixed hint without sending anything to the gateway.
TEST_F(EngineTest, WithNothingToTalkToAMessageGetsTheConnectionHint) {
    ModelRouter::shared().configure(AppConfig{});
    ASSERT_TRUE(conversation().needsConnection());

    sendAndWait(u"こんにちは"_s);

    EXPECT_EQ(conversation().lastReply(), Conversation::connectionHint());
    EXPECT_TRUE(gateway.requests().isEmpty());
}

}  // namespace
}  // namespace kiroa::test
