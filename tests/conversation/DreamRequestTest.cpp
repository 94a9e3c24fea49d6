/*
 * Tests `requestDream` and `dreamPrompt` against a scripted gateway. Before each test the fixture
 * points the process-wide `ModelRouter` at that gateway. `dream()` runs one request to completion
 * for the "sora" character addressing "ミナ". The tests check the prompt text built from persona
 * fields, the exact JSON body sent, and that each kind of failing reply gives no dream.
 */
#include "config/AppConfig.h"
#include "conversation/DreamRequest.h"
#include "llm/ModelRouter.h"
#include "support/RunTask.h"
#include "support/ScriptedGateway.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

using test::runTask;
using test::ScriptedReply;

// Replies are queued and requests recorded under this path, so it must match the path the client
// posts chat requests to.
const QString chatPath = QStringLiteral("/v1/chat/completions");

class DreamRequestTest : public ::testing::Test {
protected:
    // `ModelRouter::shared()` is global, so it is configured anew before every test;
    // `AnyFailureGivesNoDream` clears it, and the other tests rely on this reset.
    void SetUp() override {
        AppConfig routing;
        routing.gatewayBaseURL = gateway.baseURL();
        routing.gatewayToken = gateway.token();
        ModelRouter::shared().configure(routing);
    }

    // `runTask` blocks until the coroutine finishes. The default empty persona makes the prompt
    // use every fallback.
    std::optional<QString> dream(const PersonaData& persona = {}) {
        const MascotCharacter& sora = MascotCharacter::find(QStringLiteral("sora"));
        return runTask(requestDream(OpenAIClient(), sora, QStringLiteral("ミナ"), persona));
    }

    test::ScriptedGateway gateway;
};

TEST_F(DreamRequestTest, EmptyPersonaUsesEveryFallBack) {
    EXPECT_EQ(
        dreamPrompt({}),
        QStringLiteral("以下の要素をヒントに、あなたが見た不思議な夢を1つ考えて、ユーザーさんに"
                       "嬉しそうに報告してください。\n"
                       "・好きな場所： まだわからない場所\n"
                       "・興味のある分野： いろんなこと\n"
                       "・抱えている悩み： 特になし\n"
                       "現実にはありえない、ワクワクするような夢にしてください。\n"
                       "3〜5文程度で、夢の内容だけを話してください（挨拶や前置きは不要）。"));
}

// `favoriteTopics` is set only to show that `dreamPrompt` ignores fields it does not use;
// `userName` takes the place of the default form of address.
TEST_F(DreamRequestTest, KnownFieldsReplaceTheirFallBacks) {
    PersonaData persona;
    persona.userName = QStringLiteral("ゆい");
    persona.favoritePlace = QStringLiteral("海");
    persona.interests = QStringLiteral("写真");
    persona.currentWorry = QStringLiteral("寝不足");
    persona.favoriteTopics = QStringLiteral("使われない");
    const QString prompt = dreamPrompt(persona);
    EXPECT_TRUE(prompt.contains(QStringLiteral("考えて、ゆいに嬉しそうに")));
    EXPECT_TRUE(prompt.contains(
        QStringLiteral("・好きな場所： 海\n・興味のある分野： 写真\n・抱えている悩み： 寝不足\n")));
    EXPECT_FALSE(prompt.contains(QStringLiteral("使われない")));
}

// The leading spaces and trailing newline in the reply check that the content is returned
// untrimmed. Whole-object equality on the request means any extra key, such as "tools", fails the
// test.
TEST_F(DreamRequestTest, AsksTheLightModelWithoutToolsAndKeepsTheContentAsIs) {
    gateway.enqueue(chatPath,
                    ScriptedReply::chatContent(QStringLiteral("  雲のプールで泳いだよ！\n")));
    EXPECT_EQ(dream(), QStringLiteral("  雲のプールで泳いだよ！\n"));

    const auto requests = gateway.requests(chatPath);
    ASSERT_EQ(requests.size(), 1);
    const MascotCharacter& sora = MascotCharacter::find(QStringLiteral("sora"));
    const QJsonObject expected{
        {QStringLiteral("model"), QStringLiteral("light")},
        {QStringLiteral("messages"),
         QJsonArray{
             QJsonObject{{QStringLiteral("role"), QStringLiteral("system")},
                         {QStringLiteral("content"), sora.speechPrompt(QStringLiteral("ミナ"))}},
             QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                         {QStringLiteral("content"), dreamPrompt({})}},
         }},
    };
    EXPECT_EQ(*requests[0].json, expected);
}

// Each case queues one reply and expects `nullopt`. The cases are an HTTP error, null content,
// empty content, an empty choices array and a body that is not JSON.
TEST_F(DreamRequestTest, AnyFailureGivesNoDream) {
    struct Case {
        const char* name;
        ScriptedReply reply;
    };
    const Case cases[] = {
        {"server error", ScriptedReply::error(500, QStringLiteral("boom"))},
        {"content null", ScriptedReply::chatMessage(
                             QJsonObject{{QStringLiteral("role"), QStringLiteral("assistant")},
                                         {QStringLiteral("content"), QJsonValue::Null}})},
        {"empty content", ScriptedReply::chatContent(QString())},
        {"no choices", ScriptedReply::json(QJsonObject{{QStringLiteral("choices"), QJsonArray{}}})},
        {"not JSON", ScriptedReply{.body = "<html>"}},
    };
    for (const Case& c : cases) {
        gateway.enqueue(chatPath, c.reply);
        EXPECT_EQ(dream(), std::nullopt) << c.name;
    }
    // Without credentials nothing is sent at all.
    ModelRouter::shared().configure(AppConfig{});
    // No reply is queued here, so a result other than `nullopt` could not come from a scripted
    // answer.
    EXPECT_EQ(dream(), std::nullopt);
}

}  // namespace
}  // namespace kiroa
