/*
 * Exercises AppConfig::load and AppConfig::update against a temporary home folder, with
 * OPENAI_API_KEY and KIROA_GATEWAY_BASE_URL cleared by the fixture, so only the file and each
 * test's own variables decide the result. The tests cover the template written when no file
 * exists, files that can't be used as a JSON object, type checks on each key, precedence between
 * the file and the environment, and how update merges keys. Each test writes config.json through
 * the fixture, then checks the parsed fields, the bytes on disk and the stat permission bits.
 */
#include "config/AppConfig.h"
#include "support/HostileFiles.h"
#include "support/ScopedEnvironment.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kiroa {
namespace {

using test::ScopedEnvironment;
using test::TempHome;

// Relative to the temporary home; home.path() and home.read() resolve it below that folder.
const QString configPath = QStringLiteral(".config/kiroa/config.json");

// Returns only the permission bits (mask 0777), so 0600 compares equal whatever the file-type bits
// are. A failed stat yields 0, which makes any permission expectation fail instead of crashing.
mode_t modeOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 0777;
}

class AppConfigTest : public ::testing::Test {
protected:
    // Overwrites the config file with the given bytes before loading, so one fixture can call it
    // repeatedly in a loop.
    AppConfig loadWith(const QByteArray& file) {
        home.write(configPath, file);
        return AppConfig::load(home.paths());
    }

    // Both variables stay cleared for the fixture's lifetime, so a value in the developer's shell
    // can't change the defaults checked below.
    ScopedEnvironment noKey{"OPENAI_API_KEY", std::nullopt};
    ScopedEnvironment noBase{"KIROA_GATEWAY_BASE_URL", std::nullopt};
    TempHome home;
};

// The template is pretty-printed JSON with keys in alphabetical order and escaped slashes,
// compared byte for byte. Its empty gateway_token loads as no token at all, so hasCredentials
// stays false.
TEST_F(AppConfigTest, MissingFileIsCreatedFromTheTemplate) {
    const AppConfig config = AppConfig::load(home.paths());
    EXPECT_EQ(home.read(configPath),
              "{\n"
              "  \"gateway_base_url\" : \"https:\\/\\/gateway.kiroa.invalid\\/v1\",\n"
              "  \"gateway_token\" : \"\",\n"
              "  \"mascot_height\" : 200,\n"
              "  \"persona_name\" : \"キロア\",\n"
              "  \"voice_hotkey\" : \"rightCommand\"\n"
              "}");
    EXPECT_EQ(modeOf(home.path(configPath)), 0600u);
    // The new file is owner read/write only, and the folder created for it is owner-only too.
    EXPECT_EQ(modeOf(home.path(QStringLiteral(".config/kiroa"))), 0700u);

    EXPECT_EQ(config.gatewayBaseURL, QStringLiteral("https://gateway.kiroa.invalid/v1"));
    EXPECT_FALSE(config.gatewayToken);
    EXPECT_FALSE(config.hasCredentials());
    EXPECT_EQ(config.personaName, QStringLiteral("キロア"));
    // characterID and outputDir are absent from the template, so these are load's own defaults:
    // "kiro" and Kiroa under the home folder.
    EXPECT_EQ(config.characterID, QStringLiteral("kiro"));
    EXPECT_EQ(config.mascotHeight, 200.0);
    EXPECT_EQ(config.voiceHotkey, QStringLiteral("rightCommand"));
    EXPECT_EQ(config.outputDir, home.path(QStringLiteral("Kiroa")));
    EXPECT_FALSE(config.fileProblem);
}

// Each pass overwrites the same file with an array, malformed JSON and a bare string. None is a
// JSON object, so load returns a default AppConfig plus the resolved output folder and a problem
// message naming the path. The second expectation proves the unusable file was not rewritten.
TEST_F(AppConfigTest, UnusableFilesGiveDefaultsAndStayUntouched) {
    for (const QByteArray& file :
         {QByteArray("[1, 2]"), QByteArray("{broken"), QByteArray("\"text\"")}) {
        AppConfig expected;
        expected.outputDir = home.path(QStringLiteral("Kiroa"));
        expected.fileProblem =
            QStringLiteral("設定ファイルを読み込めませんでした: ") + home.path(configPath);
        EXPECT_EQ(loadWith(file), expected) << file.constData();
        EXPECT_EQ(home.read(configPath), file);
    }
}

// Four non-regular targets sit at the config path, and each must give no gateway URL plus a
// problem message. finishesWithin fails the case if load blocks on the FIFO or keeps reading
// /dev/zero. The dangling link's target must still not exist afterwards, so load does not create a
// file by following the link.
TEST_F(AppConfigTest, AConfigurationThatIsNoRegularFileIsNeitherReadNorWrittenThrough) {
    const QString path = home.path(configPath);
    const QString outside = home.path(QStringLiteral("elsewhere/config.json"));
    struct Case {
        const char* name;
        void (*make)(const QString& path, const QString& outside);
    };
    const Case cases[] = {
        {"a dangling link",
         [](const QString& path, const QString& outside) { QFile::link(outside, path); }},
        {"a link to /dev/zero",
         [](const QString& path, const QString&) {
             QFile::link(QStringLiteral("/dev/zero"), path);
         }},
        {"a FIFO", [](const QString& path, const QString&) { test::makeFifo(path); }},
        {"a folder", [](const QString& path, const QString&) { QDir().mkpath(path); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rebuilds .config/kiroa empty on every pass, so a link, FIFO or folder left by the
        // previous case can't affect this one.
        QDir(home.path(QStringLiteral(".config"))).removeRecursively();
        QDir().mkpath(home.path(QStringLiteral(".config/kiroa")));
        c.make(path, outside);
        // std::optional because the AppConfig is assigned inside the lambda. If finishesWithin
        // fails, the ASSERT stops the test before the dereferences below.
        std::optional<AppConfig> config;
        ASSERT_TRUE(test::finishesWithin([&] { config = AppConfig::load(home.paths()); }, path));
        EXPECT_FALSE(config->gatewayBaseURL);
        EXPECT_EQ(config->fileProblem,
                  QStringLiteral("設定ファイルを読み込めませんでした: ") + path);
        EXPECT_FALSE(QFile::exists(outside));
    }
}

// Every key here is either empty or of the wrong type. Empty strings just leave their field unset
// or at its default. gateway_base_url (a number), persona_prompt (an array) and mascot_height (a
// string) are also named in the problem message's suffix.
TEST_F(AppConfigTest, KeysOfTheWrongTypeOrEmptyAreIgnored) {
    const AppConfig config = loadWith(R"({
        "openai_api_key": "", "gateway_base_url": 5, "gateway_token": "",
        "character": "", "persona_name": "", "persona_prompt": ["x"],
        "mascot_height": "180", "voice_hints": "", "output_dir": ""})");
    EXPECT_FALSE(config.apiKey);
    EXPECT_FALSE(config.gatewayBaseURL);
    EXPECT_FALSE(config.gatewayToken);
    EXPECT_FALSE(config.personaPrompt);
    EXPECT_FALSE(config.voiceHints);
    EXPECT_EQ(config.characterID, QStringLiteral("kiro"));
    EXPECT_FALSE(config.personaName);
    EXPECT_EQ(config.mascotHeight, 200.0);
    EXPECT_EQ(config.outputDir, home.path(QStringLiteral("Kiroa")));
    // Empty strings are fine; the wrong types are named.
    EXPECT_EQ(config.fileProblem,
              QStringLiteral("設定ファイルを読み込めませんでした: ") + home.path(configPath) +
                  QStringLiteral("（型が正しくない項目: gateway_base_url, persona_prompt, "
                                 "mascot_height）"));
}

// The unknown key is accepted silently. An output_dir starting with ~/ is expanded against the
// temporary home, giving home/Documents/out. hasCredentials is true with both an API key and a
// gateway token present.
TEST_F(AppConfigTest, EveryKeySetsItsField) {
    const AppConfig config = loadWith(R"({
        "openai_api_key": "sk-1", "gateway_base_url": "https://g.invalid/v1", "gateway_token": "t",
        "persona_prompt": "猫好き", "mascot_height": 240, "voice_hotkey": "f5",
        "voice_hints": "キロア", "output_dir": "~/Documents/out", "unknown": {"kept": true}})");
    EXPECT_EQ(config.apiKey, QStringLiteral("sk-1"));
    EXPECT_EQ(config.gatewayBaseURL, QStringLiteral("https://g.invalid/v1"));
    EXPECT_EQ(config.gatewayToken, QStringLiteral("t"));
    EXPECT_EQ(config.personaPrompt, QStringLiteral("猫好き"));
    EXPECT_EQ(config.mascotHeight, 240.0);
    EXPECT_EQ(config.voiceHotkey, QStringLiteral("f5"));
    EXPECT_EQ(config.voiceHints, QStringLiteral("キロア"));
    EXPECT_EQ(config.outputDir, home.path(QStringLiteral("Documents/out")));
    EXPECT_TRUE(config.hasCredentials());
}

// Only JSON numbers count: 180 and 180.5 pass through, while the string "180" leaves the default
// of 200.
TEST_F(AppConfigTest, MascotHeightTakesIntegersAndFractionsOnly) {
    EXPECT_EQ(loadWith(R"({"mascot_height": 180})").mascotHeight, 180.0);
    EXPECT_EQ(loadWith(R"({"mascot_height": 180.5})").mascotHeight, 180.5);
    EXPECT_EQ(loadWith(R"({"mascot_height": "180"})").mascotHeight, 200.0);
}

TEST_F(AppConfigTest, EmptyVoiceHotkeyIsKept) {
    // An empty string is kept as an empty hotkey; it does not fall back to the template's
    // "rightCommand".
    EXPECT_EQ(loadWith(R"({"voice_hotkey": ""})").voiceHotkey, QString());
}

// Only a JSON true turns it on; the string "true" and the number 1 both leave it false.
TEST_F(AppConfigTest, AllowLocalFetchIsOffUnlessTrueIsWritten) {
    EXPECT_FALSE(loadWith("{}").allowLocalFetch);
    EXPECT_TRUE(loadWith(R"({"allow_local_fetch": true})").allowLocalFetch);
    EXPECT_FALSE(loadWith(R"({"allow_local_fetch": "true"})").allowLocalFetch);
    EXPECT_FALSE(loadWith(R"({"allow_local_fetch": 1})").allowLocalFetch);
}

// Character IDs are neither checked against a list nor case-folded, so "Lily" stays "Lily".
// personaName stays unset unless the file writes one.
TEST_F(AppConfigTest, CharacterAndPersonaNameAreReadAsWritten) {
    const AppConfig lily = loadWith(R"({"character": "lily"})");
    EXPECT_EQ(lily.characterID, QStringLiteral("lily"));
    EXPECT_FALSE(lily.personaName);

    const AppConfig named = loadWith(R"({"character": "chloe", "persona_name": "ミミ"})");
    EXPECT_EQ(named.characterID, QStringLiteral("chloe"));
    EXPECT_EQ(named.personaName, QStringLiteral("ミミ"));

    const AppConfig unknown = loadWith(R"({"character": "Lily"})");
    EXPECT_EQ(unknown.characterID, QStringLiteral("Lily"));
    EXPECT_FALSE(unknown.personaName);
}

// A non-empty openai_api_key in the file beats OPENAI_API_KEY, an empty file key falls back to the
// variable, and an empty variable counts as unset. The base URL goes the other way: a non-empty
// KIROA_GATEWAY_BASE_URL beats the file, and an empty one lets the file value through.
TEST_F(AppConfigTest, ApiKeyPrefersTheFileAndBaseURLPrefersTheEnvironment) {
    struct Case {
        const char* name;
        QByteArray file;
        std::optional<QByteArray> keyVariable;
        std::optional<QByteArray> baseVariable;
        std::optional<QString> apiKey;
        std::optional<QString> baseURL;
    };
    const Case cases[] = {
        {"file key wins", R"({"openai_api_key": "file"})", "env", std::nullopt,
         QStringLiteral("file"), std::nullopt},
        {"empty file key", R"({"openai_api_key": ""})", "env", std::nullopt, QStringLiteral("env"),
         std::nullopt},
        {"empty variable", R"({})", "", std::nullopt, std::nullopt, std::nullopt},
        {"env base wins", R"({"gateway_base_url": "https://file.invalid/v1"})", std::nullopt,
         "https://env.invalid/v1", std::nullopt, QStringLiteral("https://env.invalid/v1")},
        {"empty base variable", R"({"gateway_base_url": "https://file.invalid/v1"})", std::nullopt,
         "", std::nullopt, QStringLiteral("https://file.invalid/v1")},
    };
    for (const Case& c : cases) {
        // These guards are scoped to one iteration, so each case's variables end with it and don't
        // leak into the next case.
        ScopedEnvironment key("OPENAI_API_KEY", c.keyVariable);
        ScopedEnvironment base("KIROA_GATEWAY_BASE_URL", c.baseVariable);
        const AppConfig config = loadWith(c.file);
        EXPECT_EQ(config.apiKey, c.apiKey) << c.name;
        EXPECT_EQ(config.gatewayBaseURL, c.baseURL) << c.name;
    }
}

// A null QVariant deletes voice_hotkey, the other entries add or overwrite keys, and unrelated
// keys, including the nested window object, survive. The raw-text check shows the rewrite keeps
// the indented "key" : value layout, and the mode check shows it stays 0600.
TEST_F(AppConfigTest, UpdateRemovesExactlyOneKeyAndKeepsTheRest) {
    home.write(configPath, R"({"persona_name": "a", "voice_hotkey": "f5", "window": {"x": 1}})");
    AppConfig::update({{QStringLiteral("voice_hotkey"), QVariant()},
                       {QStringLiteral("mascot_height"), 220},
                       {QStringLiteral("character"), QStringLiteral("sora")}},
                      home.paths());
    const QJsonObject file = QJsonDocument::fromJson(home.read(configPath)).object();
    EXPECT_EQ(file, (QJsonObject{{QStringLiteral("persona_name"), QStringLiteral("a")},
                                 {QStringLiteral("window"), QJsonObject{{QStringLiteral("x"), 1}}},
                                 {QStringLiteral("mascot_height"), 220},
                                 {QStringLiteral("character"), QStringLiteral("sora")}}));
    EXPECT_TRUE(home.read(configPath).contains("\"mascot_height\" : 220,"));
    EXPECT_EQ(modeOf(home.path(configPath)), 0600u);
}

// A top-level array is not merged into. It is moved aside to a single config.json.unreadable-*
// sibling with its bytes unchanged, and the new file holds only the updated key.
TEST_F(AppConfigTest, UpdateReplacesANonObjectFileAfterKeepingItBeside) {
    home.write(configPath, "[1, 2, 3]");
    AppConfig::update({{QStringLiteral("persona_name"), QStringLiteral("ミミ")}}, home.paths());
    EXPECT_EQ(home.read(configPath), "{\n  \"persona_name\" : \"ミミ\"\n}");
    const QStringList kept = QDir(home.path(QStringLiteral(".config/kiroa")))
                                 .entryList({QStringLiteral("config.json.unreadable-*")});
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(home.read(QStringLiteral(".config/kiroa/") + kept[0]), "[1, 2, 3]");
}

// With no folder yet, update creates .config/kiroa as 0700 and the file as 0600.
TEST_F(AppConfigTest, UpdateCreatesTheFolderOwnerOnly) {
    AppConfig::update({{QStringLiteral("gateway_token"), QStringLiteral("secret")}}, home.paths());
    EXPECT_EQ(modeOf(home.path(QStringLiteral(".config/kiroa"))), 0700u);
    EXPECT_EQ(modeOf(home.path(configPath)), 0600u);
}

}  // namespace
}  // namespace kiroa
