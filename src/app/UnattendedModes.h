#pragma once

#include <qcoro/qcorotask.h>

namespace kiroa {

struct AppConfig;
class WorkspaceAgent;

// True when the environment variable is set, even to an empty text.
bool environmentHas(const char* name);

// "KIROA_MODELS": the routing table, one "label -> description" line per role, on standard error.
void printRoutingTable();

// "KIROA_AGENT_TASK": runs the variable's text as a task of `agent`, in the folder named by
// "KIROA_WORKSPACE" when that is set (otherwise in the agent's remembered workspace), writes
// "\n=== AGENT RESULT ===\n" + the result + "\n" to standard error, then quits the application
// with status 0. Call it from the running event loop.
QCoro::Task<> runAgentTaskMode(WorkspaceAgent& agent);

}  // namespace kiroa
