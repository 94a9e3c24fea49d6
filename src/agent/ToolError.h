#pragma once

#include "platform/ConfinedFolder.h"

#include <QString>

#include <utility>
#include <variant>

namespace kiroa {

// A failure of a file tool. The model sees `description()`: a fixed prefix followed by the path
// argument exactly as it was sent.
class ToolError final {
public:
    using Kind = FileFailure;

    ToolError(Kind kind, QString path) : errorKind(kind), errorPath(std::move(path)) {}

    Kind kind() const { return errorKind; }
    const QString& path() const { return errorPath; }
    QString description() const;

    bool operator==(const ToolError&) const = default;

private:
    Kind errorKind;
    QString errorPath;
};

// The value of a file operation, or the reason it failed.
template <typename T>
class ToolResult final {
public:
    ToolResult(T value) : content(std::move(value)) {}
    ToolResult(ToolError error) : content(std::move(error)) {}

    bool ok() const { return content.index() == 0; }
    const T& value() const { return std::get<0>(content); }
    const ToolError& error() const { return std::get<1>(content); }

private:
    std::variant<T, ToolError> content;
};

}  // namespace kiroa
