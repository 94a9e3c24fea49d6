/*
 * Checks the connections settings page over a ConnectionsEditor backed by a fake keyring and a
 * temporary home. The page reflects the editor's state, so tests load config or change the editor,
 * then inspect named child widgets. Per-connection widgets end in a connection index, and per-role
 * widgets end in the role name. Some tests save screenshots into the build folder.
 */
#include "connections/ConnectionsEditor.h"
#include "panels/ConnectionsPage.h"

#include "support/FakeSecretStore.h"
#include "support/RunTask.h"
#include "support/ScriptedGateway.h"
#include "support/TempHome.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

using namespace Qt::Literals::StringLiterals;
using test::runTask;

// The page offscreen over a temporary home; pictures go to the build folder's "screenshots".
class ConnectionsPageTest : public ::testing::Test {
protected:
    // Creates the screenshot folder before any test saves into it.
    ConnectionsPageTest() { QDir().mkpath(folder); }

    template <typename T>
    T* find(const QString& name) {
        T* found = page.findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }

    // Sizing, showing and pumping events lets the layout settle before the grab. A failed save is
    // reported with the file name.
    void shoot(const QString& name) {
        page.resize(520, 760);
        page.show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(page.grab().save(folder + u'/' + name)) << name.toStdString();
    }

    const QString folder = QStringLiteral(KIROA_SCREENSHOT_DIR);
    test::TempHome home;
    test::FakeSecretStore keyring;
    ConnectionsEditor editor{keyring, home.paths()};
    ConnectionsPage page{editor};
};

// With no connections there is no URL field at index 0. Every role targets the gateway, with its
// model box disabled.
TEST_F(ConnectionsPageTest, EmptyPageRoutesEveryRoleToTheGateway) {
    runTask(editor.load());
    EXPECT_EQ(page.findChild<QLineEdit*>(u"connectionURL_0"_s), nullptr);
    for (const ModelRole role : allModelRoles) {
        auto* target = find<QComboBox>(u"roleTarget_"_s + modelRoleName(role));
        EXPECT_EQ(target->currentText(), u"ゲートウェイ"_s);
        EXPECT_FALSE(find<QComboBox>(u"roleModel_"_s + modelRoleName(role))->isEnabled());
    }
    shoot(u"connections_empty.png"_s);
}

TEST_F(ConnectionsPageTest, ASavedKeyIsNeverShownAgainAndThePageSaysWhereItIs) {
    // The config names one connection and routes the search role to it, while the key exists only
    // in the fake keyring.
    home.write(u".config/kiroa/config.json"_s,
               R"({"connections": {"openai": {"base_url": "https://api.openai.com/v1"}},
                   "roles": {"search": {"connection": "openai", "model": "gpt-4.1-mini"}}})");
    keyring.secrets.insert(u"connection/openai"_s, u"sk-saved-secret"_s);
    runTask(editor.load());

    auto* key = find<QLineEdit>(u"connectionKey_0"_s);
    EXPECT_TRUE(key->text().isEmpty());
    EXPECT_EQ(key->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(key->placeholderText().contains(u"保存済み"_s));
    EXPECT_TRUE(find<QLabel>(u"credentialPlace_0"_s)->text().contains(u"キーリング"_s));
    EXPECT_EQ(find<QComboBox>(u"connectionPreset_0"_s)->currentText(), u"OpenAI"_s);
    EXPECT_EQ(find<QComboBox>(u"roleTarget_search"_s)->currentText(), u"openai"_s);
    EXPECT_EQ(find<QComboBox>(u"roleModel_search"_s)->currentText(), u"gpt-4.1-mini"_s);
    // No line edit or label on the page may contain any part of the stored secret.
    for (QLineEdit* field : page.findChildren<QLineEdit*>())
        EXPECT_FALSE(field->text().contains(u"sk-saved"_s));
    for (QLabel* label : page.findChildren<QLabel*>())
        EXPECT_FALSE(label->text().contains(u"sk-saved"_s));
}

TEST_F(ConnectionsPageTest, AnAddressWithoutHostGetsAClearLine) {
    runTask(editor.load());
    editor.addConnection(u"custom"_s);
    auto* address = find<QLineEdit>(u"connectionURL_0"_s);
    address->setText(u"localhost:8080"_s);
    // setText does not emit textEdited, so both editing signals are emitted by hand to trigger
    // validation as a user's edit would.
    emit address->textEdited(address->text());
    emit address->editingFinished();
    auto* problem = find<QLabel>(u"addressProblem_0"_s);
    EXPECT_FALSE(problem->isHidden());
    EXPECT_TRUE(problem->text().contains(u"http://"_s));
}

TEST_F(ConnectionsPageTest, FilledAndTestedWithOneSuccessAndOneFailure) {
    // Each gateway accepts only its own token. The cloud connection is given a wrong key, so the
    // search role fails with the gateway's bearer-token message.
    test::ScriptedGateway cloud{u"sk-cloud-secret"_s};
    test::ScriptedGateway local{u"local-secret"_s};
    local.acceptModels({u"qwen2.5:7b"_s});
    cloud.acceptModels({u"gpt-4.1-mini"_s});
    // The local gateway gets one chat reply, so the light role's test succeeds.
    local.enqueue(u"/v1/chat/completions"_s, test::ScriptedReply::chatContent(u"はい"_s));
    runTask(editor.load());
    const int c = editor.addConnection(u"openai"_s);
    editor.setBaseURL(c, cloud.baseURL());
    editor.setCredential(c, u"sk-wrong"_s);
    const int l = editor.addConnection(u"ollama"_s);
    editor.setBaseURL(l, local.baseURL());
    editor.setCredential(l, local.token());
    editor.setRole(ModelRole::light, {RoleDraft::Target::connection, u"local"_s, u"qwen2.5:7b"_s});
    editor.setRole(ModelRole::search,
                   {RoleDraft::Target::connection, u"openai"_s, u"gpt-4.1-mini"_s});
    // The remaining roles are switched off, so their result labels stay hidden after testing.
    for (const ModelRole role : {ModelRole::heavy, ModelRole::transcribe, ModelRole::image})
        editor.setRole(role, {RoleDraft::Target::off, {}, {}});
    // Emitted explicitly so the page refreshes from the editor's state set by the direct calls
    // above.
    emit editor.changed();
    EXPECT_EQ(find<QLineEdit>(u"connectionKey_0"_s)->echoMode(), QLineEdit::Password);
    shoot(u"connections_filled.png"_s);

    runTask(editor.testConnections());

    EXPECT_TRUE(find<QLabel>(u"roleResult_light"_s)->text().startsWith(u"✓"_s));
    auto* failed = find<QLabel>(u"roleResult_search"_s);
    EXPECT_TRUE(failed->text().startsWith(u"✗"_s));
    EXPECT_TRUE(failed->text().contains(u"Invalid or missing bearer token"_s));
    EXPECT_TRUE(find<QLabel>(u"roleResult_heavy"_s)->isHidden());
    shoot(u"connections_tested.png"_s);
}

}  // namespace
}  // namespace kiroa
