/*
 * Checks the tool definitions the model is sent. The chat list must equal a fixed JSON array entry
 * for entry and in order. The agent list must be that list without ask_user. Each registry entry
 * found by name must carry its own definition, a runner and the expected running line.
 * offeredTools must drop web_search and generate_image when the shared router has no connection
 * for the search or image role. The last test reconfigures the process-wide ModelRouter per case
 * and resets it to a default AppConfig afterwards.
 */
#include "agent/ToolRegistry.h"

#include "config/AppConfig.h"
#include "llm/ModelRouter.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

// Reads function.name from each definition in array order. An entry lacking that path yields an
// empty string instead of being skipped, so a malformed entry still shows up as a mismatch when
// whole name lists are compared.
QStringList namesOf(const QJsonArray& definitions) {
    QStringList names;
    for (const QJsonValue& definition : definitions)
        names.append(definition[u"function"][u"name"].toString());
    return names;
}

// The definitions the model is sent, written out in full.
const char* const expectedDefinitions = R"([
 {"type":"function","function":{"name":"fetch_url","description":"指定 URL のページを取得して本文テキストを返す",
  "parameters":{"type":"object","properties":{"url":{"type":"string","description":"http(s) の URL"}},
   "required":["url"],"additionalProperties":false}}},
 {"type":"function","function":{"name":"web_search","description":"Web を検索して最新情報・事実確認の要点と出典を得る",
  "parameters":{"type":"object","properties":{"query":{"type":"string","description":"検索クエリ（日本語可）"}},
   "required":["query"],"additionalProperties":false}}},
 {"type":"function","function":{"name":"generate_image","description":"画像を生成して PNG として保存する（イラスト・図・アイキャッチ等）",
  "parameters":{"type":"object","properties":{
    "prompt":{"type":"string","description":"生成したい画像の説明（英語推奨だが日本語可）"},
    "filename":{"type":"string","description":"保存ファイル名（省略可、例: cover.png）"},
    "size":{"type":"string","description":"画像サイズ（省略可）","enum":["1024x1024","1536x1024","1024x1536"]}},
   "required":["prompt"],"additionalProperties":false}}},
 {"type":"function","function":{"name":"ask_user","description":"依頼が曖昧で方向が分かれるとき、ユーザーに簡潔に確認する",
  "parameters":{"type":"object","properties":{
    "question":{"type":"string","description":"ユーザーへの短い質問"},
    "options":{"type":"array","items":{"type":"string"},"description":"選択肢（短い文字列。無くてもよい）"}},
   "required":["question"],"additionalProperties":false}}},
 {"type":"function","function":{"name":"list_dir","description":"ワークスペース内のディレクトリ内容を一覧する",
  "parameters":{"type":"object","properties":{"path":{"type":"string","description":"ワークスペース相対パス。ルートは \".\""}},
   "required":["path"],"additionalProperties":false}}},
 {"type":"function","function":{"name":"read_file","description":"ワークスペース内のテキストファイルを読む",
  "parameters":{"type":"object","properties":{"path":{"type":"string","description":"ワークスペース相対パス"}},
   "required":["path"],"additionalProperties":false}}},
 {"type":"function","function":{"name":"write_file","description":"ワークスペース内にテキストファイルを作成または上書きする",
  "parameters":{"type":"object","properties":{
    "path":{"type":"string","description":"ワークスペース相対パス（サブフォルダ可、自動作成）"},
    "content":{"type":"string","description":"ファイル全文"}},
   "required":["path","content"],"additionalProperties":false}}},
 {"type":"function","function":{"name":"make_dir","description":"ワークスペース内にディレクトリを作成する",
  "parameters":{"type":"object","properties":{"path":{"type":"string","description":"ワークスペース相対パス"}},
   "required":["path"],"additionalProperties":false}}}
])";

// QJsonArray equality compares element by element. Order, every description, the size enum and
// each additionalProperties flag therefore all have to match the literal exactly.
TEST(ToolDefinitions, ChatListHoldsTheEightDefinitionsWordForWordInOrder) {
    QJsonParseError error;
    const QJsonArray expected = QJsonDocument::fromJson(expectedDefinitions, &error).array();
    // Without this check, a typo in the literal would parse to an empty array, and the comparison
    // would fail with a misleading diff.
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    EXPECT_EQ(chatToolDefinitions(), expected);
}

// Checks names in order first. It then checks that each agent definition appears unchanged in the
// chat list, so the agent list cannot hold edited copies of shared entries.
TEST(ToolDefinitions, AgentListIsTheChatListWithoutAskUser) {
    EXPECT_EQ(namesOf(agentToolDefinitions()),
              (QStringList{QStringLiteral("fetch_url"), QStringLiteral("web_search"),
                           QStringLiteral("generate_image"), QStringLiteral("list_dir"),
                           QStringLiteral("read_file"), QStringLiteral("write_file"),
                           QStringLiteral("make_dir")}));
    for (const QJsonValue& definition : agentToolDefinitions())
        EXPECT_TRUE(chatToolDefinitions().contains(definition));
    // ask_user stays resolvable by name even though the agent list leaves it out.
    EXPECT_TRUE(toolDefinition(QStringLiteral("ask_user")).contains(u"function"));
    // An unknown name gives an empty object rather than a null or a placeholder definition.
    EXPECT_TRUE(toolDefinition(QStringLiteral("delete_file")).isEmpty());
}

TEST(ToolDefinitions, EachEntryCarriesItsOwnDefinitionARunnerAndItsRunningLine) {
    struct Case {
        QString name;
        QJsonObject arguments;
        QString runningLine;  // empty: the tool has none
    };
    // The two web_search cases show that the running line reads query only as a string: the number
    // 7 produces the prefix with an empty suffix instead of failing. An empty expected line stands
    // for a tool whose runningLine is unset.
    const Case cases[] = {
        {QStringLiteral("fetch_url"), {}, QStringLiteral("🌐 ページを読んでる…")},
        {QStringLiteral("web_search"),
         {{QStringLiteral("query"), QStringLiteral("東京 天気")}},
         QStringLiteral("🔍 調べてる: 東京 天気")},
        {QStringLiteral("web_search"),
         {{QStringLiteral("query"), 7}},
         QStringLiteral("🔍 調べてる: ")},
        {QStringLiteral("generate_image"), {}, QStringLiteral("🎨 画像を生成してる…")},
        {QStringLiteral("write_file"),
         {{QStringLiteral("path"), QStringLiteral("menu.html")}},
         QStringLiteral("✍️ 書き出してる: menu.html")},
        {QStringLiteral("ask_user"), {}, QString()},
        {QStringLiteral("list_dir"), {}, QString()},
        {QStringLiteral("read_file"), {}, QString()},
        {QStringLiteral("make_dir"), {}, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const ToolEntry* entry = findTool(c.name);
        // ASSERT_NE returns from the whole test, so the cases after a missing tool are not
        // checked.
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->definition[u"function"][u"name"].toString(), c.name);
        EXPECT_NE(entry->run, nullptr);
        // runningLine is optional. An unset function is mapped to an empty QString here, so tools
        // without one must be listed with QString().
        EXPECT_EQ(entry->runningLine ? entry->runningLine(c.arguments) : QString(), c.runningLine);
    }
    // findTool signals an unknown name with nullptr, while toolDefinition signals it with an empty
    // object.
    EXPECT_EQ(findTool(u"delete_file"), nullptr);
}

TEST(ToolDefinitions, SearchAndImageToolsAreOfferedOnlyWithTheirConnections) {
    struct Case {
        const char* name;
        bool search;
        bool image;
        QStringList withheld;
    };
    // A role switched on points at the one local connection with model m. Switched off, it gets a
    // RoleEntry whose first field is true and whose connection and model are empty. Expected names
    // are the full list minus the withheld ones, so offeredTools must keep the remaining tools in
    // their original order.
    const Case cases[] = {
        {"both", true, true, {}},
        {"no search", false, true, {QStringLiteral("web_search")}},
        {"no image", true, false, {QStringLiteral("generate_image")}},
        {"neither", false, false, {QStringLiteral("web_search"), QStringLiteral("generate_image")}},
    };
    for (const Case& c : cases) {
        AppConfig config;
        config.routing.connections.insert(
            QStringLiteral("local"), ConnectionEntry{QStringLiteral("http://127.0.0.1:1/v1"), {}});
        for (const auto& [role, on] : {std::pair{QStringLiteral("search"), c.search},
                                       std::pair{QStringLiteral("image"), c.image}}) {
            config.routing.roles.insert(
                role, on ? RoleEntry{false, QStringLiteral("local"), QStringLiteral("m")}
                         : RoleEntry{true, QString(), QString()});
        }
        // The shared router's configuration is the only state that changes between cases, so which
        // tools are offered is decided from it.
        ModelRouter::shared().configure(config);
        // The same filtering is checked on both lists. ask_user only appears in the chat list and
        // is never withheld.
        for (const QJsonArray& all : {chatToolDefinitions(), agentToolDefinitions()}) {
            QStringList expected = namesOf(all);
            for (const QString& name : c.withheld)
                expected.removeAll(name);
            EXPECT_EQ(namesOf(offeredTools(all)), expected) << c.name;
        }
    }
    // Restores a default configuration so that the last case's roles do not leak into later tests
    // using the shared router.
    ModelRouter::shared().configure(AppConfig{});
}

}  // namespace
}  // namespace kiroa
