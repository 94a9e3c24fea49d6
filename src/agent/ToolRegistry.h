#pragma once

#include "agent/AgentTools.h"
#include "llm/CancellationToken.h"
#include "llm/ModelRole.h"
#include "llm/OpenAIClient.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kiroa {

// What a tool run may use: the file tools confined to one folder, the model client for the
// network tools, the run's cancellation, whether pages on this machine and the local network may
// be fetched, and whoever answers the user's questions (without one, ask_user is a tool this
// caller does not have).
struct ToolContext {
    AgentTools files;
    OpenAIClient client{};
    CancellationTokenPtr cancellation{};
    bool allowLocalFetch = false;
    std::function<QCoro::Task<QString>(QString question, QStringList options)> askUser{};
};

// One tool the model may call: its name, the definition sent to the model, the role it needs
// (the tool is offered only while that role can be reached), the line shown in the conversation
// while it runs (none for the quick tools, whose outcome summary is shown instead), and the
// runner, which never throws: every failure becomes its ToolOutcome.
struct ToolEntry {
    QString name;
    QJsonObject definition{};
    std::optional<ModelRole> needs{};
    QString (*runningLine)(const QJsonObject& arguments) = nullptr;
    QCoro::Task<ToolOutcome> (*run)(QJsonObject arguments, ToolContext context) = nullptr;
};

// The tool called `name`; null for a name the registry does not hold.
const ToolEntry* findTool(QStringView name);

// The definition of the tool `name`; empty for an unknown name.
QJsonObject toolDefinition(QStringView name);

// The workspace agent's tools: fetch_url, web_search, generate_image, list_dir, read_file,
// write_file, make_dir.
const QJsonArray& agentToolDefinitions();

// The conversation's tools: the agent's plus ask_user, after generate_image.
const QJsonArray& chatToolDefinitions();

// `tools` without those whose role cannot be reached now.
QJsonArray offeredTools(const QJsonArray& tools);

// What a tool call of an unknown name gives back.
ToolOutcome unknownToolOutcome(const QString& name);

// The arguments of a call, sent as JSON text: an empty object when they do not parse.
QJsonObject toolArguments(const QString& text);

// Runs the tool `name` with the JSON `arguments` text.
QCoro::Task<ToolOutcome> runTool(QString name, QString arguments, ToolContext context);

}  // namespace kiroa
