#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace kiroa {

// The texts the workspace agent sends to the model and the summaries it ends with.

// The light model's request for a plan of three to seven steps, as a JSON array.
QString planRequest(const QString& task);
// The plan in the reply to planRequest: a non-empty JSON array of strings, possibly fenced as a
// Markdown code block. Anything else gives no plan.
std::optional<QStringList> parsePlan(const QJsonObject& reply);
// "1. step\n2. step…"
QString numberedSteps(const QStringList& steps);

QString agentSystemPrompt(const QString& personaName, const std::optional<QStringList>& plan);
// Sent once, when the model first answers without tools after having written a file.
QString reviewRequest();
QString roundLimitSummary(bool wroteFile);

}  // namespace kiroa
