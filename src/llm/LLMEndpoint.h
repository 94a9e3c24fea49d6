#pragma once

#include <QString>

namespace kiroa {

struct LLMEndpoint {
    // An endpoint path such as "/chat/completions" is appended to this as plain text.
    QString baseURL;
    // The bearer credential; empty when none is configured.
    QString apiKey;
    QString model;
    bool isGateway = true;

    bool operator==(const LLMEndpoint&) const = default;
};

}  // namespace kiroa
