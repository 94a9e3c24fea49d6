#pragma once

#include <qcoro/qcorotask.h>

namespace kiroa {

struct AppConfig;
class ChatLogStore;
class Conversation;
class WorkspaceAgent;

// True when the environment variable is set, even to an empty text.
bool environmentHas(const char* name);

// "KIROA_MODELS": the routing table, one "label -> description" line per role, on standard error.
void printRoutingTable();

// "KIROA_AGENT_TASK": runs the variable's text as a task of `agent`, in the folder named by
// "KIROA_WORKSPACE" when that is set (otherwise in the agent's remembered workspace), writes
// "\n=== AGENT RESULT ===\n" + the result + "\n" to standard error, then quits the application
// with status 0. Credentials the configuration file leaves out are read from the keyring first.
// Call it from the running event loop.
QCoro::Task<> runAgentTaskMode(WorkspaceAgent& agent);

// "KIROA_CHAT_TASK": sends the variable's text to `state` as one turn and waits for it, writes
// "\n=== CHAT REPLY ===\n" + the reply + "\n" and, when the turn produced a file, "ARTIFACT: " +
// its path + "\n" to standard error, then quits the application with status 0. When the
// conversation could not be saved, that line follows and the status is 1. No one is there
// to answer a question the model asks, so each is cancelled and the turn goes on without it.
// Credentials the configuration file leaves out are read from the keyring first. Call it from the
// running event loop.
QCoro::Task<> runChatTaskMode(Conversation& conversation, ChatLogStore& logStore);

}  // namespace kiroa
