/*
 * Changes one environment variable for a scope and restores its earlier value, or its absence,
 * afterwards.
 */
#pragma once

#include <QByteArray>

#include <optional>

namespace kiroa::test {

// Sets (or, with nullopt, removes) an environment variable for the object's lifetime.
class ScopedEnvironment final {
public:
    ScopedEnvironment(const char* name, std::optional<QByteArray> value) : variable(name) {
        // Asks whether it is set, so a set but empty variable comes back empty rather than
        // removed.
        if (qEnvironmentVariableIsSet(name))
            previous = qgetenv(name);
        if (value) {
            qputenv(name, *value);
        } else {
            qunsetenv(name);
        }
    }
    ~ScopedEnvironment() {
        if (previous) {
            qputenv(variable, *previous);
        } else {
            qunsetenv(variable);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    // Only the pointer is kept, so the name string must outlive this object.
    const char* variable;
    std::optional<QByteArray> previous;
};

}  // namespace kiroa::test
