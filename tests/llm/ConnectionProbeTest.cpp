/*
 * Checks ConnectionProbe against a ScriptedGateway that replays queued replies by path and records
 * every request it receives. One test probes four roles in turn and then inspects what each of
 * them sent. The other two cover an image model absent from the model list and a redirected model
 * list. Each probe runs to completion through runTask before the next starts, so the recorded
 * requests follow probe order.
 */
#include "llm/ConnectionProbe.h"

#include "support/OpenAISchemas.h"
#include "support/RunTask.h"
#include "support/ScriptedGateway.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

using namespace Qt::Literals::StringLiterals;
using test::runTask;
using test::ScriptedReply;

TEST(ConnectionProbe, EachRoleSendsOneSmallValidRequestToItsModel) {
    // Every recorded request must carry the token given here as its bearer credential.
    test::ScriptedGateway service{u"sk-probe"_s};
    service.acceptModels({u"m-chat"_s, u"m-search"_s, u"m-whisper"_s});
    // One reply is queued per path. The recorded order shows that each role reaches its own path:
    // heavy goes to chat completions, search to responses, transcribe to transcriptions, and image
    // only to the model list.
    service.enqueue(u"/v1/chat/completions"_s, ScriptedReply::chatContent(u"はい"_s));
    service.enqueue(u"/v1/responses"_s, ScriptedReply::json({{u"output_text"_s, u"はい"_s}}));
    service.enqueue(u"/v1/audio/transcriptions"_s, ScriptedReply::json({{u"text"_s, QString()}}));
    // The image check passes only because "m-image" is among the listed ids.
    service.enqueue(
        u"/v1/models"_s,
        ScriptedReply::json({{u"data"_s, QJsonArray{QJsonObject{{u"id"_s, u"m-image"_s}}}}}));
    const ConnectionProbe probe;
    const QList<std::pair<ModelRole, QString>> roles = {{ModelRole::heavy, u"m-chat"_s},
                                                        {ModelRole::search, u"m-search"_s},
                                                        {ModelRole::transcribe, u"m-whisper"_s},
                                                        {ModelRole::image, u"m-image"_s}};
    // Roles run one after another in this order, so requests[i] belongs to the i-th role.
    for (const auto& [role, model] : roles) {
        const RoleCheck result = runTask(
            probe.check(role, LLMEndpoint{service.baseURL(), service.token(), model, false}));
        EXPECT_TRUE(result.ok) << modelRoleName(role).toStdString() << ": "
                               << result.message.toStdString();
    }

    const QList<test::RecordedRequest> requests = service.requests();
    ASSERT_EQ(requests.size(), 4);
    EXPECT_EQ(requests[0].json->value(u"model"_s), u"m-chat"_s);
    EXPECT_EQ(requests[1].json->value(u"model"_s), u"m-search"_s);
    EXPECT_EQ(requests[3].path, u"/v1/models"_s);
    for (const test::RecordedRequest& request : requests)
        EXPECT_EQ(request.headers.value(u"authorization"_s), u"Bearer sk-probe"_s);
    // The skip comes after the checks above have run, so missing tools drop only the schema
    // validation.
    if (!test::OpenAISchemas::available())
        GTEST_SKIP() << "the OpenAI schemas or python3-jsonschema are missing";
    // Only the first three requests are validated: those sent to chat completions, responses and
    // transcriptions. The model-list request at index 3 is left out.
    for (const test::RecordedRequest& request : requests.mid(0, 3))
        EXPECT_EQ(test::OpenAISchemas::problem(request), std::nullopt)
            << request.path.toStdString();
}

TEST(ConnectionProbe, AnImageModelMissingFromTheListIsReported) {
    test::ScriptedGateway service{u"sk-probe"_s};
    service.enqueue(
        u"/v1/models"_s,
        ScriptedReply::json({{u"data"_s, QJsonArray{QJsonObject{{u"id"_s, u"other"_s}}}}}));
    // The list holds only "other", so the requested image model is not found. The check must fail
    // and name that model in its message.
    const RoleCheck result = runTask(ConnectionProbe().check(
        ModelRole::image, LLMEndpoint{service.baseURL(), service.token(), u"dall-e-3"_s, false}));
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.message.contains(u"dall-e-3"_s));
}

TEST(ConnectionProbe, ARedirectedModelListIsNotFollowedWithTheKey) {
    test::ScriptedGateway service{u"sk-probe"_s};
    test::ScriptedGateway elsewhere{u"sk-probe"_s};
    // A 302 with an empty JSON body. Its Location points at a second gateway expecting the same
    // token, so following the redirect would hand the key to another server.
    ScriptedReply moved = ScriptedReply::json({}, 302);
    moved.headers.insert(u"Location"_s, elsewhere.url(u"/v1/models"_s));
    service.enqueue(u"/v1/models"_s, moved);
    const ModelList list = runTask(ConnectionProbe().fetchModels(
        LLMEndpoint{service.baseURL(), service.token(), QString(), false}));
    EXPECT_TRUE(list.models.isEmpty());
    EXPECT_TRUE(list.problem);
    // fetchModels must stop at the redirect and report a problem with no models. The second
    // gateway must not record a single request.
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

}  // namespace
}  // namespace kiroa
