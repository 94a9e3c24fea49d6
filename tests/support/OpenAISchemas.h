#pragma once

#include "support/ScriptedGateway.h"

#include <QString>

#include <optional>

namespace kiroa::test {

// Checks recorded requests against the public OpenAI request schemas (shared/reference/openai,
// beside the repository) with Python's jsonschema.
class OpenAISchemas final {
public:
    // False when the schemas or the validator are missing; the test then skips.
    static bool available();
    // Nothing when `request` (a POST to chat completions, responses, image generations or audio
    // transcriptions) validates; else the validator's complaint. Other paths are a complaint.
    static std::optional<QString> problem(const RecordedRequest& request);
};

}  // namespace kiroa::test
