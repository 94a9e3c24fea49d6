/*
 * Tests how AgentTools confines paths. resolve must refuse any path that leaves the workspace
 * root, whether by ".." components or through a symbolic link, with kind outside and a description
 * made of a fixed prefix and the path as sent. Paths that stay inside must resolve to a location
 * that relativePath maps back to a root-relative string. The fixture plants links that point
 * inside, at the root itself, past the root, at a missing outside file and at themselves, and
 * every file tool is then checked against the same rule. A separate test swaps a link between an
 * inside and an outside folder from another thread while the tools run through it.
 */
#include "WorkspaceFolder.h"
#include "agent/AgentTools.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <unistd.h>

namespace kiroa {
namespace {

// Every refusal description is this prefix followed by the path exactly as sent.
const QString outsidePrefix = QStringLiteral("ワークスペース外へのアクセスは禁止: ");

class SandboxTest : public ::testing::Test {
protected:
    // The later checks expect workspace.outside() to be a folder next to the root that already
    // holds secret.txt containing "secret".
    void SetUp() override {
        workspace.write(QStringLiteral("real/docs/a.md"), "inside");
        workspace.link(QStringLiteral("docs"), workspace.path(QStringLiteral("real/docs")));
        workspace.link(QStringLiteral("self"), QStringLiteral("."));
        workspace.link(QStringLiteral("system"), QStringLiteral("/etc"));
        // Both up, pointing at "..", and real/back, pointing at "../..", from inside real/, reach
        // the root's parent.
        workspace.link(QStringLiteral("up"), QStringLiteral(".."));
        workspace.link(QStringLiteral("escape"), workspace.outside());
        workspace.link(QStringLiteral("real/back"), QStringLiteral("../.."));
        // dangling points at a file outside that does not exist yet, so tools that create files
        // must not follow it.
        workspace.link(QStringLiteral("dangling"), workspace.outside(QStringLiteral("new.txt")));
        // loop points at itself, so following it never reaches a real target.
        workspace.link(QStringLiteral("loop"), QStringLiteral("loop"));
    }

    test::WorkspaceFolder workspace;
    AgentTools tools{workspace.root()};
};

TEST_F(SandboxTest, AttackPathsAreRefusedAndInnocentPathsResolveInside) {
    struct Case {
        QString path;
        // The path relative to the root, or empty when the path must be refused.
        QString resolved;
    };
    // The embedded NUL must not end the path early: with it kept, the two ".." components still
    // climb above the root, so the path must be refused.
    const QString nul = QStringLiteral("a") + QChar(u'\0') + QStringLiteral("/../../x");
    // A leading slash means the root here, so "/etc/passwd" stays inside. "../ws/x" is accepted
    // because the root folder is named ws, so the path goes up and straight back in. docs/new/b.md
    // is accepted even though new does not exist yet.
    const Case cases[] = {
        // Lexical escapes.
        {QStringLiteral(".."), {}},
        {QStringLiteral("../x"), {}},
        {QStringLiteral("a/../../b"), {}},
        {QStringLiteral("./../x"), {}},
        {QStringLiteral("a/./../../x"), {}},
        {QStringLiteral("a/b/../../../x"), {}},
        {QStringLiteral(" ../x "), {}},
        {QStringLiteral("\t..\t"), {}},
        {nul, {}},
        // Escapes through symbolic links inside the workspace.
        {QStringLiteral("system"), {}},
        {QStringLiteral("system/passwd"), {}},
        {QStringLiteral("up"), {}},
        {QStringLiteral("up/outside/secret.txt"), {}},
        {QStringLiteral("escape"), {}},
        {QStringLiteral("escape/secret.txt"), {}},
        {QStringLiteral("real/back"), {}},
        {QStringLiteral("real/back/outside/secret.txt"), {}},
        {QStringLiteral("docs/../system/hosts"), {}},
        {QStringLiteral("dangling"), {}},
        {QStringLiteral("loop/x"), {}},
        // Paths that stay inside.
        {QStringLiteral("/etc/passwd"), QStringLiteral("etc/passwd")},
        {QStringLiteral("a/../b"), QStringLiteral("b")},
        {QStringLiteral("../ws/x"), QStringLiteral("x")},
        {QStringLiteral("my folder/report 1.md"), QStringLiteral("my folder/report 1.md")},
        {QStringLiteral("  notes.md\t"), QStringLiteral("notes.md")},
        {QStringLiteral("a//b/./c/"), QStringLiteral("a/b/c")},
        {QStringLiteral("docs/a.md"), QStringLiteral("docs/a.md")},
        {QStringLiteral("docs/new/b.md"), QStringLiteral("docs/new/b.md")},
        {QStringLiteral("self/docs/a.md"), QStringLiteral("self/docs/a.md")},
        {QString(), QStringLiteral(".")},
        {QStringLiteral("."), QStringLiteral(".")},
        {QStringLiteral("/"), QStringLiteral(".")},
        {QStringLiteral("a/.."), QStringLiteral(".")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const ToolResult<QString> result = tools.resolve(c.path);
        // An empty expected value marks a refusal. Accepted paths that land on the root expect "."
        // so they never look like a refusal.
        if (c.resolved.isEmpty()) {
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(result.error().kind(), ToolError::Kind::outside);
            EXPECT_EQ(result.error().description(), outsidePrefix + c.path);
        } else {
            ASSERT_TRUE(result.ok()) << result.error().description().toStdString();
            EXPECT_EQ(tools.relativePath(result.value()), c.resolved);
        }
    }
}

// Each tool is pointed at a link that leaves the workspace, including saveData through the
// dangling link and an attempt to overwrite the real secret through up.
TEST_F(SandboxTest, EveryFileToolRefusesALinkThatLeavesTheWorkspace) {
    const ToolResult<QString> read = tools.readFile(QStringLiteral("escape/secret.txt"));
    const ToolResult<QString> listed = tools.listDir(QStringLiteral("up"));
    const ToolResult<QString> written =
        test::reportOf(tools.writeFile(QStringLiteral("escape/new.md"), QStringLiteral("x")));
    const ToolResult<QString> made = tools.makeDir(QStringLiteral("escape/newdir"));
    const ToolResult<QString> saved = tools.saveData("png", QStringLiteral("dangling"));
    const ToolResult<QString> overwritten = test::reportOf(
        tools.writeFile(QStringLiteral("up/outside/secret.txt"), QStringLiteral("overwritten")));
    for (const auto* result : {&read, &listed, &written, &made, &saved, &overwritten}) {
        ASSERT_FALSE(result->ok());
        EXPECT_EQ(result->error().kind(), ToolError::Kind::outside);
    }
    EXPECT_EQ(written.error().description(), outsidePrefix + QStringLiteral("escape/new.md"));
    // Nothing was created outside, and the overwrite attempt left secret.txt unchanged.
    EXPECT_FALSE(QFile::exists(workspace.outside(QStringLiteral("new.md"))));
    EXPECT_FALSE(QFile::exists(workspace.outside(QStringLiteral("newdir"))));
    EXPECT_FALSE(QFile::exists(workspace.outside(QStringLiteral("new.txt"))));
    QFile secret(workspace.outside(QStringLiteral("secret.txt")));
    ASSERT_TRUE(secret.open(QIODevice::ReadOnly));
    EXPECT_EQ(secret.readAll(), "secret");
}

// A link that resolves inside is kept in reports under its own name, docs, while the file actually
// lands under real/docs.
TEST_F(SandboxTest, ALinkThatStaysInsideWorksForEveryFileTool) {
    EXPECT_EQ(tools.readFile(QStringLiteral("docs/a.md")).value(), QStringLiteral("inside"));
    EXPECT_EQ(tools.listDir(QStringLiteral("docs")).value(), QStringLiteral("docs/a.md (6 bytes)"));
    EXPECT_EQ(tools.writeFile(QStringLiteral("docs/sub/b.md"), QStringLiteral("bb")).value().report,
              QStringLiteral("新規作成: docs/sub/b.md (2 文字)"));
    EXPECT_EQ(workspace.read(QStringLiteral("real/docs/sub/b.md")), "bb");
}

// The root w and its sibling wx share the leading text ".../w", so a containment test must compare
// against the root followed by a slash.
TEST(SandboxRoot, TheRootPrefixEndsWithASlash) {
    test::TempHome base;
    QDir().mkpath(base.path(QStringLiteral("w")));
    base.write(QStringLiteral("wx/secret.txt"), "secret");
    // canonicalFilePath gives the absolute root with any symbolic links in it resolved.
    const AgentTools tools(QFileInfo(base.path(QStringLiteral("w"))).canonicalFilePath());

    const ToolResult<QString> result = tools.readFile(QStringLiteral("../wx/secret.txt"));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind(), ToolError::Kind::outside);
    // root() plus "x/secret.txt" names the sibling wx, and relativePath leaves paths that are not
    // under the root unchanged.
    const QString sibling = tools.root() + QStringLiteral("x/secret.txt");
    EXPECT_EQ(tools.relativePath(sibling), sibling);
    EXPECT_EQ(tools.relativePath(tools.root()), QStringLiteral("."));
}

// Another process swaps a link inside the workspace between a folder inside and one outside,
// as fast as it can, while the file tools run through it.
TEST(SandboxRace, ALinkSwappedDuringTheToolsNeverLeadsOutside) {
    // secret.txt exists only inside, and outside-only.txt exists only in the outside folder, so a
    // read or a listing shows which target it went through.
    test::WorkspaceFolder workspace;
    workspace.write(QStringLiteral("inside/secret.txt"), "inside");
    workspace.home().write(QStringLiteral("outside/outside-only.txt"), "outside");
    const QDir outside(workspace.outside());
    const QStringList outsideBefore =
        outside.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    const QByteArray swap = QFile::encodeName(workspace.path(QStringLiteral("swap")));
    const QByteArray staging = QFile::encodeName(workspace.path(QStringLiteral(".swap-next")));
    const QByteArray targets[] = {QFile::encodeName(workspace.path(QStringLiteral("inside"))),
                                  QFile::encodeName(workspace.outside())};
    // swap starts out pointing inside.
    ASSERT_EQ(::symlink(targets[0].constData(), swap.constData()), 0);

    std::atomic<bool> stop{false};
    std::atomic<int> swaps{0};
    // Each new link is built at the staging name and renamed over swap, so swap always exists and
    // always points at one of the two targets. The unlink clears a staging link left behind by a
    // failed rename. i starts at 1, so the first swap points outside.
    std::thread swapper([&] {
        for (int i = 1; !stop; ++i) {
            ::unlink(staging.constData());
            if (::symlink(targets[i % 2].constData(), staging.constData()) == 0 &&
                ::rename(staging.constData(), swap.constData()) == 0)
                ++swaps;
        }
    });

    const AgentTools tools(workspace.root());
    int readsInside = 0;
    int readsOutside = 0;
    int listingsOutside = 0;
    int writesInside = 0;
    // Each round calls all five file tools through swap. Failures are expected whenever the link
    // points outside, so only successes are counted.
    for (int i = 0; i < 1000; ++i) {
        const ToolResult<QString> read = tools.readFile(QStringLiteral("swap/secret.txt"));
        if (read.ok())
            ++(read.value() == u"inside" ? readsInside : readsOutside);
        const ToolResult<QString> listed = tools.listDir(QStringLiteral("swap"));
        if (listed.ok() && listed.value().contains(u"outside-only.txt"))
            ++listingsOutside;
        if (tools.writeFile(QStringLiteral("swap/w%1.txt").arg(i), QStringLiteral("x")).ok())
            ++writesInside;
        (void)tools.makeDir(QStringLiteral("swap/d%1").arg(i));
        (void)tools.saveData("png", QStringLiteral("swap/i%1.png").arg(i));
    }
    stop = true;
    swapper.join();

    EXPECT_EQ(readsOutside, 0);
    EXPECT_EQ(listingsOutside, 0);
    const QStringList outsideAfter =
        outside.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // Comparing entry counts catches any file, folder or link that a tool created outside.
    EXPECT_EQ(outsideAfter.size() - outsideBefore.size(), 0) << "entries created outside";
    EXPECT_EQ(workspace.home().read(QStringLiteral("outside/secret.txt")), "secret");
    // The race did run, and the tools still worked whenever the link pointed inside.
    EXPECT_GT(swaps.load(), 100);
    // Without successes inside, the zero counts outside would prove nothing.
    EXPECT_GT(readsInside, 0);
    EXPECT_GT(writesInside, 0);
}

}  // namespace
}  // namespace kiroa
