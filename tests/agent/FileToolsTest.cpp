/*
 * Exercises the workspace file tools of AgentTools: listing, reading, writing and folder creation.
 * Each tool returns a ToolResult whose value is a report string (or a WrittenFile for writes) and
 * whose error carries a kind and a description ending in the path exactly as the caller sent it.
 * Every test seeds a fresh test::WorkspaceFolder through its helper, and the fixture builds
 * AgentTools on that folder's root, so whatever the helper writes is what the tools see. The last
 * test drives the same tools by name through runTool and checks that arguments are parsed
 * leniently and that failures become ToolOutcome values.
 */
#include "ToolOutcomePrinter.h"
#include "WorkspaceFolder.h"
#include "agent/AgentTools.h"
#include "agent/ToolRegistry.h"
#include "support/RunTask.h"

#include <QDir>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

class FileToolsTest : public ::testing::Test {
protected:
    // Members are initialised in declaration order, so workspace must stay above tools, whose
    // initialiser reads workspace.root().
    test::WorkspaceFolder workspace;
    AgentTools tools{workspace.root()};
};

// Listing is one level deep: sub/inner.md shows only as the folder sub/, and .hidden and .git are
// skipped. Files carry their byte size and folders a trailing slash. Z.csv comes first because
// code-point order puts ASCII capitals before lowercase letters.
TEST_F(FileToolsTest, ListingSortsByCodePointMarksFoldersAndSkipsHiddenFiles) {
    // U+FF71 sorts before U+1F600 by code point, after it by UTF-16 unit.
    for (const QString& name :
         {QStringLiteral("b.txt"), QStringLiteral("a.md"), QStringLiteral("Z.csv"),
          QStringLiteral("😀.txt"), QStringLiteral("ｱ.txt"), QStringLiteral(".hidden")}) {
        workspace.write(name, "abc");
    }
    workspace.write(QStringLiteral("sub/inner.md"), "12345");
    workspace.write(QStringLiteral(".git/config"), "x");
    workspace.makeDir(QStringLiteral("empty"));

    const QString expected = QStringLiteral(
        "Z.csv (3 bytes)\na.md (3 bytes)\nb.txt (3 bytes)\nempty/\nsub/\nｱ.txt (3 bytes)\n"
        "😀.txt (3 bytes)");
    // The next line shows that an empty path and one padded with spaces both list the root, so the
    // path is trimmed before it is resolved.
    EXPECT_EQ(tools.listDir(QString()).value(), expected);
    EXPECT_EQ(tools.listDir(QStringLiteral(" . ")).value(), expected);
    // Entries are named relative to the workspace root, not to the folder being listed.
    EXPECT_EQ(tools.listDir(QStringLiteral("sub")).value(),
              QStringLiteral("sub/inner.md (5 bytes)"));
    // An empty folder yields a fixed marker line, never an empty string.
    EXPECT_EQ(tools.listDir(QStringLiteral("empty")).value(), QStringLiteral("(空ディレクトリ)"));
}

// The expected descriptions keep the trailing space of "missing ", so the path in an error is the
// one sent, not the trimmed one.
TEST_F(FileToolsTest, FailuresNameThePathAsSent) {
    workspace.write(QStringLiteral("note.txt"), "x");
    workspace.makeDir(QStringLiteral("folder"));
    struct Case {
        ToolResult<QString> result;
        QString description;
    };
    // The array initialiser runs every tool call before any check. Writes go through
    // test::reportOf so that all results share the type ToolResult<QString>.
    const Case cases[] = {
        {tools.listDir(QStringLiteral("missing ")), QStringLiteral("見つかりません: missing ")},
        {tools.listDir(QStringLiteral("note.txt")),
         QStringLiteral("ディレクトリではありません: note.txt")},
        {tools.readFile(QStringLiteral("missing.md")),
         QStringLiteral("見つかりません: missing.md")},
        {tools.readFile(QStringLiteral("folder")), QStringLiteral("ディレクトリです: folder")},
        {test::reportOf(tools.writeFile(QStringLiteral("folder"), QStringLiteral("x"))),
         QStringLiteral("書き込みに失敗しました: folder")},
        {test::reportOf(tools.writeFile(QStringLiteral("note.txt/inner.md"), QStringLiteral("x"))),
         QStringLiteral("フォルダを作成できませんでした: note.txt/inner.md")},
        {tools.makeDir(QStringLiteral("note.txt")),
         QStringLiteral("フォルダを作成できませんでした: note.txt")},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.result.ok()) << c.description.toStdString();
        EXPECT_EQ(c.result.error().description(), c.description);
    }
    // None of the failed writes changed note.txt, including the one that tried to use it as a
    // folder.
    EXPECT_EQ(workspace.read(QStringLiteral("note.txt")), "x");
}

// The read limit is inclusive: exactly 200000 bytes reads whole, while one more byte is refused
// with the size-limit description instead of being truncated.
TEST_F(FileToolsTest, ReadsUpTo200000BytesAndDecodesInvalidUtf8WithReplacements) {
    workspace.write(QStringLiteral("limit.txt"), QByteArray(200'000, 'a'));
    workspace.write(QStringLiteral("over.txt"), QByteArray(200'001, 'a'));
    // The bytes 0xFF and 0xFE are not valid UTF-8, and the expected text shows each one decoded as
    // its own U+FFFD.
    workspace.write(QStringLiteral("broken.txt"), "ok\xff\xfe end");

    EXPECT_EQ(tools.readFile(QStringLiteral("limit.txt")).value().size(), 200'000);
    EXPECT_EQ(tools.readFile(QStringLiteral("over.txt")).error().description(),
              QStringLiteral("サイズ上限超過: over.txt"));
    EXPECT_EQ(tools.readFile(QStringLiteral("broken.txt")).value(),
              QStringLiteral("ok\uFFFD\uFFFD end"));
}

// The write limit counts QString characters, not bytes: 400000 copies of あ are 1200000 bytes in
// UTF-8 and are still accepted.
TEST_F(FileToolsTest, WritesUpTo400000CharactersAndRefusesMoreBeforeCreatingFolders) {
    const ToolResult<WrittenFile> written =
        tools.writeFile(QStringLiteral("big/limit.txt"), QString(400'000, u'あ'));
    EXPECT_EQ(written.value(),
              (WrittenFile{workspace.path(QStringLiteral("big/limit.txt")),
                           QStringLiteral("新規作成: big/limit.txt (400000 文字)")}));

    const ToolResult<WrittenFile> refused =
        tools.writeFile(QStringLiteral("new/deeper/over.txt"), QString(400'001, u'a'));
    EXPECT_EQ(refused.error().description(), QStringLiteral("サイズ上限超過: new/deeper/over.txt"));
    // The oversized write created no parent folders.
    EXPECT_FALSE(QDir(workspace.path(QStringLiteral("new"))).exists());
    // Refused before the path is even looked at.
    EXPECT_EQ(tools.writeFile(QStringLiteral("../x"), QString(400'001, u'a')).error().kind(),
              ToolError::Kind::tooLarge);
}

// The reported count is in code points: "😀あ\n" is four UTF-16 units but reports 3, since the emoji
// is one surrogate pair.
TEST_F(FileToolsTest, WriteCreatesFoldersThenOverwritesAndCountsCharacters) {
    EXPECT_EQ(
        tools.writeFile(QStringLiteral("out/sub/a.md"), QStringLiteral("😀あ\n")).value().report,
        QStringLiteral("新規作成: out/sub/a.md (3 文字)"));
    EXPECT_EQ(workspace.read(QStringLiteral("out/sub/a.md")), QStringLiteral("😀あ\n").toUtf8());
    // "./out/x/../sub/a.md" is normalised to out/sub/a.md, so out/x is never created, and the
    // report switches to the overwrite wording for the existing file.
    EXPECT_EQ(tools.writeFile(QStringLiteral("./out/x/../sub/a.md"), QStringLiteral("v2")).value(),
              (WrittenFile{workspace.path(QStringLiteral("out/sub/a.md")),
                           QStringLiteral("上書き保存: out/sub/a.md (2 文字)")}));
    EXPECT_EQ(workspace.read(QStringLiteral("out/sub/a.md")), "v2");
    EXPECT_FALSE(QDir(workspace.path(QStringLiteral("out/x"))).exists());
    // The atomic write leaves no temporary file behind.
    EXPECT_EQ(QDir(workspace.path(QStringLiteral("out/sub"))).entryList(QDir::Files),
              QStringList{QStringLiteral("a.md")});
}

// makeDir is idempotent: a second call on an existing folder succeeds with the same report. The
// empty path resolves to the root and reports "./".
TEST_F(FileToolsTest, MakeDirReportsTheRelativeFolder) {
    EXPECT_EQ(tools.makeDir(QStringLiteral("a/b")).value(),
              QStringLiteral("ディレクトリ作成: a/b/"));
    EXPECT_EQ(tools.makeDir(QStringLiteral("a/b")).value(),
              QStringLiteral("ディレクトリ作成: a/b/"));
    EXPECT_EQ(tools.makeDir(QString()).value(), QStringLiteral("ディレクトリ作成: ./"));
    EXPECT_TRUE(QDir(workspace.path(QStringLiteral("a/b"))).exists());
}

// runTool looks a tool up by name and always yields a ToolOutcome. Text that is not JSON, or a
// path that is not a string, falls back to an empty path, while the summary still echoes the raw
// path field. Errors and unknown names come back as error-prefixed text and a warning summary.
// write_file with no content writes an empty file, and its outcome also carries the written path.
TEST_F(FileToolsTest, TheRegistryRunsFileToolsByNameAndTurnsFailuresIntoOutcomes) {
    workspace.write(QStringLiteral("note.txt"), "hello");
    struct Case {
        QString name;
        QString arguments;
        ToolOutcome outcome;
    };
    const Case cases[] = {
        {QStringLiteral("list_dir"),
         QStringLiteral(R"({"path":"."})"),
         {QStringLiteral("note.txt (5 bytes)"), QStringLiteral("📂 一覧: .")}},
        {QStringLiteral("list_dir"),
         QStringLiteral("not json"),
         {QStringLiteral("note.txt (5 bytes)"), QStringLiteral("📂 一覧: ")}},
        {QStringLiteral("list_dir"),
         QStringLiteral(R"({"path":7})"),
         {QStringLiteral("note.txt (5 bytes)"), QStringLiteral("📂 一覧: ")}},
        {QStringLiteral("read_file"),
         QStringLiteral(R"({"path":"note.txt"})"),
         {QStringLiteral("hello"), QStringLiteral("📄 読込: note.txt")}},
        {QStringLiteral("read_file"),
         QStringLiteral(R"({"path":"../etc/passwd"})"),
         {QStringLiteral("エラー: ワークスペース外へのアクセスは禁止: ../etc/passwd"),
          QStringLiteral(
              "⚠️ ワークスペース外へのアクセスは禁止: ../etc/passwd")}},
        {QStringLiteral("write_file"),
         QStringLiteral(R"({"path":" d/x.md","content":"abc"})"),
         {QStringLiteral("新規作成: d/x.md (3 文字)"),
          QStringLiteral("✍️ 新規作成: d/x.md (3 文字)"),
          workspace.path(QStringLiteral("d/x.md"))}},
        {QStringLiteral("write_file"),
         QStringLiteral(R"({"path":"d/empty.md"})"),
         {QStringLiteral("新規作成: d/empty.md (0 文字)"),
          QStringLiteral("✍️ 新規作成: d/empty.md (0 文字)"),
          workspace.path(QStringLiteral("d/empty.md"))}},
        {QStringLiteral("write_file"),
         QStringLiteral(R"({"path":"../x.md","content":"abc"})"),
         {QStringLiteral("エラー: ワークスペース外へのアクセスは禁止: ../x.md"),
          QStringLiteral("⚠️ ワークスペース外へのアクセスは禁止: ../x.md")}},
        {QStringLiteral("make_dir"),
         QStringLiteral(R"({"path":"e"})"),
         {QStringLiteral("ディレクトリ作成: e/"), QStringLiteral("📁 ディレクトリ作成: e/")}},
        {QStringLiteral("delete_file"),
         QStringLiteral(R"({"path":"note.txt"})"),
         {QStringLiteral("不明なツール: delete_file"),
          QStringLiteral("⚠️ 不明なツール: delete_file")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.name + u' ' + c.arguments).toStdString());
        // Only the files member of the context is set, which is all these tools need.
        EXPECT_EQ(test::runTask(runTool(c.name, c.arguments, ToolContext{.files = tools})),
                  c.outcome);
    }
    // The unknown delete_file call left note.txt in place.
    EXPECT_EQ(workspace.read(QStringLiteral("note.txt")), "hello");
}

}  // namespace
}  // namespace kiroa
