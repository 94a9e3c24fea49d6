#pragma once

#include "agent/AgentTools.h"

#include <ostream>

namespace kiroa {

// Readable ToolOutcome values in test failure messages.
inline void PrintTo(const ToolOutcome& outcome, std::ostream* out) {
    *out << "{result: \"" << outcome.result.toStdString() << "\", summary: \""
         << outcome.summary.toStdString() << "\", writtenFile: "
         << (outcome.writtenFile ? "\"" + outcome.writtenFile->toStdString() + "\"" : "none")
         << "}";
}

}  // namespace kiroa
