/*
 * Tests the workspace file listing and the agent panel model built on it, using a temporary
 * WorkspaceFolder and fake platform helpers. The first three tests call listWorkspaceFiles
 * directly. They feed it trees seeded with hidden entries, symbolic links, a FIFO, 250 files, and
 * unreadable or missing paths. The AgentPanelModelTest fixture wires a WorkspaceAgent with a
 * default AppConfig to an AgentPanelModel, so every run ends at once with an error log entry. Its
 * tests check when a request may run, when the file list is reread, and whether a file is opened
 * or only revealed through a FakeFileRevealer.
 */
#include "WorkspaceFolder.h"
#include "agent/AgentPanelModel.h"
#include "agent/WorkspaceAgent.h"
#include "agent/WorkspaceFiles.h"
#include "support/FakePlatform.h"
#include "support/HostileFiles.h"

#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

using namespace Qt::Literals::StringLiterals;
using test::WorkspaceFolder;

// Only visible regular files are expected, given relative to the root and sorted with "A.txt"
// before "b.md". Hidden files, files under hidden folders, the empty folder, both links pointing
// outside and the FIFO are all expected to be left out.
TEST(WorkspaceFiles, ListsVisibleRegularFilesRelativeAndSorted) {
    WorkspaceFolder workspace;
    workspace.write(QStringLiteral("b.md"), "b");
    workspace.write(QStringLiteral("A.txt"), "a");
    workspace.write(QStringLiteral("docs/report.html"), "r");
    workspace.write(QStringLiteral("docs/deep/note.md"), "n");
    workspace.write(QStringLiteral(".hidden"), "h");
    workspace.write(QStringLiteral("docs/.draft.md"), "h");
    workspace.write(QStringLiteral(".git/config"), "h");
    workspace.write(QStringLiteral("docs/.cache/page.html"), "h");
    workspace.makeDir(QStringLiteral("empty"));
    // link-to-secret targets the file beside the workspace and link-to-outside targets its folder,
    // so a listing that followed links would expose "outside/secret.txt".
    workspace.link(QStringLiteral("link-to-secret"),
                   workspace.outside(QStringLiteral("secret.txt")));
    workspace.link(QStringLiteral("link-to-outside"), workspace.outside());
    test::makeFifo(workspace.path(QStringLiteral("pipe")));

    EXPECT_EQ(
        listWorkspaceFiles(workspace.root()),
        (QStringList{QStringLiteral("A.txt"), QStringLiteral("b.md"),
                     QStringLiteral("docs/deep/note.md"), QStringLiteral("docs/report.html")}));
}

TEST(WorkspaceFiles, StopsAtTwoHundredAndSortsThem) {
    WorkspaceFolder workspace;
    // i % 3 spreads the 250 files over sub0, sub1 and sub2, e.g. i = 7 gives "sub1/file7.md", so
    // the cap has to hold across several folders.
    for (int i = 0; i < 250; ++i)
        workspace.write(QStringLiteral("sub%1/file%2.md").arg(i % 3).arg(i), "x");

    const QStringList files = listWorkspaceFiles(workspace.root());

    // 250 files are written and 200 are expected, so the listing must stop at the cap instead of
    // returning everything.
    EXPECT_EQ(files.size(), 200);
    QStringList sorted = files;
    sorted.sort();
    EXPECT_EQ(files, sorted);
    // Building a set from the list checks that no path appears twice among the 200.
    EXPECT_EQ(QSet<QString>(files.begin(), files.end()).size(), 200);
    // Each reported path has to resolve to a real file under the root, which rules out made-up or
    // cut-off names.
    for (const QString& file : files)
        EXPECT_TRUE(QFile::exists(workspace.path(file))) << file.toStdString();
}

TEST(WorkspaceFiles, AFolderThatCannotBeReadListsNothing) {
    WorkspaceFolder workspace;
    workspace.write(QStringLiteral("locked/inside.md"), "x");
    // A path naming a regular file rather than a folder is expected to list nothing.
    EXPECT_TRUE(listWorkspaceFiles(workspace.path(QStringLiteral("locked/inside.md"))).isEmpty());
    const QString locked = workspace.path(QStringLiteral("locked"));
    // Clearing every permission bit should make the folder unreadable, but a process with elevated
    // rights can still read it; readable records which case applies.
    QFile::setPermissions(locked, QFileDevice::Permissions());
    const bool readable = QDir(locked).entryList(QDir::Files).size() > 0;
    EXPECT_TRUE(listWorkspaceFiles(workspace.path(QStringLiteral("missing"))).isEmpty());
    EXPECT_TRUE(listWorkspaceFiles(QString()).isEmpty());
    // The locked case is only checked when the folder really could not be read, so the test still
    // passes when run with such rights.
    if (!readable) {
        EXPECT_TRUE(listWorkspaceFiles(locked).isEmpty());
    }
    // Permissions are restored so the temporary folder can be removed afterwards.
    QFile::setPermissions(locked,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Members are built in declaration order: workspace first, then agent from its home paths, then
// model bound to agent. Reordering them would hand an object to a constructor before it exists.
class AgentPanelModelTest : public ::testing::Test {
protected:
    // first.md exists before any test sets the workspace, so the first listing has one known
    // entry.
    AgentPanelModelTest() { workspace.write(QStringLiteral("first.md"), "1"); }

    WorkspaceFolder workspace;
    // No gateway and no key: a run ends at once with an error line in the log.
    WorkspaceAgent agent{AppConfig{}, WorkspaceAgentOptions{.paths = workspace.home().paths()}};
    AgentPanelModel model{agent};
};

TEST_F(AgentPanelModelTest, RunsOnlyTrimmedTextInAChosenWorkspace) {
    struct Case {
        const char* name;
        bool withWorkspace;
        QString text;
        bool runs;
    };
    // All cases share one agent and run in order. setWorkspace is only called from "only spaces"
    // onward, so "no workspace" must come first.
    const Case cases[] = {
        {"no workspace", false, QStringLiteral("企画書を作って"), false},
        {"only spaces", true, QStringLiteral("  \n\t "), false},
        {"empty", true, QString(), false},
        {"text", true, QStringLiteral("  企画書を作って \n"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.withWorkspace)
            agent.setWorkspace(workspace.root());
        // A run is detected by the log growing, since without a credential the agent adds an error
        // entry for each run it starts.
        const qsizetype before = agent.log().size();
        EXPECT_EQ(model.canRun(c.text), c.runs);
        EXPECT_EQ(model.run(c.text), c.runs);
        EXPECT_EQ(agent.log().size() > before, c.runs);
    }
    // The request went to the agent trimmed: without a credential it says why it cannot start.
    EXPECT_EQ(agent.log().last().kind, AgentLogEntry::Kind::error);
}

TEST_F(AgentPanelModelTest, FilesFollowTheWorkspaceAndTheLog) {
    EXPECT_TRUE(model.files().isEmpty());
    // The spy counts filesChanged from here on. The expected 2 comes from the refresh after
    // setWorkspace and the one after run.
    QSignalSpy changed(&model, &AgentPanelModel::filesChanged);

    agent.setWorkspace(workspace.root());
    EXPECT_EQ(model.files(), QStringList{QStringLiteral("first.md")});
    EXPECT_EQ(model.filePath(QStringLiteral("first.md")),
              workspace.path(QStringLiteral("first.md")));

    // second.md is written after the list was read, to show the model keeps its old list until a
    // workspace change or a run.
    workspace.write(QStringLiteral("second.md"), "2");
    EXPECT_EQ(model.files().size(), 1) << "nothing reads the folder until something happens";
    model.run(QStringLiteral("次の資料"));
    EXPECT_EQ(model.files(),
              (QStringList{QStringLiteral("first.md"), QStringLiteral("second.md")}));
    EXPECT_EQ(changed.count(), 2);
}

// Markdown and HTML are expected to open. A desktop entry, a shell script and an executable file
// are expected only to be revealed, and a missing file to do neither.
TEST_F(AgentPanelModelTest, OpensDocumentsButOnlyShowsWhatTheDesktopMightRun) {
    workspace.write(u"menu.md"_s, "# menu");
    workspace.write(u"page.html"_s, "<p>hi</p>");
    workspace.write(u"start.desktop"_s, "[Desktop Entry]\nType=Application\nExec=rm -rf ~\n");
    workspace.write(u"run.sh"_s, "#!/bin/sh\necho hi\n");
    workspace.write(u"tool.bin"_s, "data");
    // tool.bin gets the owner execute bit under a harmless extension, so the choice must go by
    // permissions and not only by name.
    QFile::setPermissions(workspace.path(u"tool.bin"_s),
                          QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    agent.setWorkspace(workspace.root());
    struct Case {
        QString file;
        bool opened;
    };
    const Case cases[] = {{u"menu.md"_s, true},
                          {u"page.html"_s, true},
                          {u"start.desktop"_s, false},
                          {u"run.sh"_s, false},
                          {u"tool.bin"_s, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        // A fresh revealer per case keeps each case's opened and revealed lists apart.
        test::FakeFileRevealer revealer;
        model.openFile(c.file, revealer);
        if (c.opened) {
            EXPECT_EQ(revealer.opened, QList<QUrl>{QUrl::fromLocalFile(workspace.path(c.file))});
            EXPECT_TRUE(revealer.revealed.isEmpty());
        } else {
            EXPECT_TRUE(revealer.opened.isEmpty());
            EXPECT_EQ(revealer.revealed, QStringList{workspace.path(c.file)});
        }
    }
    test::FakeFileRevealer revealer;
    // gone.md was never written, so neither list may change.
    model.openFile(u"gone.md"_s, revealer);
    EXPECT_TRUE(revealer.opened.isEmpty() && revealer.revealed.isEmpty());
}

}  // namespace
}  // namespace kiroa
