/*
 * Runs the built executable as a child process in models mode, with a temporary home and no
 * display, and checks the route line it writes to standard error for each of five roles. The first
 * test starts from an empty home and also checks the config file the run creates: five top-level
 * keys, indented JSON and owner-only permissions. The second seeds a config with named connections
 * and roles and checks three things: a routed role prints its host and model, an "off" role prints
 * off, and the other roles fall back to the gateway.
 */
#include "support/TempHome.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kiroa {
namespace {

// `kiroa` with "KIROA_MODELS" in `home`, without a display.
void startModelsMode(QProcess& kiroa, const test::TempHome& home) {
    // Starts from the inherited environment, so PATH and the rest still reach the child, and then
    // overrides only what the mode depends on.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("KIROA_MODELS"), QStringLiteral("1"));
    environment.remove(QStringLiteral("DISPLAY"));
    // Removed so that an inherited gateway setting cannot change the printed gateway routes.
    environment.remove(QStringLiteral("KIROA_GATEWAY_BASE_URL"));
    kiroa.setProcessEnvironment(environment);
    // No arguments: the mode is selected through the environment alone.
    kiroa.start(QStringLiteral(KIROA_EXECUTABLE), {});
}

TEST(RoutingPrintout, PrintsFiveRoutesAndLeavesThePrivateConfigBehind) {
    test::TempHome home;
    QProcess kiroa;
    startModelsMode(kiroa, home);
    // Asserting here stops the test if the process hangs, so the output is only read from a
    // finished process.
    ASSERT_TRUE(kiroa.waitForFinished(30000));
    EXPECT_EQ(kiroa.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(kiroa.exitCode(), 0);
    EXPECT_EQ(kiroa.readAllStandardError(),
              "light -> gateway light\n"
              "heavy -> gateway heavy\n"
              "search -> gateway search\n"
              "transcribe -> gateway transcribe\n"
              "image -> gateway image\n");
    // Routes go to standard error only; nothing may reach standard output.
    EXPECT_TRUE(kiroa.readAllStandardOutput().isEmpty());

    const QByteArray file = home.read(QStringLiteral(".config/kiroa/config.json"));
    EXPECT_EQ(QJsonDocument::fromJson(file).object().size(), 5);
    EXPECT_TRUE(file.startsWith("{\n  \"gateway_base_url\" : "));
    struct stat info {};
    ASSERT_EQ(
        ::stat(
            QFile::encodeName(home.path(QStringLiteral(".config/kiroa/config.json"))).constData(),
            &info),
        0);
    // The 0777 mask keeps only the permission bits, and 0600 means read and write for the owner
    // alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(RoutingPrintout, RoutedRolesPrintTheirHostAndModelAndNeverTheKey) {
    test::TempHome home;
    home.write(QStringLiteral(".config/kiroa/config.json"), R"({
      "gateway_token": "gw-secret",
      "connections": {"openai": {"base_url": "https://api.openai.com/v1", "token": "sk-secret"},
                      "local": {"base_url": "http://127.0.0.1:11434/v1"}},
      "roles": {"light": {"connection": "local", "model": "qwen2.5:7b"},
                "search": {"connection": "openai", "model": "gpt-4.1-mini"},
                "image": "off"}})");
    QProcess kiroa;
    startModelsMode(kiroa, home);
    ASSERT_TRUE(kiroa.waitForFinished(30000));
    EXPECT_EQ(kiroa.exitCode(), 0);
    // Each routed line shows only the host taken from the connection's base URL, with no scheme,
    // port or path. Because the whole output is compared exactly, neither token can appear in it.
    EXPECT_EQ(kiroa.readAllStandardError(),
              "light -> 127.0.0.1 qwen2.5:7b\n"
              "heavy -> gateway heavy\n"
              "search -> api.openai.com gpt-4.1-mini\n"
              "transcribe -> gateway transcribe\n"
              "image -> off\n");
}

}  // namespace
}  // namespace kiroa
