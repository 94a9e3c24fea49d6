/*
 * Builds the JSON definitions of the model's tools in the function-tool form of the OpenAI API,
 * keeps them in a table by name and assembles the lists for the workspace agent and for the
 * conversation. offeredTools filters such a list at each request, dropping web search and image
 * generation when the model router has no model for them.
 */
#include "agent/ToolDefinitions.h"

#include "llm/ModelRouter.h"

#include <QMap>
#include <QStringList>

namespace kiroa {
namespace {

// A JSON Schema property of one type with its description; callers add "items" or "enum" to the
// returned object.
QJsonObject parameter(const QString& type, const QString& description) {
    return QJsonObject{{QStringLiteral("type"), type},
                       {QStringLiteral("description"), description}};
}

QJsonObject text(const QString& description) {
    return parameter(QStringLiteral("string"), description);
}

// additionalProperties false makes the schema reject any argument not named in `properties`; only
// the names in `required` are mandatory, so ask_user's options and generate_image's filename and
// size may be left out.
QJsonObject function(const QString& name, const QString& description, const QJsonObject& properties,
                     const QStringList& required) {
    const QJsonObject parameters{
        {QStringLiteral("type"), QStringLiteral("object")},
        {QStringLiteral("properties"), properties},
        {QStringLiteral("required"), QJsonArray::fromStringList(required)},
        {QStringLiteral("additionalProperties"), false},
    };
    return QJsonObject{
        {QStringLiteral("type"), QStringLiteral("function")},
        {QStringLiteral("function"), QJsonObject{{QStringLiteral("name"), name},
                                                 {QStringLiteral("description"), description},
                                                 {QStringLiteral("parameters"), parameters}}},
    };
}

// Every tool the model may be offered, by name.
const QMap<QString, QJsonObject>& toolTable() {
    // Built once, on the first call, by the initialiser of this function-local static.
    static const QMap<QString, QJsonObject> table = [] {
        const QString path = QStringLiteral("path");
        QJsonObject options = parameter(QStringLiteral("array"),
                                        QStringLiteral("選択肢（短い文字列。無くてもよい）"));
        // An array parameter needs the type of its elements; here every option is a string.
        options.insert(QStringLiteral("items"),
                       QJsonObject{{QStringLiteral("type"), QStringLiteral("string")}});
        QJsonObject size = text(QStringLiteral("画像サイズ（省略可）"));
        // The enum limits the model to these three sizes.
        size.insert(QStringLiteral("enum"),
                    QJsonArray{QStringLiteral("1024x1024"), QStringLiteral("1536x1024"),
                               QStringLiteral("1024x1536")});

        const QList<QJsonObject> definitions = {
            function(QStringLiteral("list_dir"),
                     QStringLiteral("ワークスペース内のディレクトリ内容を一覧する"),
                     {{path, text(QStringLiteral("ワークスペース相対パス。ルートは \".\""))}},
                     {path}),
            function(QStringLiteral("read_file"),
                     QStringLiteral("ワークスペース内のテキストファイルを読む"),
                     {{path, text(QStringLiteral("ワークスペース相対パス"))}}, {path}),
            function(
                QStringLiteral("write_file"),
                QStringLiteral("ワークスペース内にテキストファイルを作成または上書きする"),
                {{path, text(QStringLiteral("ワークスペース相対パス（サブフォルダ可、自動作成）"))},
                 {QStringLiteral("content"), text(QStringLiteral("ファイル全文"))}},
                {path, QStringLiteral("content")}),
            function(QStringLiteral("make_dir"),
                     QStringLiteral("ワークスペース内にディレクトリを作成する"),
                     {{path, text(QStringLiteral("ワークスペース相対パス"))}}, {path}),
            function(QStringLiteral("fetch_url"),
                     QStringLiteral("指定 URL のページを取得して本文テキストを返す"),
                     {{QStringLiteral("url"), text(QStringLiteral("http(s) の URL"))}},
                     {QStringLiteral("url")}),
            function(QStringLiteral("web_search"),
                     QStringLiteral("Web を検索して最新情報・事実確認の要点と出典を得る"),
                     {{QStringLiteral("query"), text(QStringLiteral("検索クエリ（日本語可）"))}},
                     {QStringLiteral("query")}),
            function(QStringLiteral("ask_user"),
                     QStringLiteral("依頼が曖昧で方向が分かれるとき、ユーザーに簡潔に確認する"),
                     {{QStringLiteral("question"), text(QStringLiteral("ユーザーへの短い質問"))},
                      {QStringLiteral("options"), options}},
                     {QStringLiteral("question")}),
            function(
                QStringLiteral("generate_image"),
                QStringLiteral("画像を生成して PNG として保存する（イラスト・図・アイキャッチ等）"),
                {{QStringLiteral("prompt"),
                  text(QStringLiteral("生成したい画像の説明（英語推奨だが日本語可）"))},
                 {QStringLiteral("filename"),
                  text(QStringLiteral("保存ファイル名（省略可、例: cover.png）"))},
                 {QStringLiteral("size"), size}},
                {QStringLiteral("prompt")}),
        };
        QMap<QString, QJsonObject> byName;
        for (const QJsonObject& definition : definitions) {
            // The key is read back from each definition's own name, so key and name cannot
            // disagree; a repeated name would keep the later entry, since QMap::insert replaces.
            byName.insert(definition.value(u"function").toObject().value(u"name").toString(),
                          definition);
        }
        return byName;
    }();
    return table;
}

QJsonArray definitions(const QStringList& names) {
    QJsonArray list;
    // Keeps the order of `names`; a name the table lacks adds an empty object.
    for (const QString& name : names)
        list.append(toolDefinition(name));
    return list;
}

}  // namespace

QJsonObject toolDefinition(const QString& name) {
    // QMap::value gives an empty object for an unknown name.
    return toolTable().value(name);
}

const QJsonArray& agentToolDefinitions() {
    static const QJsonArray list = definitions(
        {QStringLiteral("fetch_url"), QStringLiteral("web_search"),
         QStringLiteral("generate_image"), QStringLiteral("list_dir"), QStringLiteral("read_file"),
         QStringLiteral("write_file"), QStringLiteral("make_dir")});
    return list;
}

const QJsonArray& chatToolDefinitions() {
    // The same tools as the agent's seven plus ask_user, eight in all.
    static const QJsonArray list = definitions(
        {QStringLiteral("fetch_url"), QStringLiteral("web_search"),
         QStringLiteral("generate_image"), QStringLiteral("ask_user"), QStringLiteral("list_dir"),
         QStringLiteral("read_file"), QStringLiteral("write_file"), QStringLiteral("make_dir")});
    return list;
}

QJsonArray offeredTools(const QJsonArray& tools) {
    // Availability is asked on every call, not kept, so a change in the router shows in the next
    // list.
    const ModelRouter& router = ModelRouter::shared();
    const bool canSearch = router.isAvailable(ModelRole::search);
    const bool canDraw = router.isAvailable(ModelRole::image);
    QJsonArray offered;
    for (const QJsonValue& tool : tools) {
        const QString name =
            tool.toObject().value(u"function").toObject().value(u"name").toString();
        // Only these two tools depend on the router; every other entry, including one without a
        // name, passes through in its place.
        if ((name == u"web_search" && !canSearch) || (name == u"generate_image" && !canDraw))
            continue;
        offered.append(tool);
    }
    return offered;
}

}  // namespace kiroa
