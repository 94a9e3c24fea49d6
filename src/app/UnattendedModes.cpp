#include "app/UnattendedModes.h"

#include "agent/WorkspaceAgent.h"
#include "llm/ModelRouter.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <cstdio>

namespace kiroa {
namespace {

void writeToStandardError(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

}  // namespace

bool environmentHas(const char* name) {
    return qEnvironmentVariableIsSet(name);
}

void printRoutingTable() {
    QString lines;
    for (const auto& [label, description] : ModelRouter::shared().routingTable())
        lines += label + QStringLiteral(" -> ") + description + u'\n';
    writeToStandardError(lines);
}

QCoro::Task<> runAgentTaskMode(WorkspaceAgent& agent) {
    const QString folder = qEnvironmentVariable("KIROA_WORKSPACE");
    if (!folder.isEmpty())
        agent.setWorkspace(folder);
    QString task = qEnvironmentVariable("KIROA_AGENT_TASK");
    const QString result = co_await agent.run(std::move(task));
    writeToStandardError(QStringLiteral("\n=== AGENT RESULT ===\n") + result + u'\n');
    QCoreApplication::exit(0);
}

}  // namespace kiroa
