// The unattended agent task of the real executable against the standalone scripted gateway.
#include "support/TempHome.h"
#include "support/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

using namespace Qt::StringLiterals;

// The same token is written into both the gateway script and kiroa's config; the first request
// must carry it as a Bearer header.
const QString token = u"e2e-token"_s;

// Wraps one assistant message as a status-200 reply with a single choice at index 0, the form the
// gateway replays.
QJsonObject completion(const QJsonObject& message) {
    return {{u"status"_s, 200},
            {u"body"_s,
             QJsonObject{{u"choices"_s,
                          QJsonArray{QJsonObject{{u"index"_s, 0}, {u"message"_s, message}}}}}}};
}

QJsonObject content(const QString& text) {
    return completion({{u"role"_s, u"assistant"_s}, {u"content"_s, text}});
}

// The arguments are serialized to a compact JSON string, because tool calls carry arguments as
// text; content is an explicit null, as in a reply that only calls tools.
QJsonObject toolCall(const QString& id, const QString& name, const QJsonObject& arguments) {
    const QJsonObject call{
        {u"id"_s, id},
        {u"type"_s, u"function"_s},
        {u"function"_s,
         QJsonObject{{u"name"_s, name},
                     {u"arguments"_s, QString::fromUtf8(QJsonDocument(arguments).toJson(
                                          QJsonDocument::Compact))}}}};
    return completion({{u"role"_s, u"assistant"_s},
                       {u"content"_s, QJsonValue()},
                       {u"tool_calls"_s, QJsonArray{call}}});
}

// The scripted-gateway program, answering chat completions from `replies`.
class GatewayProcess final {
public:
    // Every request the gateway receives is appended to requests.jsonl under the temporary home,
    // for requests() to read later.
    GatewayProcess(const test::TempHome& home, const QJsonArray& replies)
        : recordPath(home.path(u"gateway/requests.jsonl"_s)) {
        const QJsonObject script{
            {u"token"_s, token},
            {u"routes"_s, QJsonObject{{u"/v1/chat/completions"_s, replies}}},
        };
        home.write(u"gateway/script.json"_s, QJsonDocument(script).toJson());
        process.start(
            QStringLiteral(SCRIPTED_GATEWAY_EXECUTABLE),
            {u"--script"_s, home.path(u"gateway/script.json"_s), u"--record"_s, recordPath});
        // Waits until the gateway prints its first line, or until a 10-second wait brings no data.
        // Only a line starting with "PORT " sets the port; otherwise it stays 0, which the tests
        // reject with ASSERT_GT.
        while (!process.canReadLine() && process.waitForReadyRead(10'000)) {
        }
        const QByteArray line = process.readLine().trimmed();
        if (line.startsWith("PORT "))
            port = line.mid(5).toInt();
    }
    ~GatewayProcess() {
        // The gateway is terminated, with up to 5 seconds to exit, so it does not outlive the
        // test.
        process.terminate();
        process.waitForFinished(5'000);
    }

    QString baseURL() const { return u"http://127.0.0.1:%1/v1"_s.arg(port); }
    // Reads one JSON object per line. A missing file gives an empty list, and a line that is not
    // an object becomes an empty object instead of being skipped.
    QList<QJsonObject> requests() const {
        QFile file(recordPath);
        QList<QJsonObject> recorded;
        if (!file.open(QIODevice::ReadOnly))
            return recorded;
        while (!file.atEnd())
            recorded.append(QJsonDocument::fromJson(file.readLine()).object());
        return recorded;
    }

    int port = 0;

private:
    QString recordPath;
    QProcess process;
};

struct KiroaRun {
    int exitCode = -1;
    QByteArray standardError;
    QByteArray standardOutput;
};

// Runs kiroa with `variables` in `home`, without any display.
KiroaRun runKiroa(const test::TempHome& home, const QMap<QString, QString>& variables,
                  bool offscreen) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Display, gateway, key and workspace variables inherited from the developer's shell are
    // removed, so that only the temporary home's files and `variables` steer the run.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                             "KIROA_GATEWAY_BASE_URL", "OPENAI_API_KEY", "KIROA_WORKSPACE"}) {
        environment.remove(QString::fromLatin1(name));
    }
    // HOME points into the temporary home, so config.json and the user defaults are read from
    // there.
    environment.insert(u"HOME"_s, home.path());
    if (offscreen)
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    for (auto it = variables.cbegin(); it != variables.cend(); ++it)
        environment.insert(it.key(), it.value());
    QProcess kiroa;
    kiroa.setProcessEnvironment(environment);
    kiroa.start(QStringLiteral(KIROA_EXECUTABLE), {});
    KiroaRun run;
    // A run that exceeds 60 seconds or crashes returns exitCode −1 with empty output, which the
    // tests' exit-code assertion reports.
    if (!kiroa.waitForFinished(60'000) || kiroa.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = kiroa.exitCode();
    run.standardError = kiroa.readAllStandardError();
    run.standardOutput = kiroa.readAllStandardOutput();
    return run;
}

void writeConfig(const test::TempHome& home, const GatewayProcess& gateway) {
    home.write(u".config/kiroa/config.json"_s,
               QJsonDocument(QJsonObject{{u"gateway_base_url"_s, gateway.baseURL()},
                                         {u"gateway_token"_s, token}})
                   .toJson());
}

QStringList rolesOf(const QJsonArray& messages) {
    QStringList roles;
    for (const QJsonValue& message : messages)
        roles.append(message[u"role"].toString());
    return roles;
}

// The parameter says whether QT_QPA_PLATFORM=offscreen is set; false leaves no platform variable
// at all.
class AgentTaskMode : public ::testing::TestWithParam<bool> {};

TEST_P(AgentTaskMode, PlansWritesAReportReviewsItAndPrintsTheResult) {
    test::TempHome home;
    home.write(u"ws/notes.txt"_s, "メモ");
    const QString report = u"# 調査報告\n\n- 要点\n"_s;
    const QString finalText = u"reports/report.md に報告書を作成しました。"_s;
    // The six replies are consumed in order: the plan, list_dir, write_file, a plain answer, then
    // read_file for the review kiroa asks for, and finally the result text.
    GatewayProcess gateway(
        home, QJsonArray{
                  content(u"[\"フォルダを確認\", \"報告書を書く\"]"_s),
                  toolCall(u"call_1"_s, u"list_dir"_s, {{u"path"_s, u"."_s}}),
                  toolCall(u"call_2"_s, u"write_file"_s,
                           {{u"path"_s, u"reports/report.md"_s}, {u"content"_s, report}}),
                  content(u"書きました"_s),
                  toolCall(u"call_3"_s, u"read_file"_s, {{u"path"_s, u"reports/report.md"_s}}),
                  content(finalText),
              });
    ASSERT_GT(gateway.port, 0);
    writeConfig(home, gateway);

    const KiroaRun run = runKiroa(home,
                                  {{u"KIROA_AGENT_TASK"_s, u"調査報告書を作って"_s},
                                   {u"KIROA_WORKSPACE"_s, home.path(u"ws"_s)}},
                                  GetParam());
    ASSERT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    // The result goes only to standard error, after a header line; standard output must stay
    // empty.
    EXPECT_EQ(run.standardError, (u"\n=== AGENT RESULT ===\n"_s + finalText + u"\n"_s).toUtf8());
    EXPECT_TRUE(run.standardOutput.isEmpty());
    EXPECT_EQ(home.read(u"ws/reports/report.md"_s), report.toUtf8());

    const QList<QJsonObject> requests = gateway.requests();
    ASSERT_EQ(requests.size(), 6);
    // Only the planning request uses the "light" model and offers no tools. Every later request
    // uses "heavy" and offers these seven tools, and ask_user is not among them.
    const QJsonObject plan = requests[0][u"json"].toObject();
    EXPECT_EQ(plan[u"model"].toString(), u"light"_s);
    EXPECT_FALSE(plan.contains(u"tools"));
    EXPECT_EQ(requests[0][u"headers"][u"authorization"].toString(), u"Bearer "_s + token);
    QStringList toolNames;
    for (const QJsonValue& tool : requests[1][u"json"][u"tools"].toArray())
        toolNames.append(tool[u"function"][u"name"].toString());
    EXPECT_EQ(toolNames,
              (QStringList{u"fetch_url"_s, u"web_search"_s, u"generate_image"_s, u"list_dir"_s,
                           u"read_file"_s, u"write_file"_s, u"make_dir"_s}));
    for (qsizetype i = 1; i < requests.size(); ++i)
        EXPECT_EQ(requests[i][u"json"][u"model"].toString(), u"heavy"_s) << i;

    const QJsonArray messages = requests[5][u"json"][u"messages"].toArray();
    // The roles show the injected user message at index 7, sent after the assistant's first plain
    // answer, which is why a sixth request exists.
    EXPECT_EQ(rolesOf(messages),
              (QStringList{u"system"_s, u"user"_s, u"assistant"_s, u"tool"_s, u"assistant"_s,
                           u"tool"_s, u"assistant"_s, u"user"_s, u"assistant"_s, u"tool"_s}));
    // The plan's steps are appended to the system prompt as a numbered list.
    EXPECT_TRUE(messages[0][u"content"].toString().endsWith(
        u"作業計画（目安。状況に応じて柔軟に調整してよい）:\n1. フォルダを確認\n2. 報告書を書く"_s));
    EXPECT_EQ(messages[1][u"content"].toString(),
              u"ワークスペース: "_s + home.path(u"ws"_s) + u"\n\n依頼: 調査報告書を作って"_s);
    // list_dir reports sizes in bytes: "メモ" is 2 characters but 6 UTF-8 bytes. write_file counts
    // characters: the report has 13. read_file returns the content verbatim.
    const QStringList toolResults = {u"notes.txt (6 bytes)"_s,
                                     u"新規作成: reports/report.md (13 文字)"_s, report};
    const QStringList callIDs = {u"call_1"_s, u"call_2"_s, u"call_3"_s};
    for (qsizetype i = 0; i < 3; ++i) {
        // Indices 3, 5 and 9 are the tool messages in the role list above.
        const QJsonValue tool = messages[QList<qsizetype>{3, 5, 9}[i]];
        EXPECT_EQ(tool[u"tool_call_id"].toString(), callIDs[i]);
        EXPECT_EQ(tool[u"content"].toString(), toolResults[i]);
    }
    EXPECT_TRUE(messages[7][u"content"].toString().startsWith(u"作成した成果物を read_file"_s));
}

INSTANTIATE_TEST_SUITE_P(WithoutDisplay, AgentTaskMode, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Offscreen" : "NoPlatform";
                         });

// When KIROA_WORKSPACE is unset, the folder stored under KiroaWorkspacePath in the user defaults
// becomes the workspace.
TEST(AgentTaskModeWorkspace, WithoutTheVariableTheRememberedFolderIsUsed) {
    test::TempHome home;
    QDir().mkpath(home.path(u"remembered"_s));
    openUserDefaults(home.paths())->setValue(u"KiroaWorkspacePath"_s, home.path(u"remembered"_s));
    // "[]" is not a usable plan, yet the task still runs; one plain answer ends it, so exactly two
    // requests are made.
    GatewayProcess gateway(home, QJsonArray{content(u"[]"_s), content(u"何もしませんでした"_s)});
    ASSERT_GT(gateway.port, 0);
    writeConfig(home, gateway);

    const KiroaRun run = runKiroa(home, {{u"KIROA_AGENT_TASK"_s, u"確認だけ"_s}}, false);
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.standardError.endsWith("\n=== AGENT RESULT ===\n何もしませんでした\n"));
    const QList<QJsonObject> requests = gateway.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[1][u"json"][u"messages"][1][u"content"].toString(),
              u"ワークスペース: "_s + home.path(u"remembered"_s) + u"\n\n依頼: 確認だけ"_s);
}

}  // namespace
}  // namespace kiroa
