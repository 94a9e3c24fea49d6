/*
 * Drives ConnectionsEditor, the logic behind the settings page for named service connections and
 * the roles that use them. It runs against two ScriptedGateway HTTP servers, each demanding its
 * own bearer key, plus a FakeSecretStore keyring. A typical test loads the page from config.json,
 * adds connections through fillIn, then awaits fetchModels, testConnections or save with runTask.
 * It then inspects the editor's per-connection and per-role state, the requests each server
 * received, the file on disk and the keyring contents.
 */
#include "connections/ConnectionsEditor.h"

#include "support/FakeSecretStore.h"
#include "support/RunTask.h"
#include "support/ScriptedGateway.h"
#include "support/TempHome.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

using namespace Qt::Literals::StringLiterals;
using test::runTask;
using test::ScriptedReply;

QJsonObject modelList(const QStringList& ids) {
    QJsonArray data;
    for (const QString& id : ids)
        data.append(QJsonObject{{u"id"_s, id}, {u"object"_s, u"model"_s}});
    return QJsonObject{{u"object"_s, u"list"_s}, {u"data"_s, data}};
}

// The page's logic against two scripted services: "cloud" and "local", each with its own key.
class ConnectionsEditorTest : public ::testing::Test {
protected:
    // Every test starts with an empty JSON object as config and with each server accepting one
    // model, which the role assignments in fillIn name.
    ConnectionsEditorTest() {
        home.write(u".config/kiroa/config.json"_s, "{}");
        cloud.acceptModels({u"gpt-4.1-mini"_s});
        local.acceptModels({u"qwen2.5:7b"_s});
    }

    // Reads and parses the file again on every call, so it always reflects the latest save.
    QJsonObject file() const {
        return QJsonDocument::fromJson(home.read(u".config/kiroa/config.json"_s)).object();
    }

    // One connection per service, typed in with its key, light to local and search to cloud.
    void fillIn(ConnectionsEditor& editor, const QString& cloudKey) {
        // addConnection returns the index that the setters take; later tests rely on cloud being 0
        // and local 1. The second connection gets no explicit name, yet the roles below and the
        // keyring entry connection/local refer to it as "local".
        const int c = editor.addConnection(u"custom"_s);
        editor.setName(c, u"cloud"_s);
        editor.setBaseURL(c, cloud.baseURL());
        editor.setCredential(c, cloudKey);
        const int l = editor.addConnection(u"ollama"_s);
        editor.setBaseURL(l, local.baseURL());
        editor.setCredential(l, local.token());
        editor.setRole(ModelRole::light,
                       {RoleDraft::Target::connection, u"local"_s, u"qwen2.5:7b"_s});
        editor.setRole(ModelRole::search,
                       {RoleDraft::Target::connection, u"cloud"_s, u"gpt-4.1-mini"_s});
        // The other three roles are set to off, so testConnections only has light and search to
        // exercise.
        for (const ModelRole role : {ModelRole::heavy, ModelRole::transcribe, ModelRole::image})
            editor.setRole(role, {RoleDraft::Target::off, {}, {}});
    }

    test::TempHome home;
    test::FakeSecretStore keyring;
    // Each gateway is built with the key it demands, and token() returns it. So fillIn(editor,
    // cloud.token()) gives cloud a working key, and any other string gives it a rejected one.
    test::ScriptedGateway cloud{u"sk-cloud-secret"_s};
    test::ScriptedGateway local{u"local-secret"_s};
};

TEST_F(ConnectionsEditorTest, TheModelPickerListsTheServicesOwnModels) {
    // Queues one reply for /v1/models. The list arrives in one order and the editor is expected to
    // present it sorted.
    local.enqueue(u"/v1/models"_s,
                  ScriptedReply::json(modelList({u"qwen2.5:7b"_s, u"llama3.2:3b"_s})));
    ConnectionsEditor editor(keyring, home.paths());
    runTask(editor.load());
    fillIn(editor, cloud.token());

    // Index 1 is the second connection fillIn added, the local one.
    runTask(editor.fetchModels(1));

    EXPECT_EQ(editor.models(u"local"_s), (QStringList{u"llama3.2:3b"_s, u"qwen2.5:7b"_s}));
    EXPECT_EQ(editor.modelProblem(u"local"_s), std::nullopt);
    // Exactly one request was made, and it carried the typed credential as a bearer header.
    ASSERT_EQ(local.requests(u"/v1/models"_s).size(), 1);
    EXPECT_EQ(local.requests(u"/v1/models"_s)[0].headers.value(u"authorization"_s),
              u"Bearer local-secret"_s);
}

// Five failure modes for the model list. An HTML page, non-JSON bytes and a JSON object without a
// data array all report a message naming the expected format. A 401 passes the server's own error
// text through, and an address with nothing listening reports that the server could not be
// reached. In every case the model list stays empty.
TEST_F(ConnectionsEditorTest, AModelListThatCannotBeReadLeavesThePickerEmptyAndSaysWhy) {
    struct Case {
        const char* name;
        std::optional<ScriptedReply> reply;
        QString says;
    };
    ScriptedReply html;
    html.body = "<html><body>Welcome</body></html>";
    html.contentType = "text/html";
    ScriptedReply garbage;
    garbage.body = "\x01\x02 not json";
    const Case cases[] = {
        {"html", html, u"OpenAI 形式"_s},
        {"garbage", garbage, u"OpenAI 形式"_s},
        {"list without data", ScriptedReply::json({{u"models"_s, 3}}), u"OpenAI 形式"_s},
        {"401", ScriptedReply::error(401, u"Incorrect API key provided"_s),
         u"Incorrect API key provided"_s},
        {"nothing", std::nullopt, u"サーバに接続できませんでした"_s},
    };
    for (const Case& c : cases) {
        test::ScriptedGateway service{u"sk-test-credential"_s};
        QString address = service.baseURL();
        if (c.reply) {
            service.enqueue(u"/v1/models"_s, *c.reply);
        } else {
            // A port where nothing listens any more.
            test::ScriptedGateway gone;
            // The address is copied out before gone leaves the else block and stops listening, so
            // fetchModels meets a closed port.
            address = gone.baseURL();
        }
        ConnectionsEditor editor(keyring, home.paths());
        const int index = editor.addConnection(u"custom"_s);
        editor.setBaseURL(index, address);
        editor.setCredential(index, u"sk-test-credential"_s);
        runTask(editor.fetchModels(index));
        // This connection was given no name, and it is looked up under "custom".
        EXPECT_TRUE(editor.models(u"custom"_s).isEmpty()) << c.name;
        ASSERT_TRUE(editor.modelProblem(u"custom"_s)) << c.name;
        EXPECT_TRUE(editor.modelProblem(u"custom"_s)->contains(c.says))
            << c.name << ": " << editor.modelProblem(u"custom"_s)->toStdString();
    }
}

// cloud gets the wrong key "sk-wrong", so only the light role on local succeeds. The search
// failure carries the server's rejection text but must not repeat the typed key, and the three
// roles set to off have no result at all. Local receives one chat request, naming the model chosen
// for light.
TEST_F(ConnectionsEditorTest, TheTestReportsSuccessForOneServiceAndTheOthersOwnError) {
    local.enqueue(u"/v1/chat/completions"_s, ScriptedReply::chatContent(u"こんにちは"_s));
    ConnectionsEditor editor(keyring, home.paths());
    runTask(editor.load());
    fillIn(editor, u"sk-wrong"_s);

    runTask(editor.testConnections());

    ASSERT_TRUE(editor.testResult(ModelRole::light));
    EXPECT_TRUE(editor.testResult(ModelRole::light)->ok);
    ASSERT_TRUE(editor.testResult(ModelRole::search));
    EXPECT_FALSE(editor.testResult(ModelRole::search)->ok);
    EXPECT_TRUE(editor.testResult(ModelRole::search)
                    ->message.contains(u"Invalid or missing bearer token"_s));
    EXPECT_FALSE(editor.testResult(ModelRole::search)->message.contains(u"sk-wrong"_s));
    for (const ModelRole role : {ModelRole::heavy, ModelRole::transcribe, ModelRole::image})
        EXPECT_FALSE(editor.testResult(role)) << modelRoleName(role).toStdString();
    ASSERT_EQ(local.requests(u"/v1/chat/completions"_s).size(), 1);
    EXPECT_EQ(local.requests(u"/v1/chat/completions"_s)[0].json->value(u"model"_s),
              u"qwen2.5:7b"_s);
}

// With light off, only search is tested. The cloud server has no reply scripted for a responses
// endpoint, so the search test fails with a message naming that endpoint. This test also skips
// editor.load().
TEST_F(ConnectionsEditorTest, ASearchServiceWithoutTheResponsesEndpointIsNamedAsSuch) {
    ConnectionsEditor editor(keyring, home.paths());
    fillIn(editor, cloud.token());
    editor.setRole(ModelRole::light, {RoleDraft::Target::off, {}, {}});

    runTask(editor.testConnections());

    ASSERT_TRUE(editor.testResult(ModelRole::search));
    EXPECT_FALSE(editor.testResult(ModelRole::search)->ok);
    EXPECT_TRUE(
        editor.testResult(ModelRole::search)->message.contains(u"responses エンドポイント"_s));
}

// The file starts with a gateway token. Saving moves that token and both connection keys into the
// keyring under gateway, connection/cloud and connection/local. It removes gateway_token from the
// file, keeps unrelated keys such as persona_name, and writes roles with "off" for the disabled
// ones. onSaved fires exactly once.
TEST_F(ConnectionsEditorTest, SavingPutsKeysInTheKeyringAndMovesTheGatewayToken) {
    home.write(u".config/kiroa/config.json"_s,
               R"({"gateway_base_url": "https://gw.invalid/v1", "gateway_token": "gw-secret",
                   "persona_name": "ミルタ"})");
    ConnectionsEditor editor(keyring, home.paths());
    runTask(editor.load());
    fillIn(editor, cloud.token());
    int saved = 0;
    editor.onSaved = [&saved] { ++saved; };

    EXPECT_TRUE(runTask(editor.save()));

    EXPECT_EQ(saved, 1);
    const QByteArray bytes = home.read(u".config/kiroa/config.json"_s);
    for (const char* secret : {"sk-cloud-secret", "local-secret", "gw-secret"})
        EXPECT_FALSE(bytes.contains(secret)) << secret;
    EXPECT_FALSE(file().contains(u"gateway_token"_s));
    EXPECT_EQ(file().value(u"persona_name"_s), u"ミルタ"_s);
    EXPECT_EQ(file().value(u"roles"_s)[u"image"_s], u"off"_s);
    EXPECT_EQ(file().value(u"roles"_s)[u"light"_s][u"model"_s], u"qwen2.5:7b"_s);
    EXPECT_EQ(keyring.secrets,
              (QMap<QString, QString>{{u"gateway"_s, u"gw-secret"_s},
                                      {u"connection/cloud"_s, u"sk-cloud-secret"_s},
                                      {u"connection/local"_s, u"local-secret"_s}}));
    // Read back, the page knows where each key is but holds none in its fields.
    ASSERT_EQ(editor.connections().size(), 2);
    // Entry 0 is cloud: its key is recorded as kept in the keyring, and the typed field is
    // cleared.
    EXPECT_EQ(editor.connections()[0].storedPlace, CredentialPlace::keyring);
    EXPECT_TRUE(editor.connections()[0].typedCredential.isEmpty());
    EXPECT_TRUE(editor.statusLine().contains(u"保存しました"_s));

    // A fresh load followed by withKeyringCredentials gets the tokens back, so the entries written
    // are the ones the app resolves.
    const AppConfig loaded = AppConfig::load(home.paths());
    const AppConfig resolved = runTask(withKeyringCredentials(loaded, keyring));
    EXPECT_EQ(resolved.gatewayToken, u"gw-secret"_s);
    EXPECT_EQ(resolved.routing.connections.value(u"cloud"_s).token, u"sk-cloud-secret"_s);
}

// With a refusing keyring, save still succeeds, but it writes the connection key into the file
// under connections.<name>.token. The status line mentions both the settings file and the lock.
TEST_F(ConnectionsEditorTest, ALockedKeyringLeavesTheKeyInTheFileAndSaysSo) {
    keyring.refusing = true;
    ConnectionsEditor editor(keyring, home.paths());
    runTask(editor.load());
    fillIn(editor, cloud.token());

    EXPECT_TRUE(runTask(editor.save()));

    EXPECT_EQ(file().value(u"connections"_s)[u"cloud"_s][u"token"_s], u"sk-cloud-secret"_s);
    EXPECT_TRUE(editor.statusLine().contains(u"設定ファイル"_s));
    EXPECT_TRUE(editor.statusLine().contains(u"ロック"_s));
    EXPECT_EQ(editor.connections()[0].storedPlace, CredentialPlace::file);
}

TEST_F(ConnectionsEditorTest, AnAddressThatIsNotHttpWithAHostIsRefusedAndNothingIsSaved) {
    for (const QString& address : {u"ftp://example.com/v1"_s, u"http://"_s, u"localhost:11434"_s,
                                   u"api.openai.com/v1"_s, QString()}) {
        // Captured on each pass, so the comparison below shows save left the file byte-for-byte as
        // it was.
        const QByteArray before = home.read(u".config/kiroa/config.json"_s);
        ConnectionsEditor editor(keyring, home.paths());
        fillIn(editor, cloud.token());
        editor.setBaseURL(0, address);
        ASSERT_TRUE(editor.addressProblem(0)) << address.toStdString();
        EXPECT_FALSE(runTask(editor.save())) << address.toStdString();
        EXPECT_TRUE(editor.statusLine().contains(u"http://"_s)) << address.toStdString();
        EXPECT_EQ(home.read(u".config/kiroa/config.json"_s), before);
        EXPECT_TRUE(keyring.secrets.isEmpty());
    }
}

}  // namespace
}  // namespace kiroa
