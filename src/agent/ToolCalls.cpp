/*
 * Runs a reply's tool calls one at a time, telling the optional hooks about each and appending
 * each result as a tool message; a cancellation or an abandoned caller ends the loop early.
 */
#include "agent/ToolCalls.h"

namespace kiroa {

QCoro::Task<ToolCallsEnd> runToolCalls(QList<AgentToolCall> calls, ToolContext context,
                                       ToolCallHooks hooks, QJsonArray& messages, QString cutMark) {
    const auto abandoned = [&hooks] { return hooks.abandoned && hooks.abandoned(); };
    for (const AgentToolCall& call : calls) {
        if (abandoned())
            co_return ToolCallsEnd::abandoned;
        if (context.cancellation && context.cancellation->isCancelled())
            co_return ToolCallsEnd::cancelled;
        const ToolEntry* tool = findTool(call.name);
        if (tool && tool->runningLine && hooks.starting)
            hooks.starting(tool->runningLine(toolArguments(call.arguments)));
        // Cancellation is checked only before a call, so a call already running still has its
        // result appended; abandonment is checked again after the await because the caller may be
        // gone by then.
        const ToolOutcome outcome = co_await runTool(call.name, call.arguments, context);
        if (abandoned())
            co_return ToolCallsEnd::abandoned;
        if (hooks.finished)
            hooks.finished(call, tool, outcome);
        messages.append(toolMessage(call.id, outcome.result, cutMark));
    }
    co_return ToolCallsEnd::allRan;
}

}  // namespace kiroa
