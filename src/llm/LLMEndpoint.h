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
    // The user switched the role off, or routed it to a connection that does not exist.
    bool switchedOff = false;

    bool operator==(const LLMEndpoint&) const = default;

    // Whether a request can be sent: the gateway needs its token, a connection of the user's
    // may do without one (local servers expect none).
    bool usable() const {
        if (switchedOff || baseURL.isEmpty())
            return false;
        return !isGateway || !apiKey.isEmpty();
    }
};

}  // namespace kiroa
