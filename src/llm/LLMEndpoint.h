#pragma once

#include <QString>

#include <optional>

namespace kiroa {

struct LLMEndpoint {
    // An endpoint path such as "/chat/completions" is appended to this as plain text.
    QString baseURL;
    // The bearer credential; empty when none is configured.
    QString apiKey;
    QString model;
    bool isGateway = true;
    // Why the credential may be missing: the configuration file could not be read.
    std::optional<QString> configProblem{};

    bool operator==(const LLMEndpoint&) const = default;
};

}  // namespace kiroa
