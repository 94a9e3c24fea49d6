#pragma once

#include <QString>

#include <array>

namespace kiroa {

// A class of task; the gateway maps the role's name to a concrete model.
enum class ModelRole { light, heavy, search, transcribe, image };

inline constexpr std::array allModelRoles = {ModelRole::light, ModelRole::heavy, ModelRole::search,
                                             ModelRole::transcribe, ModelRole::image};

// "light", "heavy", "search", "transcribe" or "image".
QString modelRoleName(ModelRole role);

}  // namespace kiroa
