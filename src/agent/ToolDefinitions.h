#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace kiroa {

// The function definition sent to the model for the tool `name`; empty for an unknown name.
QJsonObject toolDefinition(const QString& name);

// The workspace agent's tools: fetch_url, web_search, generate_image, list_dir, read_file,
// write_file, make_dir.
const QJsonArray& agentToolDefinitions();

// The conversation's tools: the agent's plus ask_user, after generate_image.
const QJsonArray& chatToolDefinitions();

// `tools` without those whose role cannot be reached now: web_search needs the search role,
// generate_image the image role.
QJsonArray offeredTools(const QJsonArray& tools);

}  // namespace kiroa
