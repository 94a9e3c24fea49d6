// The tools the model may call during a chat turn, rooted at the output folder.
#include "conversation/MascotState.h"

#include "agent/AgentTools.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace kiroa {
namespace {

QString stringMember(const QJsonObject& object, QStringView key, const QString& fallback = {}) {
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : fallback;
}

QStringList stringList(const QJsonValue& value) {
    QStringList texts;
    for (const QJsonValue& item : value.toArray()) {
        if (item.isString())
            texts.append(item.toString());
    }
    return texts;
}

}  // namespace

QCoro::Task<QString> MascotState::runChatTool(QString name, QString arguments, QString root,
                                              CancellationTokenPtr token) {
    QPointer<MascotState> self(this);
    const QJsonObject object = QJsonDocument::fromJson(arguments.toUtf8()).object();
    const AgentTools tools(root, settings.allowLocalFetch);

    if (name == u"ask_user") {
        QString questionText =
            stringMember(object, u"question", QStringLiteral("どう進めたらいい？"));
        QStringList options = stringList(object.value(u"options"));
        co_return co_await askUser(std::move(questionText), std::move(options));
    }
    if (name == u"web_search" || name == u"fetch_url" || name == u"generate_image") {
        if (name == u"web_search")
            addActivity(QStringLiteral("🔍 調べてる: ") + stringMember(object, u"query"));
        else if (name == u"fetch_url")
            addActivity(QStringLiteral("🌐 ページを読んでる…"));
        else
            addActivity(QStringLiteral("🎨 画像を生成してる…"));
        OpenAIClient toolClient = client;
        const ToolOutcome outcome = co_await tools.execute(std::move(name), std::move(arguments),
                                                           std::move(toolClient), std::move(token));
        if (!self)
            co_return outcome.result;
        static const QString saved = QStringLiteral("画像を保存しました: ");
        if (outcome.result.startsWith(saved))
            setLastArtifact(QDir(tools.root()).filePath(outcome.result.mid(saved.size())));
        co_return outcome.result;
    }
    if (name == u"write_file" || name == u"list_dir" || name == u"read_file" ||
        name == u"make_dir") {
        const QString path = stringMember(object, u"path");
        const bool writing = name == u"write_file";
        if (writing)
            addActivity(QStringLiteral("✍️ 書き出してる: ") + path);
        const ToolOutcome outcome = tools.runFileTool(name, arguments);
        if (!writing)
            addActivity(outcome.summary);
        else if (!outcome.result.startsWith(QStringLiteral("エラー")))
            setLastArtifact(QDir::cleanPath(settings.outputDir + u'/' + path));
        co_return outcome.result;
    }
    co_return QStringLiteral("不明なツール: ") + name;
}

}  // namespace kiroa
