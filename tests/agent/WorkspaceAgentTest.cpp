/*
 * Drives WorkspaceAgent runs against a ScriptedGateway that answers chat requests from a queue or
 * a fallback reply. Each test checks the returned summary, the log, the face expressions, the
 * requested retry waits and the request bodies the gateway recorded. A run sends one planning
 * request under model light, then tool rounds under model heavy, up to 24 rounds. In the scripted
 * runs, a review prompt is inserted only where a file had been written. The fixture points the
 * shared ModelRouter at its gateway in SetUp. makeAgent builds agents with a retry wait that
 * records durations and returns at once unless a test passes a real wait.
 */
#include "WorkspaceFolder.h"
#include "agent/AgentPrompts.h"
#include "agent/ToolRegistry.h"
#include "agent/WorkspaceAgent.h"
#include "llm/ClientErrors.h"
#include "llm/ModelRouter.h"
#include "support/RunTask.h"
#include "support/ScriptedGateway.h"
#include "support/UserDefaults.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QSettings>
#include <QTcpServer>
#include <QTimer>

#include <gtest/gtest.h>

namespace kiroa {

// gtest finds this overload by argument-dependent lookup in kiroa, so failed log comparisons print
// the kind as its integer value followed by the text.
inline void PrintTo(const AgentLogEntry& entry, std::ostream* out) {
    *out << int(entry.kind) << ": " << entry.text.toStdString();
}

namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Kind = AgentLogEntry::Kind;
using test::runTask;
using test::ScriptedReply;
using test::waitUntil;

// Plan and round requests both arrive on this one path and are told apart only by their model
// field.
const QString chatPath = u"/v1/chat/completions"_s;

// Builds one OpenAI-style tool call. The arguments are serialized to compact JSON text because
// that field of a tool call carries a string, not an object.
QJsonObject call(const QString& id, const QString& name, const QJsonObject& arguments) {
    return {{u"id"_s, id},
            {u"type"_s, u"function"_s},
            {u"function"_s,
             QJsonObject{{u"name"_s, name},
                         {u"arguments"_s, QString::fromUtf8(QJsonDocument(arguments).toJson(
                                              QJsonDocument::Compact))}}}};
}

// Content defaults to a null JSON value, meaning the assistant sent tool calls with no
// accompanying text.
ScriptedReply calls(const QJsonArray& toolCalls, const QJsonValue& content = QJsonValue()) {
    return ScriptedReply::chatMessage(
        {{u"role"_s, u"assistant"_s}, {u"content"_s, content}, {u"tool_calls"_s, toolCalls}});
}

// Used as a fallback reply to keep every round calling a tool until the round limit is reached.
ScriptedReply listRoot(const QString& id = u"c"_s) {
    return ScriptedReply::toolCall(id, u"list_dir"_s, {{u"path"_s, u"."_s}});
}

// The content is 4 characters, so the log reports "(4 文字)", although its UTF-8 form is 8 bytes.
ScriptedReply writeReport(const QString& id = u"w"_s) {
    return ScriptedReply::toolCall(id, u"write_file"_s,
                                   {{u"path"_s, u"out/report.md"_s}, {u"content"_s, u"# 報告"_s}});
}

// Sends every model request to `gateway`.
void routeTo(const test::ScriptedGateway& gateway) {
    // Builds a fresh config with only the gateway fields. Per-case gateways are created after
    // SetUp has already pointed the router at the fixture's gateway, so they need this.
    AppConfig config;
    config.gatewayBaseURL = gateway.baseURL();
    config.gatewayToken = gateway.token();
    ModelRouter::shared().configure(config);
}

// Fails the planning request. Plans are not retried, so this consumes exactly one queued reply and
// leaves the system prompt without a plan.
ScriptedReply noPlan() {
    return ScriptedReply::error(500, u"no plan today"_s);
}

// Pairs of (kind, text) of log entries, for comparing whole logs.
QList<std::pair<Kind, QString>> linesOf(const QList<AgentLogEntry>& log) {
    // Drops each entry's id, which the tests never predict, so whole logs can be compared.
    QList<std::pair<Kind, QString>> lines;
    for (const AgentLogEntry& entry : log)
        lines.append({entry.kind, entry.text});
    return lines;
}

class WorkspaceAgentTest : public ::testing::Test {
protected:
    // Only the router is configured here. makeAgent hands the current config to each agent, and a
    // later test shows that the credential check follows the agent's config even while the router
    // still points at the gateway.
    void SetUp() override {
        config.gatewayBaseURL = gateway.baseURL();
        config.gatewayToken = gateway.token();
        ModelRouter::shared().configure(config);
    }

    std::unique_ptr<WorkspaceAgent> makeAgent(OpenAITimeouts timeouts = {},
                                              std::optional<RetryWait> wait = std::nullopt) {
        // All agents share the workspace folder's home paths, so a workspace chosen by one agent
        // is read back by the next one made.
        auto agent = std::make_unique<WorkspaceAgent>(
            config, WorkspaceAgentOptions{.paths = workspace.home().paths(),
                                          .timeouts = timeouts,
                                          .retryWait = wait.value_or(fastWait())});
        // Records every face the agent shows, in order, so tests can compare the whole sequence.
        agent->onExpression = [this](const QString& expression) { expressions.append(expression); };
        return agent;
    }

    // Records the requested wait and returns at once (or when `duringWait` cancelled it).
    RetryWait fastWait() {
        return [this](std::chrono::milliseconds duration, CancellationTokenPtr cancellation) {
            waits.append(duration);
            if (duringWait)
                duringWait();
            // Waits zero instead of returning directly, so that a cancellation made inside
            // duringWait is reported through the same path a real wait uses.
            return waitUnlessCancelled(0ms, std::move(cancellation));
        };
    }

    // Requests without a JSON body are skipped. Filtering by model separates the single plan
    // request from the tool rounds.
    QList<QJsonObject> requestsFor(const QString& model) const {
        QList<QJsonObject> bodies;
        for (const test::RecordedRequest& request : gateway.requests(chatPath)) {
            if (request.json && request.json->value(u"model").toString() == model)
                bodies.append(*request.json);
        }
        return bodies;
    }
    // Starts a task, and once `reached` holds calls `interrupt`; gives the task's summary.
    static QString interruptedRun(WorkspaceAgent& agent, const std::function<bool()>& reached,
                                  const std::function<void()>& interrupt) {
        // The task starts running when created and suspends on its first request, so `reached` can
        // turn true while waitUntil runs the event loop.
        QCoro::Task<QString> run = agent.run(u"x"_s);
        EXPECT_TRUE(waitUntil(reached));
        interrupt();
        return runTask(std::move(run), 5s);
    }
    QJsonArray heavyMessages(qsizetype index) const {
        // QList::value gives an empty object for an index past the end, so a round that never
        // happened yields an empty messages array rather than a crash.
        return requestsFor(u"heavy"_s).value(index).value(u"messages").toArray();
    }

    test::ScriptedGateway gateway;
    test::WorkspaceFolder workspace;
    AppConfig config;
    // Faces from onExpression, in the order shown.
    QStringList expressions;
    // Durations the agent asked fastWait to wait, in request order.
    QList<std::chrono::milliseconds> waits;
    // Called inside fastWait before it returns, used to cancel the agent in the middle of a retry
    // wait.
    std::function<void()> duringWait;
};

// The exact system prompt of a run without a plan. With a plan, a blank line, a heading and the
// numbered steps are appended.
const QString basePrompt =
    u"あなたはデスクトップアシスタント「キロア」の資料作成エージェント。\n"
    u"ユーザーが指定したワークスペース・フォルダの中だけで作業し、依頼された資料・ドキュメント・"
    u"コードなどを実ファイルとして作成・整理する。\n"
    u"\n"
    u"進め方:\n"
    u"- 必要なら list_dir / read_file で既存内容を把握してから作業する\n"
    u"- 最新情報・事実確認・調べ物が必要なら web_search、特定 URL の内容が必要なら fetch_url "
    u"を使う\n"
    u"- 成果物は write_file で実ファイルとして書き出す（Markdown / テキスト / CSV / HTML "
    u"など適切な形式で）\n"
    u"- 複数ファイルやフォルダ構成が適切ならそう作る（make_dir）\n"
    u"- 既存ファイルを壊さない。上書きが必要なときは事前に read_file で確認する\n"
    u"- 文章は日本語。内容は具体的で実用的に、空のテンプレートで済ませない\n"
    u"- すべて完了したら、ツールを呼ばず、作成したファイルと要点を日本語で簡潔に最終報告する"_s;

TEST_F(WorkspaceAgentTest, PlansCallsToolsAsksForOneReviewAndReports) {
    // The plan arrives inside a fenced json block. The agent extracts the array and logs it as a
    // numbered list.
    gateway.enqueue(chatPath,
                    ScriptedReply::chatContent(u"```json\n[\"確認する\", \"書く\"]\n```"_s));
    gateway.enqueue(chatPath, calls({call(u"c1"_s, u"list_dir"_s, {{u"path"_s, u"."_s}})},
                                    u"まず確認します"_s));
    gateway.enqueue(chatPath, writeReport(u"c2"_s));
    // This tool-free reply comes after a write, so it is not final. It stays in the history and is
    // answered with the review request, which is why the run takes five heavy rounds.
    gateway.enqueue(chatPath, ScriptedReply::chatContent(u"できました"_s));
    gateway.enqueue(chatPath, ScriptedReply::toolCall(u"c3"_s, u"read_file"_s,
                                                      {{u"path"_s, u"out/report.md"_s}}));
    gateway.enqueue(chatPath, ScriptedReply::chatContent(u"report.md を作成しました"_s));
    // Makes the first list_dir result "old.txt (3 bytes)".
    workspace.write(u"old.txt"_s, "old");

    auto agent = makeAgent();
    agent->setWorkspace(workspace.root());
    QList<std::optional<QString>> progress;
    QObject::connect(agent.get(), &WorkspaceAgent::progressTextChanged, agent.get(),
                     [&] { progress.append(agent->progressText()); });

    const QString task = u"報告書を書いて"_s;
    EXPECT_EQ(runTask(agent->run(task)), u"report.md を作成しました"_s);
    EXPECT_EQ(agent->lastSummary(), u"report.md を作成しました"_s);
    EXPECT_FALSE(agent->isRunning());
    EXPECT_EQ(agent->progressText(), std::nullopt);
    EXPECT_EQ(expressions, (QStringList{u"working"_s, u"happy"_s}));
    EXPECT_EQ(workspace.read(u"out/report.md"_s), u"# 報告"_s.toUtf8());
    // Shows the planning state, then one entry per round out of the 24-round cap, then nullopt at
    // the end. The review round counts like any other round.
    EXPECT_EQ(progress,
              (QList<std::optional<QString>>{u"計画中…"_s, u"ラウンド 1/24"_s, u"ラウンド 2/24"_s,
                                             u"ラウンド 3/24"_s, u"ラウンド 4/24"_s,
                                             u"ラウンド 5/24"_s, std::nullopt}));
    // Assistant text sent with tool calls is logged as a thought. The intermediate reply and the
    // review request produce no entry.
    EXPECT_EQ(linesOf(agent->log()),
              (QList<std::pair<Kind, QString>>{
                  {Kind::thought, u"ワークスペース: "_s + workspace.root()},
                  {Kind::user, task},
                  {Kind::plan, u"1. 確認する\n2. 書く"_s},
                  {Kind::thought, u"まず確認します"_s},
                  {Kind::tool, u"📂 一覧: ."_s},
                  {Kind::tool, u"✍️ 新規作成: out/report.md (4 文字)"_s},
                  {Kind::tool, u"📄 読込: out/report.md"_s},
                  {Kind::final, u"report.md を作成しました"_s},
              }));

    const QList<QJsonObject> light = requestsFor(u"light"_s);
    ASSERT_EQ(light.size(), 1);
    // The planning request carries no tool list and a single user message.
    EXPECT_FALSE(light[0].contains(u"tools"));
    EXPECT_EQ(light[0].value(u"messages").toArray(),
              (QJsonArray{QJsonObject{
                  {u"role"_s, u"user"_s},
                  {u"content"_s,
                   u"次の依頼を実行するための手順を3〜7個の短い箇条書きに分解してください。\n"
                   u"出力は手順の配列のみを表す JSON（例: [\"手順1\", \"手順2\"]）。説明文は不要。"
                   u"\n\n依頼: 報告書を書いて"_s}}}));

    const QList<QJsonObject> heavy = requestsFor(u"heavy"_s);
    ASSERT_EQ(heavy.size(), 5);
    for (const QJsonObject& request : heavy) {
        // Every round offers the agent list, which has no ask_user, and allows parallel tool
        // calls.
        EXPECT_EQ(request.value(u"tools").toArray(), agentToolDefinitions());
        EXPECT_TRUE(request.value(u"parallel_tool_calls").toBool());
    }
    // Round 1 holds only the system prompt with the plan appended and the user task prefixed by
    // the workspace path.
    const QJsonArray first = heavyMessages(0);
    ASSERT_EQ(first.size(), 2);
    EXPECT_EQ(first[0].toObject(),
              (QJsonObject{{u"role"_s, u"system"_s},
                           {u"content"_s,
                            basePrompt + u"\n\n作業計画（目安。状況に応じて柔軟に調整してよい）:\n"
                                         u"1. 確認する\n2. 書く"_s}}));
    EXPECT_EQ(first[1].toObject(),
              (QJsonObject{{u"role"_s, u"user"_s},
                           {u"content"_s, u"ワークスペース: "_s + workspace.root() +
                                              u"\n\n依頼: 報告書を書いて"_s}}));
    const QJsonArray second = heavyMessages(1);
    // Round 2 has the system and user messages, the assistant message with call c1 and its text,
    // then the tool result for c1.
    ASSERT_EQ(second.size(), 4);
    EXPECT_EQ(second[2].toObject().value(u"content").toString(), u"まず確認します"_s);
    EXPECT_EQ(second[3].toObject(), (QJsonObject{{u"role"_s, u"tool"_s},
                                                 {u"tool_call_id"_s, u"c1"_s},
                                                 {u"content"_s, u"old.txt (3 bytes)"_s}}));
    const QJsonArray fourth = heavyMessages(3);
    // Round 4 has eight messages: two per earlier tool round, the kept reply, and the review
    // request as a user message.
    ASSERT_EQ(fourth.size(), 8);
    EXPECT_EQ(fourth[6].toObject().value(u"content").toString(), u"できました"_s);
    EXPECT_EQ(
        fourth[7].toObject(),
        (QJsonObject{{u"role"_s, u"user"_s},
                     {u"content"_s,
                      u"作成した成果物を read_file で読み直し、体裁・抜けを確認して、必要なら "
                      u"write_file で修正してください。問題なければそのまま最終報告してくだ"
                      u"さい。"_s}}));
    // The read_file result in the final round is the content just written, which shows the file
    // reached disk.
    EXPECT_EQ(heavyMessages(4).last().toObject().value(u"content").toString(), u"# 報告"_s);
}

TEST_F(WorkspaceAgentTest, AFailedPlanIsSilentAndNotRetried) {
    // The first plan fails with 503, which is retried elsewhere but not for plans. The second
    // run's plan reply is plain text that is not a JSON array. Both runs go on without a plan.
    gateway.enqueue(chatPath, ScriptedReply::error(503, u"busy 503"_s));
    gateway.enqueue(chatPath, ScriptedReply::chatContent(u"一つめ"_s));
    gateway.enqueue(chatPath, ScriptedReply::chatContent(u"これは計画ではありません"_s));
    gateway.enqueue(chatPath, ScriptedReply::chatContent(u"二つめ"_s));
    auto agent = makeAgent();
    agent->setWorkspace(workspace.root());

    EXPECT_EQ(runTask(agent->run(u"a"_s)), u"一つめ"_s);
    EXPECT_EQ(runTask(agent->run(u"b"_s)), u"二つめ"_s);
    EXPECT_EQ(requestsFor(u"light"_s).size(), 2);
    EXPECT_TRUE(waits.isEmpty());
    // Each run makes one heavy request, so indices 0 and 1 are the two runs.
    for (qsizetype run : {0, 1}) {
        EXPECT_EQ(heavyMessages(run)[0].toObject().value(u"content").toString(), basePrompt);
    }
    for (const AgentLogEntry& entry : agent->log())
        EXPECT_NE(entry.kind, Kind::plan);
}

TEST_F(WorkspaceAgentTest, AToolCallInRound24EndsAtTheLimit) {
    for (const bool wrote : {false, true}) {
        SCOPED_TRACE(wrote);
        // A fresh gateway per case keeps one case's fallback and queue out of the next.
        test::ScriptedGateway limitGateway;
        routeTo(limitGateway);
        limitGateway.enqueue(chatPath, noPlan());
        if (wrote)
            limitGateway.enqueue(chatPath, writeReport());
        limitGateway.setFallback(chatPath, listRoot());
        expressions.clear();
        auto agent = makeAgent();
        agent->setWorkspace(workspace.root());

        const QString summary = runTask(agent->run(u"終わらない作業"_s));
        EXPECT_EQ(summary, roundLimitSummary(wrote));
        // 1 planning request plus one request per round, 24 in all. The write, when present, is
        // one of the 24 tool log entries.
        EXPECT_EQ(limitGateway.requests(chatPath).size(), 1 + 24);
        EXPECT_EQ(agent->log().last().kind, Kind::error);
        EXPECT_EQ(agent->log().last().text, summary);
        EXPECT_EQ(
            std::count_if(agent->log().begin(), agent->log().end(),
                          [](const AgentLogEntry& entry) { return entry.kind == Kind::tool; }),
            24);
        EXPECT_EQ(expressions, (QStringList{u"working"_s, u"troubled"_s}));
    }
}

TEST_F(WorkspaceAgentTest, AToolFreeReplyInRound24IsFinalWithoutReview) {
    gateway.enqueue(chatPath, noPlan());
    // 22 list_dir rounds and the write fill rounds 1 to 23, so round 24 is the last one.
    for (int round = 1; round <= 22; ++round)
        gateway.enqueue(chatPath, listRoot());
    gateway.enqueue(chatPath, writeReport());
    gateway.enqueue(chatPath, ScriptedReply::chatContent(u"ぎりぎり完成"_s));
    auto agent = makeAgent();
    agent->setWorkspace(workspace.root());

    EXPECT_EQ(runTask(agent->run(u"x"_s)), u"ぎりぎり完成"_s);
    EXPECT_EQ(requestsFor(u"heavy"_s).size(), 24);
    // Round 24 ends with the write's tool result. No review request was inserted, and the
    // tool-free reply there is final.
    EXPECT_EQ(heavyMessages(23).last().toObject().value(u"role").toString(), u"tool"_s);
}

TEST_F(WorkspaceAgentTest, ACallWithoutIdIsSkippedAndResultsAreCutAt8000Characters) {
    // 8,000 characters is exactly the limit and passes unchanged, while 8,001 is cut.
    workspace.write(u"exact.txt"_s, QByteArray(8'000, 'a'));
    workspace.write(u"over.txt"_s, QByteArray(8'001, 'b'));
    gateway.enqueue(chatPath, noPlan());
    QJsonObject withoutID = call(u"x"_s, u"list_dir"_s, {{u"path"_s, u"."_s}});
    withoutID.remove(u"id"_s);
    gateway.enqueue(chatPath,
                    calls({withoutID, call(u"r1"_s, u"read_file"_s, {{u"path"_s, u"exact.txt"_s}}),
                           call(u"r2"_s, u"read_file"_s, {{u"path"_s, u"over.txt"_s}})}));
    gateway.enqueue(chatPath, ScriptedReply::chatContent(u"読みました"_s));
    auto agent = makeAgent();
    agent->setWorkspace(workspace.root());

    EXPECT_EQ(runTask(agent->run(u"x"_s)), u"読みました"_s);
    const QJsonArray messages = heavyMessages(1);
    // The messages are system, user, the assistant message with all three calls, and tool results
    // for r1 and r2 only. The call without an id gets no tool message.
    ASSERT_EQ(messages.size(), 5);
    EXPECT_EQ(messages[2].toObject().value(u"tool_calls").toArray().size(), 3);
    EXPECT_EQ(messages[3].toObject().value(u"tool_call_id").toString(), u"r1"_s);
    EXPECT_EQ(messages[3].toObject().value(u"content").toString(), QString(8'000, u'a'));
    EXPECT_EQ(messages[4].toObject().value(u"tool_call_id").toString(), u"r2"_s);
    EXPECT_EQ(messages[4].toObject().value(u"content").toString(),
              QString(8'000, u'b') + u"…（省略）"_s);
}

TEST_F(WorkspaceAgentTest, OldToolResultsAreCompactedOnceTheConversationGrowsLarge) {
    // "\n見出し\n" is 5 characters, so each result is exactly 8,000 characters and is not cut. Seven
    // results total 56,000 characters and eight total 64,000.
    workspace.write(u"part.txt"_s, "\n見出し\n" + QByteArray(8'000 - 5, 'x'));
    gateway.enqueue(chatPath, noPlan());
    for (int round = 1; round <= 8; ++round) {
        gateway.enqueue(chatPath, ScriptedReply::toolCall(u"r%1"_s.arg(round), u"read_file"_s,
                                                          {{u"path"_s, u"part.txt"_s}}));
    }
    gateway.enqueue(chatPath, ScriptedReply::chatContent(u"まとめました"_s));
    auto agent = makeAgent();
    agent->setWorkspace(workspace.root());

    EXPECT_EQ(runTask(agent->run(u"x"_s)), u"まとめました"_s);
    // Round 8 still had less than 60,000 characters; round 9 has more, in 18 messages.
    EXPECT_EQ(heavyMessages(7)[3].toObject().value(u"content").toString().size(), 8'000);
    const QJsonArray messages = heavyMessages(8);
    ASSERT_EQ(messages.size(), 18);
    // Tool results sit at odd indices after the system and user messages. The five oldest are
    // replaced by a marker carrying 見出し, the text after the leading empty line.
    for (qsizetype i = 3; i < 12; i += 2) {
        EXPECT_EQ(messages[i].toObject().value(u"content").toString(), u"（実行済み: 見出し）"_s)
            << i;
    }
    // The three newest results keep their full 8,000 characters.
    for (qsizetype i = 13; i < 18; i += 2)
        EXPECT_EQ(messages[i].toObject().value(u"content").toString().size(), 8'000) << i;
    // Compaction touches only tool results, not the system prompt.
    EXPECT_EQ(messages[0].toObject().value(u"content").toString(), basePrompt);
}

TEST_F(WorkspaceAgentTest, TwoTimeOutsThenSuccessLogTwoRetries) {
    gateway.enqueue(chatPath, noPlan());
    ScriptedReply slow = ScriptedReply::chatContent(u"late"_s);
    // 3 s is far beyond the 300 ms chat timeout, so each of these two replies counts as a timeout.
    slow.delay = 3s;
    gateway.enqueue(chatPath, slow);
    gateway.enqueue(chatPath, slow);
    gateway.enqueue(chatPath, ScriptedReply::chatContent(u"間に合いました"_s));
    auto agent = makeAgent(OpenAITimeouts{.chat = 300ms});
    agent->setWorkspace(workspace.root());

    EXPECT_EQ(runTask(agent->run(u"x"_s)), u"間に合いました"_s);
    // The first retry waits 1 s and the second 4 s, and each is logged as a thought numbered out
    // of 2.
    EXPECT_EQ(waits, (QList<std::chrono::milliseconds>{1s, 4s}));
    EXPECT_EQ(requestsFor(u"heavy"_s).size(), 3);
    QStringList thoughts;
    for (const AgentLogEntry& entry : agent->log()) {
        if (entry.kind == Kind::thought)
            thoughts.append(entry.text);
    }
    EXPECT_EQ(thoughts, (QStringList{u"ワークスペース: "_s + workspace.root(),
                                     u"（通信エラー、1秒後に再試行 1/2）"_s,
                                     u"（通信エラー、4秒後に再試行 2/2）"_s}));
}

TEST_F(WorkspaceAgentTest, OnlyTransientErrorsAreRetried) {
    ScriptedReply dropped = ScriptedReply::chatContent(QString(2'000, u'x'));
    dropped.dropConnection = true;
    struct Case {
        ScriptedReply reply;
        bool transient;
        QString summary;
    };
    // A 400 whose message mentions 429 counts as transient, while other 400s and the 501 do not. A
    // 504 with an empty body is described by its status code. A dropped connection is also
    // transient.
    const Case cases[] = {
        {ScriptedReply::error(503, u"upstream 503"_s), true,
         u"（エラー: API エラー: upstream 503）"_s},
        {ScriptedReply::error(400, u"slow down (429)"_s), true,
         u"（エラー: API エラー: slow down (429)）"_s},
        {ScriptedReply::error(502, u"Bad Gateway"_s), true,
         u"（エラー: API エラー: Bad Gateway）"_s},
        {ScriptedReply::error(503, u"overloaded"_s), true, u"（エラー: API エラー: overloaded）"_s},
        {ScriptedReply{.status = 504, .body = {}}, true, u"（エラー: API エラー: HTTP 504）"_s},
        {ScriptedReply::error(400, u"max_tokens must be at most 5000"_s), false,
         u"（エラー: API エラー: max_tokens must be at most 5000）"_s},
        {ScriptedReply::error(501, u"not implemented"_s), false,
         u"（エラー: API エラー: not implemented）"_s},
        {ScriptedReply::error(400, u"invalid request"_s), false,
         u"（エラー: API エラー: invalid request）"_s},
        {dropped, true, u"（エラー: ネットワーク接続が切れました。）"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.summary.toStdString());
        test::ScriptedGateway failing;
        routeTo(failing);
        failing.enqueue(chatPath, noPlan());
        failing.setFallback(chatPath, c.reply);
        waits.clear();
        expressions.clear();
        auto agent = makeAgent();
        agent->setWorkspace(workspace.root());

        EXPECT_EQ(runTask(agent->run(u"x"_s)), c.summary);
        // Transient errors make the first attempt plus two retries. The plan adds one request
        // either way.
        EXPECT_EQ(failing.requests(chatPath).size(), 1 + (c.transient ? 3 : 1));
        EXPECT_EQ(waits.size(), c.transient ? 2 : 0);
        // Reuses the entry's own id so the comparison checks only the kind and the text.
        EXPECT_EQ(agent->log().last(),
                  (AgentLogEntry{agent->log().last().id, Kind::error, c.summary}));
        EXPECT_EQ(expressions, (QStringList{u"working"_s, u"troubled"_s}));
    }
}

TEST_F(WorkspaceAgentTest, AnUnreachableGatewayIsRetriedThenReported) {
    QTcpServer closed;
    // Listening and then closing reserves a local port number on which nothing accepts
    // connections.
    closed.listen(QHostAddress::LocalHost);
    config.gatewayBaseURL = u"http://127.0.0.1:%1/v1"_s.arg(closed.serverPort());
    closed.close();
    ModelRouter::shared().configure(config);
    auto agent = makeAgent();
    agent->setWorkspace(workspace.root());

    // Connection failures follow the same two-retry schedule as transient HTTP errors.
    EXPECT_EQ(runTask(agent->run(u"x"_s)), u"（エラー: サーバに接続できませんでした。）"_s);
    EXPECT_EQ(waits, (QList<std::chrono::milliseconds>{1s, 4s}));
}

TEST_F(WorkspaceAgentTest, StopDuringARetryWaitEndsWithStopped) {
    gateway.enqueue(chatPath, noPlan());
    gateway.setFallback(chatPath, ScriptedReply::error(503, u"503"_s));
    auto agent = makeAgent();
    agent->setWorkspace(workspace.root());
    // Cancels during the first retry wait, so no second round request is sent.
    duringWait = [&] { agent->cancel(); };

    EXPECT_EQ(runTask(agent->run(u"x"_s)), u"（停止しました）"_s);
    EXPECT_EQ(requestsFor(u"heavy"_s).size(), 1);
    EXPECT_EQ(agent->log().last().text, u"（停止しました）"_s);
    EXPECT_EQ(agent->log().last().kind, Kind::error);
    EXPECT_EQ(agent->lastSummary(), u"（停止しました）"_s);
    EXPECT_EQ(expressions, (QStringList{u"working"_s, u"troubled"_s}));
}

TEST_F(WorkspaceAgentTest, RealRetryWaitsLastTheirTimeAndStopEndsThemAtOnce) {
    gateway.enqueue(chatPath, noPlan());
    gateway.setFallback(chatPath, ScriptedReply::error(503, u"503"_s));
    // Passes the real waitUnlessCancelled, so the 1 s wait actually elapses before the second
    // attempt.
    auto agent = makeAgent({}, waitUnlessCancelled);
    agent->setWorkspace(workspace.root());
    // Cancels 300 ms into the 4 s wait, once the retry thought announcing it has been logged.
    QObject::connect(agent.get(), &WorkspaceAgent::logChanged, agent.get(), [&] {
        if (agent->log().last().text.contains(u"4秒後"_s))
            QTimer::singleShot(300ms, agent.get(), [&] { agent->cancel(); });
    });

    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(runTask(agent->run(u"x"_s)), u"（停止しました）"_s);
    // Timers may fire up to 5 % early.
    EXPECT_GE(elapsed.elapsed(), 1'200);
    EXPECT_LT(elapsed.elapsed(), 3'500);
    EXPECT_EQ(requestsFor(u"heavy"_s).size(), 2);
}

TEST_F(WorkspaceAgentTest, StopDuringThePlanEndsWithoutATroubledFace) {
    ScriptedReply slowPlan = ScriptedReply::chatContent(u"[\"a\"]"_s);
    slowPlan.delay = 5s;
    gateway.enqueue(chatPath, slowPlan);
    auto agent = makeAgent();
    agent->setWorkspace(workspace.root());

    // The plan reply is delayed 5 s, so cancelling once its request arrives stops the run before
    // any round.
    EXPECT_EQ(interruptedRun(
                  *agent, [&] { return gateway.requests(chatPath).size() == 1; },
                  [&] { agent->cancel(); }),
              u"（停止しました）"_s);
    // Stopping during the plan shows no troubled face, unlike stops later in the run.
    EXPECT_EQ(expressions, QStringList{u"working"_s});
    EXPECT_EQ(agent->log().last().text, u"（停止しました）"_s);
    EXPECT_TRUE(requestsFor(u"heavy"_s).isEmpty());
    EXPECT_FALSE(agent->isRunning());
}

TEST_F(WorkspaceAgentTest, StopDuringAToolAbortsItAndRunsNoFurtherCall) {
    ScriptedReply slowPage{.body = "<p>slow</p>", .contentType = "text/html", .delay = 5s};
    gateway.enqueue(u"/slow"_s, slowPage);
    gateway.enqueue(chatPath, noPlan());
    gateway.enqueue(chatPath,
                    calls({call(u"f"_s, u"fetch_url"_s, {{u"url"_s, gateway.url(u"/slow"_s)}}),
                           call(u"l"_s, u"list_dir"_s, {{u"path"_s, u"."_s}})}));
    // Set before makeAgent so that the agent's config carries it for the fetch of the gateway's
    // own URL.
    config.allowLocalFetch = true;
    auto agent = makeAgent();
    agent->setWorkspace(workspace.root());

    EXPECT_EQ(interruptedRun(
                  *agent, [&] { return gateway.requests(u"/slow"_s).size() == 1; },
                  [&] { agent->cancel(); }),
              u"（停止しました）"_s);
    QStringList tools;
    for (const AgentLogEntry& entry : agent->log()) {
        if (entry.kind == Kind::tool)
            tools.append(entry.text);
    }
    // The only tool entry is the cancellation notice, so the list_dir call after the fetch never
    // ran.
    EXPECT_EQ(tools, QStringList{u"⚠️ キャンセルしました"_s});
    EXPECT_EQ(expressions, (QStringList{u"working"_s, u"troubled"_s}));
}

TEST_F(WorkspaceAgentTest, ARunNeedsAWorkspaceACredentialAndNoOtherRun) {
    auto agent = makeAgent();
    // Without a workspace, the run returns an empty string and logs one error.
    EXPECT_EQ(runTask(agent->run(u"x"_s)), QString());
    EXPECT_EQ(linesOf(agent->log()),
              (QList<std::pair<Kind, QString>>{{Kind::error, u"先にワークスペースを選んでね"_s}}));

    // Only the agent's config loses its credential. The router still points at the gateway, yet no
    // request is sent.
    config = AppConfig{};
    auto withoutCredential = makeAgent();
    withoutCredential->setWorkspace(workspace.root());
    EXPECT_EQ(runTask(withoutCredential->run(u"x"_s)), QString());
    EXPECT_EQ(withoutCredential->log().last(),
              (AgentLogEntry{withoutCredential->log().last().id, Kind::error,
                             OpenAIError::noAPIKey().description()}));
    EXPECT_FALSE(withoutCredential->isRunning());
    EXPECT_EQ(withoutCredential->lastSummary(), std::nullopt);
    EXPECT_TRUE(expressions.isEmpty());
    EXPECT_TRUE(gateway.requests().isEmpty());

    // Missing because the configuration file could not be read: the file is named instead.
    config.fileProblem = u"設定ファイルを読み込めませんでした: /home/u/.config/kiroa/config.json"_s;
    auto unreadableConfig = makeAgent();
    unreadableConfig->setWorkspace(workspace.root());
    // When fileProblem is set, the log names that problem instead of the missing-key message.
    EXPECT_EQ(runTask(unreadableConfig->run(u"x"_s)), QString());
    EXPECT_EQ(unreadableConfig->log().last().text, *config.fileProblem);
    config.fileProblem.reset();

    ScriptedReply slowPlan = noPlan();
    slowPlan.delay = 300ms;
    gateway.enqueue(chatPath, slowPlan);
    gateway.enqueue(chatPath, ScriptedReply::chatContent(u"一度だけ"_s));
    config.gatewayBaseURL = gateway.baseURL();
    config.gatewayToken = gateway.token();
    auto busy = makeAgent();
    busy->setWorkspace(workspace.root());
    // The first run is held up by a 300 ms plan reply while the second is attempted.
    QCoro::Task<QString> first = busy->run(u"first"_s);
    const qsizetype logSize = busy->log().size();
    // A second run while one is active returns empty at once and logs nothing.
    EXPECT_EQ(runTask(busy->run(u"second"_s)), QString());
    EXPECT_EQ(busy->log().size(), logSize);
    EXPECT_EQ(runTask(std::move(first)), u"一度だけ"_s);
}

TEST_F(WorkspaceAgentTest, RepliesWithoutToolsOrTextStillEnd) {
    struct Case {
        QJsonObject message;
        QString summary;
    };
    // A missing content with no usable tool calls gets a default summary, and a tool_calls value
    // that is not an array is ignored. An empty string is kept as an empty summary rather than
    // replaced.
    const Case cases[] = {
        {{{u"role"_s, u"assistant"_s}}, u"完了しました"_s},
        {{{u"role"_s, u"assistant"_s}, {u"content"_s, QJsonValue()}, {u"tool_calls"_s, u"junk"_s}},
         u"完了しました"_s},
        {{{u"role"_s, u"assistant"_s}, {u"content"_s, u""_s}}, QString()},
    };
    // One agent serves every case, which shows a finished run leaves it ready for the next.
    auto agent = makeAgent();
    agent->setWorkspace(workspace.root());
    for (const Case& c : cases) {
        gateway.enqueue(chatPath, noPlan());
        gateway.enqueue(chatPath, ScriptedReply::chatMessage(c.message));
        EXPECT_EQ(runTask(agent->run(u"x"_s)), c.summary);
        EXPECT_EQ(agent->log().last().kind, Kind::final);
        EXPECT_EQ(agent->lastSummary(), c.summary);
    }
}

TEST_F(WorkspaceAgentTest, TheWorkspaceIsRememberedAcrossAgents) {
    auto agent = makeAgent();
    EXPECT_EQ(agent->workspace(), std::nullopt);
    int changes = 0;
    QObject::connect(agent.get(), &WorkspaceAgent::workspaceChanged, agent.get(),
                     [&] { ++changes; });
    agent->setWorkspace(workspace.root());
    // Setting the workspace emits workspaceChanged once.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(agent->workspace(), workspace.root());

    auto restored = makeAgent();
    EXPECT_EQ(restored->workspace(), workspace.root());
    // The workspace path is restored for a new agent, but the log is not.
    EXPECT_TRUE(restored->log().isEmpty());

    const QString gone = workspace.path(u"gone"_s);
    QDir().mkpath(gone);
    restored->setWorkspace(gone);
    QDir().rmdir(gone);
    // A stored folder that no longer exists is not restored, although the stored setting still
    // holds its path.
    EXPECT_EQ(makeAgent()->workspace(), std::nullopt);
    EXPECT_EQ(openUserDefaults(workspace.home().paths())->value(u"KiroaWorkspacePath"_s).toString(),
              gone);
}

TEST_F(WorkspaceAgentTest, AnAgentDestroyedDuringARunIsLeftAlone) {
    gateway.enqueue(chatPath, noPlan());
    ScriptedReply slow = ScriptedReply::chatContent(u"late"_s);
    slow.delay = 5s;
    gateway.enqueue(chatPath, slow);
    auto agent = makeAgent();
    agent->setWorkspace(workspace.root());

    // Destroying the agent while a 5 s reply is pending still lets the task finish with the
    // stopped summary.
    EXPECT_EQ(
        interruptedRun(
            *agent, [&] { return requestsFor(u"heavy"_s).size() == 1; }, [&] { agent.reset(); }),
        u"（停止しました）"_s);
}

}  // namespace
}  // namespace kiroa
