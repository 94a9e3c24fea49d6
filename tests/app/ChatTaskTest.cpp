/*
 * Runs the kiroa executable headless for one chat turn, with the task text in KIROA_CHAT_TASK. It
 * talks to a scripted gateway process that replays canned replies on the chat completions route
 * and records every request to a JSON lines file. The fixture writes the script and config into a
 * TempHome, waits for the gateway's port file, starts kiroa with display variables removed,
 * returns its standard error and keeps its exit status. sentMessages and storedMessages read back
 * what was sent to the gateway and what was saved as the session.
 */
#include "GatewayScript.h"
#include "support/RunTask.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

using test::json;
using test::spokenReply;
using test::toolCallReply;

// `kiroa` with "KIROA_CHAT_TASK" in a temporary home, against the standalone scripted gateway.
class ChatTask : public ::testing::Test {
protected:
    // The gateway is started inside run but outlives it; stopping it here keeps it from outliving
    // the fixture.
    ~ChatTask() override {
        gateway.terminate();
        gateway.waitForFinished(5000);
    }

    // Starts the gateway with the chat replies, runs one chat turn and returns what `kiroa`
    // printed on standard error.
    QString run(const QString& text, const QJsonArray& replies) {
        // The script must exist before the gateway starts, because the gateway is given its path.
        home.write(
            QStringLiteral("gateway/script.json"),
            json(QJsonObject{{QStringLiteral("token"), QStringLiteral("secret-token")},
                             {QStringLiteral("routes"),
                              QJsonObject{{QStringLiteral("/v1/chat/completions"), replies}}}}));
        const QString portFile = home.path(QStringLiteral("gateway/port.txt"));
        gateway.start(
            QStringLiteral(SCRIPTED_GATEWAY_EXECUTABLE),
            {QStringLiteral("--script"), home.path(QStringLiteral("gateway/script.json")),
             QStringLiteral("--record"), home.path(QStringLiteral("gateway/record.jsonl")),
             QStringLiteral("--port-file"), portFile});
        // The port is read from the file the gateway writes, so the fixture waits for that file
        // instead of assuming a fixed port.
        if (!test::waitUntil([&] { return QFile::exists(portFile); })) {
            ADD_FAILURE() << "the scripted gateway did not start";
            return {};
        }
        const int port = home.read(QStringLiteral("gateway/port.txt")).toInt();
        // The config is written after the gateway is up. configFile holds only the token by
        // default, and tests may replace it before calling run.
        home.write(QStringLiteral(".config/kiroa/config.json"), configFile);

        QProcess kiroa;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("KIROA_CHAT_TASK"), text);
        environment.insert(QStringLiteral("KIROA_GATEWAY_BASE_URL"),
                           QStringLiteral("http://127.0.0.1:%1/v1").arg(port));
        // Removing the display and platform variables makes kiroa run without a graphical session,
        // as an unattended task would.
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        kiroa.setProcessEnvironment(environment);
        kiroa.start(QStringLiteral(KIROA_EXECUTABLE), {});
        EXPECT_TRUE(kiroa.waitForFinished(30000));
        EXPECT_EQ(kiroa.exitStatus(), QProcess::NormalExit);
        exitCode = kiroa.exitCode();
        return QString::fromUtf8(kiroa.readAllStandardError());
    }

    // The messages of the n-th request the gateway received.
    QJsonArray sentMessages(int n) const {
        // Each record line is one request. n = 1 is the second request, the one that carries the
        // first tool result.
        const QList<QByteArray> lines =
            home.read(QStringLiteral("gateway/record.jsonl")).split('\n');
        if (n >= lines.size())
            return {};
        return QJsonDocument::fromJson(lines[n])
            .object()
            .value(u"json")
            .toObject()
            .value(u"messages")
            .toArray();
    }

    // The messages of the one session file in "chatlogs".
    QJsonArray storedMessages() const {
        const QDir chatlogs(home.path(QStringLiteral(".config/kiroa/chatlogs")));
        const QStringList sessions = chatlogs.entryList({QStringLiteral("*.json")}, QDir::Files);
        // Exactly one session file is expected per run; any other count is reported as a failure.
        if (sessions.size() != 1) {
            ADD_FAILURE() << sessions.size() << " session files";
            return {};
        }
        return QJsonDocument::fromJson(
                   home.read(QStringLiteral(".config/kiroa/chatlogs/") + sessions[0]))
            .object()
            .value(u"messages")
            .toArray();
    }

    test::TempHome home;
    QProcess gateway;
    QByteArray configFile =
        json(QJsonObject{{QStringLiteral("gateway_token"), QStringLiteral("secret-token")}});
    // The status `kiroa` ended with.
    int exitCode = -1;
};

TEST_F(ChatTask, OneUnattendedTurnWritesTheFileAndPrintsTheReply) {
    const QString printed = run(
        QStringLiteral("カフェのメニューを作って"),
        {toolCallReply(QStringLiteral("write_file"),
                       {{QStringLiteral("path"), QStringLiteral("menu.html")},
                        {QStringLiteral("content"), QStringLiteral("<h1>カフェのメニュー</h1>")}}),
         spokenReply(QStringLiteral("menu.html を作ったよ！"))});

    // write_file's relative "menu.html" is expected to land in the home's Kiroa folder.
    const QString menu = home.path(QStringLiteral("Kiroa/menu.html"));
    // The expected error output is a header line, then the reply, then an ARTIFACT line with the
    // written file's absolute path.
    EXPECT_EQ(printed, QStringLiteral("\n=== CHAT REPLY ===\nmenu.html を作ったよ！\nARTIFACT: ") +
                           menu + u'\n');
    EXPECT_EQ(exitCode, 0);
    EXPECT_FALSE(printed.contains(QStringLiteral("secret-token")));
    EXPECT_EQ(QString::fromUtf8(home.read(QStringLiteral("Kiroa/menu.html"))),
              QStringLiteral("<h1>カフェのメニュー</h1>"));

    const QJsonArray messages = storedMessages();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].toObject().value(u"text").toString(),
              QStringLiteral("カフェのメニューを作って"));
    EXPECT_EQ(messages[1].toObject().value(u"text").toString(),
              QStringLiteral("menu.html を作ったよ！"));
    EXPECT_EQ(messages[1].toObject().value(u"artifactPath").toString(), menu);

    // The tool result ends the second request's messages. "<h1>カフェのメニュー</h1>" is 4 + 8 + 5 = 17
    // characters, the count the report gives.
    EXPECT_EQ(sentMessages(1).last().toObject().value(u"content").toString(),
              QStringLiteral("新規作成: menu.html (17 文字)"));
}

TEST_F(ChatTask, AQuestionNobodyCanAnswerIsCancelledAndTheTurnGoesOn) {
    const QString printed =
        run(QStringLiteral("何か作って"),
            {toolCallReply(QStringLiteral("ask_user"),
                           {{QStringLiteral("question"), QStringLiteral("何を？")}}),
             spokenReply(QStringLiteral("じゃあ、おまかせで考えるね"))});

    EXPECT_EQ(printed, QStringLiteral("\n=== CHAT REPLY ===\nじゃあ、おまかせで考えるね\n"));
    EXPECT_EQ(exitCode, 0);
    // The unanswered question comes back to the gateway as a cancellation text, and the turn goes
    // on to the spoken reply.
    EXPECT_EQ(sentMessages(1).last().toObject().value(u"content").toString(),
              QStringLiteral("（キャンセルされました）"));
    EXPECT_EQ(storedMessages().size(), 2);
}

TEST_F(ChatTask, AConversationThatCouldNotBeSavedIsPrintedAndEndsWithStatusOne) {
    // A plain file at the chatlogs path keeps the session folder from being created there.
    home.write(QStringLiteral(".config/kiroa/chatlogs"), "a file in the way");
    const QString printed = run(QStringLiteral("ねえ"), {spokenReply(QStringLiteral("はーい"))});
    EXPECT_EQ(
        printed,
        QStringLiteral(
            "\n=== CHAT REPLY ===\nはーい\n⚠️ 会話を保存できませんでした: ") +
            home.path(QStringLiteral(".config/kiroa/chatlogs")) + u'\n');
    // The reply is still printed, the failed save names the path, and the status is 1.
    EXPECT_EQ(exitCode, 1);
}

TEST_F(ChatTask, AConfigurationFileThatCannotBeReadIsNamedInsteadOfTheNetwork) {
    const QString path = home.path(QStringLiteral(".config/kiroa/config.json"));
    const QString unreadable = QStringLiteral("設定ファイルを読み込めませんでした: ") + path;
    struct Case {
        const char* name;
        QByteArray file;
        QString problem;
    };
    const Case cases[] = {
        {"not JSON", "{\"gateway_token\": \"secret-to", unreadable},
        {"a wrong type", R"({"gateway_token": 12345, "mascot_height": "200"})",
         unreadable + QStringLiteral("（型が正しくない項目: gateway_token, mascot_height）")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        configFile = c.file;
        const QString printed = run(QStringLiteral("ねえ"), {});
        // The gateway is stopped and its port file removed, so the next case waits for a fresh
        // port file instead of reading the old one.
        gateway.terminate();
        gateway.waitForFinished(5000);
        QFile::remove(home.path(QStringLiteral("gateway/port.txt")));
        // The printed reply is the problem in brackets naming the file; for the type case, the
        // mistyped keys are listed after it.
        EXPECT_EQ(printed,
                  QStringLiteral("\n=== CHAT REPLY ===\n（") + c.problem + QStringLiteral("）\n"));
        // An unreadable config must be left exactly as it was, not overwritten.
        EXPECT_EQ(home.read(QStringLiteral(".config/kiroa/config.json")), c.file);
    }
}

}  // namespace
}  // namespace kiroa
