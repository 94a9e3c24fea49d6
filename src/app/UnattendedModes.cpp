#include "app/UnattendedModes.h"

#include "llm/ModelRouter.h"

#include <QByteArray>
#include <QString>

#include <cstdio>

namespace kiroa {

bool environmentHas(const char* name) {
    return qEnvironmentVariableIsSet(name);
}

void printRoutingTable() {
    for (const auto& [label, description] : ModelRouter::shared().routingTable()) {
        const QByteArray line = (label + QStringLiteral(" -> ") + description + u'\n').toUtf8();
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    }
    std::fflush(stderr);
}

}  // namespace kiroa
