#pragma once

#include "agent/AgentMessages.h"
#include "agent/ToolRegistry.h"

#include <QJsonArray>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

namespace kiroa {

// What the caller hears while the tool calls of a model reply run. Every hook is optional.
// `starting` and `finished` are called only just after `abandoned` said no, so they may use a
// caller that `abandoned` checks for.
struct ToolCallHooks {
    // Asked before each call and after each tool has run: true when the caller is gone or has
    // moved on. Nothing more is then reported, appended or run.
    std::function<bool()> abandoned{};
    // A known tool with a running line (ToolEntry::runningLine) is about to run.
    std::function<void(const QString& runningLine)> starting{};
    // A call has run; `tool` is null for a name the registry does not hold.
    std::function<void(const AgentToolCall& call, const ToolEntry* tool,
                       const ToolOutcome& outcome)>
        finished{};
};

enum class ToolCallsEnd { allRan, cancelled, abandoned };

// Runs `calls` in order through the registry with `context` and appends one tool message per
// call to `messages` (a result over 8,000 characters is cut and followed by `cutMark`). Stops
// before a call once the context's cancellation is set. `messages` must outlive the run: pass a
// variable of the awaiting coroutine.
QCoro::Task<ToolCallsEnd> runToolCalls(QList<AgentToolCall> calls, ToolContext context,
                                       ToolCallHooks hooks, QJsonArray& messages, QString cutMark);

}  // namespace kiroa
