#pragma once

#include <QString>
#include <QUuid>

namespace kiroa {

// One line of the workspace agent's log.
struct AgentLogEntry {
    enum class Kind {
        user,     // the request as typed
        thought,  // the model's words beside tool calls, notices (folder chosen, retries)
        tool,     // the summary line of one tool run
        result,   // not written by the agent loop
        final,    // the model's final report
        error,    // errors and stops
        plan,     // the numbered plan
    };

    QUuid id;
    Kind kind = Kind::thought;
    QString text;

    bool operator==(const AgentLogEntry&) const = default;
};

}  // namespace kiroa
