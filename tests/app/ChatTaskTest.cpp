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

QJsonObject chatCompletion(const QJsonObject& message) {
    return QJsonObject{
        {QStringLiteral("status"), 200},
        {QStringLiteral("body"),
         QJsonObject{{QStringLiteral("choices"),
                      QJsonArray{QJsonObject{{QStringLiteral("index"), 0},
                                             {QStringLiteral("message"), message}}}}}},
    };
}

QByteArray json(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The standalone gateway for one test, stopped with the object.
class GatewayProcess final {
public:
    GatewayProcess(const test::TempHome& home, const QJsonObject& script) {
        home.write(QStringLiteral("gateway/script.json"), json(script));
        process.start(
            QStringLiteral(SCRIPTED_GATEWAY_EXECUTABLE),
            {QStringLiteral("--script"), home.path(QStringLiteral("gateway/script.json")),
             QStringLiteral("--record"), home.path(QStringLiteral("gateway/record.jsonl")),
             QStringLiteral("--port-file"), home.path(QStringLiteral("gateway/port.txt"))});
        const QString portFile = home.path(QStringLiteral("gateway/port.txt"));
        if (test::waitUntil([&] { return QFile::exists(portFile); }))
            port = home.read(QStringLiteral("gateway/port.txt")).toInt();
    }
    ~GatewayProcess() {
        process.terminate();
        process.waitForFinished(5000);
    }

    int port = 0;

private:
    QProcess process;
};

TEST(ChatTask, OneUnattendedTurnWritesTheFileAndPrintsTheReply) {
    test::TempHome home;
    const QJsonObject writeCall{
        {QStringLiteral("role"), QStringLiteral("assistant")},
        {QStringLiteral("content"), QJsonValue()},
        {QStringLiteral("tool_calls"),
         QJsonArray{
             QJsonObject{{QStringLiteral("id"), QStringLiteral("call-1")},
                         {QStringLiteral("type"), QStringLiteral("function")},
                         {QStringLiteral("function"),
                          QJsonObject{{QStringLiteral("name"), QStringLiteral("write_file")},
                                      {QStringLiteral("arguments"),
                                       QString::fromUtf8(json(QJsonObject{
                                           {QStringLiteral("path"), QStringLiteral("menu.html")},
                                           {QStringLiteral("content"),
                                            QStringLiteral("<h1>カフェのメニュー</h1>")}}))}}}}}},
    };
    const QJsonObject finalReply{
        {QStringLiteral("role"), QStringLiteral("assistant")},
        {QStringLiteral("content"),
         QStringLiteral(R"({"reply":"menu.html を作ったよ！","emotion":"happy"})")},
    };
    const GatewayProcess gateway(
        home,
        QJsonObject{
            {QStringLiteral("token"), QStringLiteral("secret-token")},
            {QStringLiteral("routes"),
             QJsonObject{{QStringLiteral("/v1/chat/completions"),
                          QJsonArray{chatCompletion(writeCall), chatCompletion(finalReply)}}}}});
    ASSERT_GT(gateway.port, 0);
    home.write(
        QStringLiteral(".config/kiroa/config.json"),
        json(QJsonObject{{QStringLiteral("gateway_token"), QStringLiteral("secret-token")}}));

    QProcess kiroa;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("KIROA_CHAT_TASK"),
                       QStringLiteral("カフェのメニューを作って"));
    environment.insert(QStringLiteral("KIROA_GATEWAY_BASE_URL"),
                       QStringLiteral("http://127.0.0.1:%1/v1").arg(gateway.port));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    kiroa.setProcessEnvironment(environment);
    kiroa.start(QStringLiteral(KIROA_EXECUTABLE), {});
    ASSERT_TRUE(kiroa.waitForFinished(30000));
    EXPECT_EQ(kiroa.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(kiroa.exitCode(), 0);

    const QString menu = home.path(QStringLiteral("Kiroa/menu.html"));
    const QString printed = QString::fromUtf8(kiroa.readAllStandardError());
    EXPECT_EQ(printed, QStringLiteral("\n=== CHAT REPLY ===\nmenu.html を作ったよ！\nARTIFACT: ") +
                           menu + u'\n');
    EXPECT_FALSE(printed.contains(QStringLiteral("secret-token")));
    EXPECT_EQ(QString::fromUtf8(home.read(QStringLiteral("Kiroa/menu.html"))),
              QStringLiteral("<h1>カフェのメニュー</h1>"));

    const QDir chatlogs(home.path(QStringLiteral(".config/kiroa/chatlogs")));
    const QStringList sessions = chatlogs.entryList({QStringLiteral("*.json")}, QDir::Files);
    ASSERT_EQ(sessions.size(), 1);
    const QJsonArray messages =
        QJsonDocument::fromJson(home.read(QStringLiteral(".config/kiroa/chatlogs/") + sessions[0]))
            .object()
            .value(u"messages")
            .toArray();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].toObject().value(u"text").toString(),
              QStringLiteral("カフェのメニューを作って"));
    EXPECT_EQ(messages[1].toObject().value(u"text").toString(),
              QStringLiteral("menu.html を作ったよ！"));
    EXPECT_EQ(messages[1].toObject().value(u"artifactPath").toString(), menu);

    // The model got the tool's result in its second request.
    const QList<QByteArray> recorded =
        home.read(QStringLiteral("gateway/record.jsonl")).split('\n');
    ASSERT_GE(recorded.size(), 2);
    const QJsonArray second = QJsonDocument::fromJson(recorded[1])
                                  .object()
                                  .value(u"json")
                                  .toObject()
                                  .value(u"messages")
                                  .toArray();
    EXPECT_EQ(second.last().toObject().value(u"content").toString(),
              QStringLiteral("新規作成: menu.html (17 文字)"));
}

}  // namespace
}  // namespace kiroa
