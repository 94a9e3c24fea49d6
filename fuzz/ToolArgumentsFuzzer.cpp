// The arguments the model sends with a file tool call, run through the tool registry (input: the
// first byte picks the tool, the rest is the arguments text). Whatever they say, nothing outside
// the root may change.
#include "FuzzInput.h"

#include "agent/ToolRegistry.h"
#include "support/TempHome.h"

#include <QDir>
#include <QDirIterator>

#include <optional>

using namespace kiroa;

namespace {

// Everything below `folder`, without following links.
QStringList entriesBelow(const QString& folder) {
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries.append(it.next());
    entries.sort();
    return entries;
}

QCoro::Task<> collect(QCoro::Task<ToolOutcome> run, std::optional<ToolOutcome>& outcome) {
    outcome = co_await std::move(run);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const QString tools[] = {
        QStringLiteral("list_dir"),
        QStringLiteral("read_file"),
        QStringLiteral("write_file"),
        QStringLiteral("make_dir"),
    };
    if (size == 0)
        return 0;
    const QString& name = tools[data[0] % std::size(tools)];
    const QString arguments = QString::fromUtf8(fuzz::bytesOf(data + 1, size - 1));

    const test::TempHome home;
    home.write(QStringLiteral("outside/secret.txt"), "not for the model");
    home.write(QStringLiteral("workspace/notes/a.txt"), "メモ");
    QDir().mkpath(home.path(QStringLiteral("workspace/out")));
    QFile::link(home.path(QStringLiteral("outside")), home.path(QStringLiteral("workspace/link")));
    const QStringList outsideBefore = entriesBelow(home.path(QStringLiteral("outside")));

    // The file tools never wait, so their run has finished when runTool returns.
    const QString root = AgentTools::rootFor(home.path(QStringLiteral("workspace")));
    std::optional<ToolOutcome> outcome;
    collect(runTool(name, arguments, ToolContext{.files = AgentTools(root)}), outcome);
    fuzz::check(outcome.has_value(), "a file tool did not finish at once");
    fuzz::check(!outcome->writtenFile || outcome->writtenFile->startsWith(root + u'/'),
                "a tool reported a file outside its root",
                outcome->writtenFile.value_or(QString()));
    fuzz::check(!outcome->result.contains(QStringLiteral("not for the model")),
                "a tool read outside its root", outcome->result.left(200));

    const QStringList outsideAfter = entriesBelow(home.path(QStringLiteral("outside")));
    fuzz::check(outsideAfter == outsideBefore, "a tool changed something outside its root",
                outsideAfter.join(u'\n'));
    fuzz::check(home.read(QStringLiteral("outside/secret.txt")) == "not for the model",
                "a tool overwrote a file outside its root");
    return 0;
}
