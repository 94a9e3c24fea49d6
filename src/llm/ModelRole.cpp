/*
 * Maps each ModelRole to its lowercase name. The router uses that name as the key of a role's
 * routing entry and as its default model.
 */
#include "llm/ModelRole.h"

namespace kiroa {

QString modelRoleName(ModelRole role) {
    switch (role) {
        case ModelRole::light:
            return QStringLiteral("light");
        case ModelRole::heavy:
            return QStringLiteral("heavy");
        case ModelRole::search:
            return QStringLiteral("search");
        case ModelRole::transcribe:
            return QStringLiteral("transcribe");
        case ModelRole::image:
            return QStringLiteral("image");
    }
    // Reached only for a value outside the enum; it yields an empty name.
    return {};
}

}  // namespace kiroa
