/*
 * Holds one static table of every tool the model may be offered. Each entry pairs a name with its
 * JSON function schema, an optional model role it needs, an optional running line and a coroutine
 * runner. All lookups by name go through findTool, which scans the table in order. The definition
 * lists and offeredTools are built on top of findTool, and runTool parses the argument text and
 * then dispatches to the matching runner. File runners turn a ToolResult into a ToolOutcome made
 * of text for the model and a summary for the user, while the network runners hand the context's
 * client and cancellation to AgentTools.
 */
#include "agent/ToolRegistry.h"

#include "llm/ModelRouter.h"

#include <QJsonDocument>
#include <QList>

#include <algorithm>

namespace kiroa {
namespace {

// The JSON schema of a tool, in the form the model is sent.

QJsonObject parameter(const QString& type, const QString& description) {
    // The leaf schema of one argument: a JSON type and a description, with no further constraints
    // unless the caller inserts them.
    return QJsonObject{{QStringLiteral("type"), type},
                       {QStringLiteral("description"), description}};
}

QJsonObject text(const QString& description) {
    return parameter(QStringLiteral("string"), description);
}

// Every tool shares this outer shape; only the name, description, properties and required keys
// differ.
QJsonObject function(const QString& name, const QString& description, const QJsonObject& properties,
                     const QStringList& required) {
    // additionalProperties false together with the required list tells the model to send exactly
    // the listed keys and no others.
    const QJsonObject parameters{
        {QStringLiteral("type"), QStringLiteral("object")},
        {QStringLiteral("properties"), properties},
        {QStringLiteral("required"), QJsonArray::fromStringList(required)},
        {QStringLiteral("additionalProperties"), false},
    };
    // Wraps the parameters in the chat-completions tool form: a type of "function" and a nested
    // function object.
    return QJsonObject{
        {QStringLiteral("type"), QStringLiteral("function")},
        {QStringLiteral("function"), QJsonObject{{QStringLiteral("name"), name},
                                                 {QStringLiteral("description"), description},
                                                 {QStringLiteral("parameters"), parameters}}},
    };
}

// `entry` with the definition made from its name and this schema.
ToolEntry withSchema(ToolEntry entry, const QString& description, const QJsonObject& properties,
                     const QStringList& required) {
    // The schema's name is taken from the entry itself, so the name the model calls and the name
    // findTool matches cannot diverge.
    entry.definition = function(entry.name, description, properties, required);
    return entry;
}

// Reading the arguments.

QString stringMember(const QJsonObject& arguments, QStringView key, const QString& fallback = {}) {
    // Missing, null or non-string values give the fallback; for example {"size": 512} makes
    // generateImage use "1024x1024".
    const QJsonValue value = arguments.value(key);
    return value.isString() ? value.toString() : fallback;
}

QStringList stringList(const QJsonValue& value) {
    QStringList texts;
    // A non-array value converts to an empty array, and non-string items are dropped; for example
    // ["a", 3, "b"] yields ["a", "b"].
    for (const QJsonValue& item : value.toArray()) {
        if (item.isString())
            texts.append(item.toString());
    }
    return texts;
}

QString pathOf(const QJsonObject& arguments) {
    // A missing or non-string path becomes an empty string and is passed to the file tool
    // unchanged.
    return arguments.value(u"path").toString();
}

// The outcomes of the file tools.

ToolOutcome failure(const ToolError& error) {
    // The same description is used twice: the model's text gets the error prefix and the user's
    // summary gets a warning sign.
    return {QStringLiteral("エラー: ") + error.description(),
            QStringLiteral("⚠️ ") + error.description()};
}

ToolOutcome fileOutcome(const ToolResult<QString>& result, const QString& summaryPrefix,
                        const QString& summaryText) {
    // On failure, the prefix and summary text are ignored and only the error's description is
    // used.
    if (!result.ok())
        return failure(result.error());
    // On success the model receives the tool's value, such as a listing or file contents, while
    // the summary shows only the prefix and the path.
    return {result.value(), summaryPrefix + summaryText};
}

// The runners. Each takes its arguments and context by value: the frame keeps them for the whole
// run.

QCoro::Task<ToolOutcome> listDir(QJsonObject arguments, ToolContext context) {
    // The summary shows the path as the model sent it, not a resolved form.
    const QString path = pathOf(arguments);
    co_return fileOutcome(context.files.listDir(path), QStringLiteral("📂 一覧: "), path);
}

QCoro::Task<ToolOutcome> readFile(QJsonObject arguments, ToolContext context) {
    const QString path = pathOf(arguments);
    co_return fileOutcome(context.files.readFile(path), QStringLiteral("📄 読込: "), path);
}

QCoro::Task<ToolOutcome> writeFile(QJsonObject arguments, ToolContext context) {
    // A missing or non-string content argument becomes an empty string.
    const ToolResult<WrittenFile> written =
        context.files.writeFile(pathOf(arguments), arguments.value(u"content").toString());
    if (!written.ok())
        co_return failure(written.error());
    const WrittenFile& file = written.value();
    // The report from writeFile is both the model's text and, after the pen mark, the summary; the
    // written file's path becomes the outcome's third field.
    co_return ToolOutcome{file.report, QStringLiteral("✍️ ") + file.report, file.path};
}

QCoro::Task<ToolOutcome> makeDir(QJsonObject arguments, ToolContext context) {
    const ToolResult<QString> made = context.files.makeDir(pathOf(arguments));
    // On failure the summary text is never used, so an empty string fills that argument; on
    // success the summary shows the path makeDir returned rather than the argument.
    co_return fileOutcome(made, QStringLiteral("📁 "), made.ok() ? made.value() : QString());
}

QCoro::Task<ToolOutcome> fetchURL(QJsonObject arguments, ToolContext context) {
    PageFetchOptions options;
    // When local fetching is allowed, refusesAddress is reset to its empty value, so the fetch
    // does not use the default options' refusal.
    if (context.allowLocalFetch)
        options.refusesAddress = {};
    // The context is this frame's own copy, so its cancellation can be moved out.
    co_return co_await AgentTools::fetchURL(stringMember(arguments, u"url"),
                                            std::move(context.cancellation), std::move(options));
}

QCoro::Task<ToolOutcome> webSearch(QJsonObject arguments, ToolContext context) {
    co_return co_await AgentTools::webSearch(stringMember(arguments, u"query"),
                                             std::move(context.client),
                                             std::move(context.cancellation));
}

QCoro::Task<ToolOutcome> generateImage(QJsonObject arguments, ToolContext context) {
    // An absent or non-string filename defaults to image.png.
    QString filename = stringMember(arguments, u"filename", QStringLiteral("image.png"));
    // The check ignores case: "cover" becomes "cover.png", "a.PNG" is kept, and "a.jpg" becomes
    // "a.jpg.png".
    if (!filename.toLower().endsWith(u".png"))
        filename += QStringLiteral(".png");
    // The size is not checked against the schema's enum here; any string the model sends is passed
    // on.
    co_return co_await context.files.generateImage(
        stringMember(arguments, u"prompt"), std::move(filename),
        stringMember(arguments, u"size", QStringLiteral("1024x1024")), std::move(context.client),
        std::move(context.cancellation));
}

QCoro::Task<ToolOutcome> askUser(QJsonObject arguments, ToolContext context) {
    // Without a handler, ask_user answers exactly like an unknown tool, so a caller that sets no
    // askUser does not have this tool.
    if (!context.askUser)
        co_return unknownToolOutcome(QStringLiteral("ask_user"));
    QString answer = co_await context.askUser(
        stringMember(arguments, u"question", QStringLiteral("どう進めたらいい？")),
        stringList(arguments.value(u"options")));
    // The answer goes to the model; the summary is empty.
    co_return ToolOutcome{std::move(answer), QString()};
}

// Every tool the model may be offered.
const QList<ToolEntry>& registry() {
    // A function-local static: the table is built once on first use, and C++ guarantees that
    // initialization runs only once.
    static const QList<ToolEntry> entries = [] {
        const QString path = QStringLiteral("path");
        QJsonObject options = parameter(QStringLiteral("array"),
                                        QStringLiteral("選択肢（短い文字列。無くてもよい）"));
        options.insert(QStringLiteral("items"),
                       QJsonObject{{QStringLiteral("type"), QStringLiteral("string")}});
        QJsonObject size = text(QStringLiteral("画像サイズ（省略可）"));
        size.insert(QStringLiteral("enum"),
                    QJsonArray{QStringLiteral("1024x1024"), QStringLiteral("1536x1024"),
                               QStringLiteral("1024x1536")});

        // Entries that set no runningLine leave it null; these are the quick tools.
        return QList<ToolEntry>{
            withSchema({.name = QStringLiteral("list_dir"), .run = listDir},
                       QStringLiteral("ワークスペース内のディレクトリ内容を一覧する"),
                       {{path, text(QStringLiteral("ワークスペース相対パス。ルートは \".\""))}},
                       {path}),
            withSchema({.name = QStringLiteral("read_file"), .run = readFile},
                       QStringLiteral("ワークスペース内のテキストファイルを読む"),
                       {{path, text(QStringLiteral("ワークスペース相対パス"))}}, {path}),
            withSchema(
                {
                    .name = QStringLiteral("write_file"),
                    .runningLine =
                        [](const QJsonObject& arguments) {
                            return QStringLiteral("✍️ 書き出してる: ") +
                                   pathOf(arguments);
                        },
                    .run = writeFile,
                },
                QStringLiteral("ワークスペース内にテキストファイルを作成または上書きする"),
                {{path, text(QStringLiteral("ワークスペース相対パス（サブフォルダ可、自動作成）"))},
                 {QStringLiteral("content"), text(QStringLiteral("ファイル全文"))}},
                {path, QStringLiteral("content")}),
            withSchema({.name = QStringLiteral("make_dir"), .run = makeDir},
                       QStringLiteral("ワークスペース内にディレクトリを作成する"),
                       {{path, text(QStringLiteral("ワークスペース相対パス"))}}, {path}),
            withSchema(
                {
                    .name = QStringLiteral("fetch_url"),
                    .runningLine =
                        [](const QJsonObject&) { return QStringLiteral("🌐 ページを読んでる…"); },
                    .run = fetchURL,
                },
                QStringLiteral("指定 URL のページを取得して本文テキストを返す"),
                {{QStringLiteral("url"), text(QStringLiteral("http(s) の URL"))}},
                {QStringLiteral("url")}),
            withSchema(
                {
                    .name = QStringLiteral("web_search"),
                    .needs = ModelRole::search,
                    .runningLine =
                        [](const QJsonObject& arguments) {
                            return QStringLiteral("🔍 調べてる: ") +
                                   stringMember(arguments, u"query");
                        },
                    .run = webSearch,
                },
                QStringLiteral("Web を検索して最新情報・事実確認の要点と出典を得る"),
                {{QStringLiteral("query"), text(QStringLiteral("検索クエリ（日本語可）"))}},
                {QStringLiteral("query")}),
            withSchema({.name = QStringLiteral("ask_user"), .run = askUser},
                       QStringLiteral("依頼が曖昧で方向が分かれるとき、ユーザーに簡潔に確認する"),
                       {{QStringLiteral("question"), text(QStringLiteral("ユーザーへの短い質問"))},
                        {QStringLiteral("options"), options}},
                       {QStringLiteral("question")}),
            withSchema(
                {
                    .name = QStringLiteral("generate_image"),
                    .needs = ModelRole::image,
                    .runningLine =
                        [](const QJsonObject&) { return QStringLiteral("🎨 画像を生成してる…"); },
                    .run = generateImage,
                },
                QStringLiteral("画像を生成して PNG として保存する（イラスト・図・アイキャッチ等）"),
                {{QStringLiteral("prompt"),
                  text(QStringLiteral("生成したい画像の説明（英語推奨だが日本語可）"))},
                 {QStringLiteral("filename"),
                  text(QStringLiteral("保存ファイル名（省略可、例: cover.png）"))},
                 {QStringLiteral("size"), size}},
                {QStringLiteral("prompt")}),
        };
    }();
    return entries;
}

// Each name is looked up in the registry; a name it does not hold appends an empty object.
QJsonArray definitions(const QStringList& names) {
    QJsonArray list;
    for (const QString& name : names)
        list.append(toolDefinition(name));
    return list;
}

QString nameOf(const QJsonValue& definition) {
    // Reads function.name; any other shape yields an empty string, which findTool matches with no
    // entry.
    return definition.toObject().value(u"function").toObject().value(u"name").toString();
}

}  // namespace

const ToolEntry* findTool(QStringView name) {
    const QList<ToolEntry>& entries = registry();
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [name](const ToolEntry& entry) { return entry.name == name; });
    // The pointer refers into the static table and stays valid for the rest of the program.
    return found == entries.end() ? nullptr : &*found;
}

QJsonObject toolDefinition(QStringView name) {
    const ToolEntry* entry = findTool(name);
    return entry ? entry->definition : QJsonObject();
}

const QJsonArray& agentToolDefinitions() {
    // Built once. The order of the names is the order in which the model is sent the tools,
    // independent of the registry's order.
    static const QJsonArray list = definitions(
        {QStringLiteral("fetch_url"), QStringLiteral("web_search"),
         QStringLiteral("generate_image"), QStringLiteral("list_dir"), QStringLiteral("read_file"),
         QStringLiteral("write_file"), QStringLiteral("make_dir")});
    return list;
}

const QJsonArray& chatToolDefinitions() {
    // The same list as the agent's, with ask_user inserted right after generate_image.
    static const QJsonArray list = definitions(
        {QStringLiteral("fetch_url"), QStringLiteral("web_search"),
         QStringLiteral("generate_image"), QStringLiteral("ask_user"), QStringLiteral("list_dir"),
         QStringLiteral("read_file"), QStringLiteral("write_file"), QStringLiteral("make_dir")});
    return list;
}

QJsonArray offeredTools(const QJsonArray& tools) {
    // Availability is checked on every call, so the offered list follows roles as they become
    // reachable or unreachable.
    const ModelRouter& router = ModelRouter::shared();
    QJsonArray offered;
    for (const QJsonValue& tool : tools) {
        const ToolEntry* entry = findTool(nameOf(tool));
        // A tool is dropped only when it is in the registry, needs a role, and the router reports
        // that role unavailable; unknown definitions are kept.
        if (entry && entry->needs && !router.isAvailable(*entry->needs))
            continue;
        offered.append(tool);
    }
    return offered;
}

ToolOutcome unknownToolOutcome(const QString& name) {
    return {QStringLiteral("不明なツール: ") + name,
            QStringLiteral("⚠️ 不明なツール: ") + name};
}

QJsonObject toolArguments(const QString& text) {
    // Invalid JSON, or valid JSON whose top level is not an object, gives an empty object; for
    // example "[1]" yields {}.
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

QCoro::Task<ToolOutcome> runTool(QString name, QString arguments, ToolContext context) {
    const ToolEntry* entry = findTool(name);
    // An unknown name is answered before the arguments are parsed.
    if (!entry)
        co_return unknownToolOutcome(name);
    co_return co_await entry->run(toolArguments(arguments), std::move(context));
}

}  // namespace kiroa
