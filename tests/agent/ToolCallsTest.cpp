/*
 * Tests runToolCalls, which runs a list of AgentToolCall values one at a time and reports each
 * through ToolCallHooks. For each finished call it appends a message with role tool, carrying the
 * call id and the outcome text, to the shared messages array, and cuts long text with the given
 * suffix. The fixture's run helper records every hook call as a line in heard. It can also inject
 * code at the starting hook, which the cancellation test uses to stop a run in the middle of its
 * first call.
 */
#include "ToolOutcomePrinter.h"
#include "WorkspaceFolder.h"
#include "agent/ToolCalls.h"
#include "support/RunTask.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

using namespace Qt::StringLiterals;
using test::runTask;

// Yields an empty string when the value is not an object or has no content, through QJsonValue
// defaults.
QString contentOf(const QJsonValue& message) {
    return message.toObject().value(u"content").toString();
}

class ToolCallsTest : public ::testing::Test {
protected:
    // Runs `calls` with hooks that write what they hear into `heard`; `whileStarting` runs as a
    // tool with a running line starts.
    ToolCallsEnd run(QList<AgentToolCall> calls, std::function<bool()> abandoned = {},
                     std::function<void()> whileStarting = {}) {
        ToolCallHooks hooks{
            .abandoned = std::move(abandoned),
            .starting =
                [this, whileStarting](const QString& line) {
                    heard.append(u"starting "_s + line);
                    if (whileStarting)
                        whileStarting();
                },
            .finished =
                [this](const AgentToolCall& call, const ToolEntry* tool,
                       const ToolOutcome& outcome) {
                    heard.append(u"finished "_s + call.name + (tool ? u""_s : u" (unknown)"_s) +
                                 u": "_s + outcome.summary);
                    if (outcome.writtenFile)
                        heard.append(u"wrote "_s + *outcome.writtenFile);
                },
        };
        // messages is passed in and appended to, so the tests read the tool messages from the
        // fixture after the run.
        return runTask(runToolCalls(std::move(calls),
                                    ToolContext{.files = tools, .cancellation = cancellation},
                                    std::move(hooks), messages, u"[cut]"_s));
    }

    test::WorkspaceFolder workspace;
    AgentTools tools{workspace.root()};
    CancellationTokenPtr cancellation = makeCancellationToken();
    // The array starts with one user message, so the tool messages of a run sit at index 1 onward.
    QJsonArray messages{QJsonObject{{u"role"_s, u"user"_s}, {u"content"_s, u"hi"_s}}};
    QStringList heard;
};

// starting is heard only for write_file here, while read_file and the unknown tool go straight to
// finished. The finished hook gets a null tool for delete_file.
TEST_F(ToolCallsTest, RunsEachCallInOrderAndAnswersItWithAToolMessage) {
    // The file is one character over 8000, so the tool message keeps 8000 characters and appends
    // "[cut]", while the summary is unaffected.
    workspace.write(u"long.txt"_s, QByteArray(8'001, 'x'));
    const ToolCallsEnd end =
        run({{u"w"_s, u"write_file"_s, uR"({"path":"a.md","content":"abc"})"_s},
             {u"r"_s, u"read_file"_s, uR"({"path":"long.txt"})"_s},
             {u"x"_s, u"delete_file"_s, u"{}"_s}});

    EXPECT_EQ(end, ToolCallsEnd::allRan);
    EXPECT_EQ(heard,
              (QStringList{
                  u"starting ✍️ 書き出してる: a.md"_s,
                  u"finished write_file: ✍️ 新規作成: a.md (3 文字)"_s,
                  u"wrote "_s + workspace.path(u"a.md"_s),
                  u"finished read_file: 📄 読込: long.txt"_s,
                  u"finished delete_file (unknown): ⚠️ 不明なツール: delete_file"_s,
              }));
    ASSERT_EQ(messages.size(), 4);
    for (const auto& [index, id] : {std::pair{1, u"w"_s}, {2, u"r"_s}, {3, u"x"_s}}) {
        EXPECT_EQ(messages[index].toObject().value(u"role").toString(), u"tool"_s);
        EXPECT_EQ(messages[index].toObject().value(u"tool_call_id").toString(), id);
    }
    EXPECT_EQ(contentOf(messages[1]), u"新規作成: a.md (3 文字)"_s);
    EXPECT_EQ(contentOf(messages[2]), QString(8'000, u'x') + u"[cut]"_s);
    EXPECT_EQ(contentOf(messages[3]), u"不明なツール: delete_file"_s);
    EXPECT_EQ(workspace.read(u"a.md"_s), "abc");
}

// Both cases trip at the starting hook of the first call. A cancelled run still finishes, reports
// and answers that call. An abandoned run finishes it but neither reports it nor adds a message.
TEST_F(ToolCallsTest, ACancelledOrAbandonedRunStopsAfterTheCallThatWasRunning) {
    const QList<AgentToolCall> calls = {
        {u"1"_s, u"write_file"_s, uR"({"path":"one.md","content":"1"})"_s},
        {u"2"_s, u"make_dir"_s, uR"({"path":"two"})"_s},
    };
    struct Case {
        const char* name;
        bool cancelled;
        bool abandoned;
        ToolCallsEnd end;
        QStringList heard;
        qsizetype toolMessages;
    };
    const Case cases[] = {
        // The call that was running is still reported and answered; the next one never runs.
        {"cancelled",
         true,
         false,
         ToolCallsEnd::cancelled,
         {u"starting ✍️ 書き出してる: one.md"_s,
          u"finished write_file: ✍️ 新規作成: one.md (1 文字)"_s,
          u"wrote "_s + workspace.path(u"one.md"_s)},
         1},
        // The caller has moved on: not even the call that was running is reported or answered.
        {"abandoned",
         false,
         true,
         ToolCallsEnd::abandoned,
         {u"starting ✍️ 書き出してる: one.md"_s},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case resets the token, the messages, heard and one.md, so the cases do not see each
        // other's state.
        cancellation = makeCancellationToken();
        messages = QJsonArray();
        heard.clear();
        QFile::remove(workspace.path(u"one.md"_s));
        bool gone = false;

        const ToolCallsEnd end = run(
            calls, [&gone] { return gone; },
            [&] {
                // gone is read by the abandoned predicate, so setting it here abandons the run
                // during the first call.
                gone = c.abandoned;
                if (c.cancelled)
                    cancellation->cancel();
            });

        EXPECT_EQ(end, c.end);
        EXPECT_EQ(heard, c.heard);
        EXPECT_EQ(messages.size(), c.toolMessages);
        // In both cases one.md was written, so the first call ran to the end, and two was never
        // made.
        EXPECT_EQ(workspace.read(u"one.md"_s), "1");
        EXPECT_FALSE(QDir(workspace.path(u"two"_s)).exists());
    }
}

}  // namespace
}  // namespace kiroa
