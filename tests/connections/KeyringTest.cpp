/*
 * Checks the keyring backend from createSecretStore against a private Secret Service instance
 * reached over D-Bus, and against a bus with no such service. The tests save connections, read,
 * overwrite and remove secrets, and launch the built executable as a child process. The child
 * shows that a fresh start resolves the key from the keyring and sends it as a bearer token.
 * Without a service, saving keeps the key in config.json and loading still resolves it from there.
 */
#include "connections/ConnectionCredentials.h"
#include "platform/SecretStore.h"

#include "support/PrivateBus.h"
#include "support/RunTask.h"
#include "support/ScriptedGateway.h"
#include "support/SecretServiceSession.h"
#include "support/TempHome.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <optional>

namespace kiroa {
namespace {

using namespace Qt::Literals::StringLiterals;
using test::runTask;

// light → a local server that wants the key "local-secret".
RoutingSettings localRouting(const QString& baseURL) {
    // The ConnectionEntry has no token; the key reaches saveConnections separately, as its second
    // argument.
    RoutingSettings routing;
    routing.connections.insert(u"local"_s, ConnectionEntry{baseURL, std::nullopt});
    routing.roles.insert(u"light"_s, RoleEntry{false, u"local"_s, u"qwen2.5:7b"_s});
    return routing;
}

// A Secret Service of the test's own, this process's session bus while the test runs.
class KeyringService : public ::testing::Test {
protected:
    // A service that is not installed skips the test, and any other start-up problem fails it. bus
    // is emplaced only after the service reports no problem, and from then until the test ends it
    // points this process's session bus at the private service.
    void SetUp() override {
        if (!service.problem().isEmpty()) {
            if (service.problem().contains(u"not installed"_s))
                GTEST_SKIP() << service.problem().toStdString();
            FAIL() << service.problem().toStdString();
        }
        bus.emplace(service.busAddress());
    }

    // Declared before bus, so bus is destroyed first and the process leaves the private bus before
    // the service goes away.
    test::SecretServiceSession service;
    std::optional<test::ProcessSessionBus> bus;
};

// The local server's chat reply is a compact JSON reply with an emotion, wrapped as chat content,
// so the child's printed text can be matched against it.
TEST_F(KeyringService, TheKeyLandsInTheSecretServiceAndARestartReadsItBack) {
    test::TempHome home;
    home.write(u".config/kiroa/config.json"_s, R"({"gateway_token": "gw-secret"})");
    test::ScriptedGateway local{u"local-secret"_s};
    local.acceptModels({u"qwen2.5:7b"_s});
    local.enqueue(u"/v1/chat/completions"_s,
                  test::ScriptedReply::chatContent(QString::fromUtf8(
                      QJsonDocument(QJsonObject{{u"reply"_s, u"キーリングから来たよ"_s},
                                                {u"emotion"_s, u"happy"_s}})
                          .toJson(QJsonDocument::Compact))));

    {
        // The inner scope destroys the first store before a second one is created, so the reads
        // below go through a fresh instance.
        const std::unique_ptr<SecretStore> keyring = createSecretStore();
        const ConnectionsSave saved =
            runTask(saveConnections(localRouting(local.baseURL()),
                                    {{u"local"_s, u"local-secret"_s}}, *keyring, home.paths()));
        ASSERT_TRUE(saved.saved) << saved.problem.toStdString();
        // place reports where the key ended up, and keyringProblem explains any fall back to the
        // file.
        EXPECT_EQ(saved.place, CredentialPlace::keyring) << saved.keyringProblem.toStdString();
    }
    // Neither the connection key nor the gateway token that was already in the file remains in it,
    // though the role's model is still written.
    const QByteArray file = home.read(u".config/kiroa/config.json"_s);
    EXPECT_FALSE(file.contains("local-secret"));
    EXPECT_FALSE(file.contains("gw-secret"));
    EXPECT_TRUE(file.contains("qwen2.5:7b"));

    const std::unique_ptr<SecretStore> reopened = createSecretStore();
    const SecretRead read = runTask(reopened->read(connectionSecretName(u"local"_s)));
    EXPECT_EQ(read.status, SecretRead::Status::found);
    EXPECT_EQ(read.secret, u"local-secret"_s);
    EXPECT_EQ(runTask(reopened->read(gatewaySecretName())).secret, u"gw-secret"_s);

    // A new process finds the key in the keyring and talks to the local server with it.
    QProcess kiroa;
    // The child inherits this environment with HOME set to the temporary home, the private bus
    // address, and a chat task to run; DISPLAY and QT_QPA_PLATFORM are removed. KIROA_EXECUTABLE
    // is a macro giving the program's path, and the reply is read from standard error.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"HOME"_s, home.path());
    environment.insert(u"KIROA_CHAT_TASK"_s, u"こんにちは"_s);
    environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, service.busAddress());
    environment.remove(u"DISPLAY"_s);
    environment.remove(u"QT_QPA_PLATFORM"_s);
    kiroa.setProcessEnvironment(environment);
    kiroa.start(QStringLiteral(KIROA_EXECUTABLE), {});
    // Gives the child at most 30 seconds to finish.
    ASSERT_TRUE(kiroa.waitForFinished(30000));
    const QString printed = QString::fromUtf8(kiroa.readAllStandardError());
    EXPECT_TRUE(printed.contains(u"キーリングから来たよ"_s)) << printed.toStdString();
    EXPECT_FALSE(printed.contains(u"local-secret"_s));
    // The child's single chat request must carry the key it read from the keyring.
    ASSERT_EQ(local.requests(u"/v1/chat/completions"_s).size(), 1);
    EXPECT_EQ(local.requests(u"/v1/chat/completions"_s)[0].headers.value(u"authorization"_s),
              u"Bearer local-secret"_s);
}

// Runs secret-tool, another client of the service, on the given bus; its standard output.
QString secretTool(const QString& busAddress, const QStringList& arguments,
                   const QByteArray& input = {}) {
    // Writes input to standard input and then closes it, since secret-tool store reads the secret
    // from there. It waits up to ten seconds and ignores the exit status.
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, busAddress);
    tool.setProcessEnvironment(environment);
    tool.start(u"secret-tool"_s, arguments);
    tool.write(input);
    tool.closeWriteChannel();
    tool.waitForFinished(10000);
    return QString::fromUtf8(tool.readAllStandardOutput());
}

// secret-tool stores an item under the org.qt.keychain schema with user and server attributes. The
// store must read that item, overwrite it in place so that a search finds just one secret, and
// remove it. A second remove of the now-missing item still returns true.
TEST_F(KeyringService, ASecretStoredByEarlierVersionsIsReadReplacedAndRemoved) {
    if (QStandardPaths::findExecutable(u"secret-tool"_s).isEmpty())
        GTEST_SKIP() << "secret-tool is not installed";
    const QString name = gatewaySecretName();
    // The item as the keychain library earlier versions used wrote it.
    secretTool(service.busAddress(),
               {u"store"_s, u"--label=kiroa"_s, u"xdg:schema"_s, u"org.qt.keychain"_s, u"user"_s,
                name, u"server"_s, u"kiroa"_s, u"type"_s, u"plaintext"_s},
               "earlier-secret");
    const QStringList lookup{u"lookup"_s, u"user"_s, name, u"server"_s, u"kiroa"_s};
    ASSERT_EQ(secretTool(service.busAddress(), lookup), u"earlier-secret"_s);

    const std::unique_ptr<SecretStore> keyring = createSecretStore();
    const SecretRead earlier = runTask(keyring->read(name));
    EXPECT_EQ(earlier.status, SecretRead::Status::found);
    EXPECT_EQ(earlier.secret, u"earlier-secret"_s);

    const SecretWrite written = runTask(keyring->write(name, u"新しい-secret"_s));
    EXPECT_TRUE(written.stored) << written.problem.toStdString();
    EXPECT_EQ(secretTool(service.busAddress(), lookup), u"新しい-secret"_s);
    const QString items = secretTool(
        service.busAddress(), {u"search"_s, u"--all"_s, u"user"_s, name, u"server"_s, u"kiroa"_s});
    EXPECT_EQ(items.count(u"secret = "_s), 1) << items.toStdString();
    EXPECT_EQ(runTask(keyring->read(name)).secret, u"新しい-secret"_s);

    EXPECT_TRUE(runTask(keyring->remove(name)));
    // An empty lookup output shows the item is gone.
    EXPECT_EQ(secretTool(service.busAddress(), lookup), QString());
    EXPECT_EQ(runTask(keyring->read(name)).status, SecretRead::Status::missing);
    EXPECT_TRUE(runTask(keyring->remove(name)));
}

// The bus has no Secret Service on it, so saveConnections reports CredentialPlace::file with a
// keyring problem. The key sits in config.json, and withKeyringCredentials leaves that file token
// in place.
TEST(Keyring, WithoutASecretServiceTheKeyStaysInThePrivateFile) {
    test::PrivateBus emptyBus;
    if (emptyBus.address().isEmpty())
        GTEST_SKIP() << "dbus-daemon is not available";
    test::ProcessSessionBus bus(emptyBus.address());
    test::TempHome home;
    home.write(u".config/kiroa/config.json"_s, "{}");

    const std::unique_ptr<SecretStore> keyring = createSecretStore();
    const ConnectionsSave saved =
        runTask(saveConnections(localRouting(u"http://127.0.0.1:11434/v1"_s),
                                {{u"local"_s, u"local-secret"_s}}, *keyring, home.paths()));

    ASSERT_TRUE(saved.saved);
    EXPECT_EQ(saved.place, CredentialPlace::file);
    EXPECT_FALSE(saved.keyringProblem.isEmpty());
    const AppConfig loaded = AppConfig::load(home.paths());
    EXPECT_EQ(loaded.routing.connections.value(u"local"_s).token, u"local-secret"_s);
    const AppConfig resolved = runTask(withKeyringCredentials(loaded, *keyring));
    EXPECT_EQ(resolved.routing.connections.value(u"local"_s).token, u"local-secret"_s);
}

}  // namespace
}  // namespace kiroa
