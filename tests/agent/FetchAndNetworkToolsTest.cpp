#include "ToolOutcomePrinter.h"
#include "WorkspaceFolder.h"
#include "agent/AgentTools.h"
#include "app/AppConfig.h"
#include "llm/ModelRouter.h"
#include "llm/OpenAIClient.h"
#include "support/RunTask.h"
#include "support/ScriptedGateway.h"

#include <QJsonArray>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

using namespace Qt::StringLiterals;
using test::runTask;
using test::ScriptedReply;

ScriptedReply page(const QByteArray& html, int status = 200) {
    return ScriptedReply{.status = status, .body = html, .contentType = "text/html"};
}

// Sends `response` to every client at once and then keeps the connection open, silent.
class StallingServer final {
public:
    explicit StallingServer(QByteArray response) : response(std::move(response)) {
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection())
                socket->write(this->response);
        });
    }
    QString url() const { return u"http://127.0.0.1:%1/stall"_s.arg(server.serverPort()); }

private:
    QByteArray response;
    QTcpServer server;
};

class FetchTest : public ::testing::Test {
protected:
    ToolOutcome fetch(const QString& url) { return runTask(AgentTools::fetchURL(url)); }

    test::ScriptedGateway gateway;
};

TEST_F(FetchTest, ConvertsThePageCutsLongTextsAndSendsTheUserAgent) {
    gateway.enqueue(u"/long"_s, page("<p>" + QString(20'000, u'あ').toUtf8() + "</p>"));
    gateway.enqueue(u"/exact"_s, page(QByteArray(12'000, 'a')));
    gateway.enqueue(u"/scripts"_s, page("<script>x()</script> <style>p{}</style>"));
    gateway.enqueue(u"/broken"_s, page("<b>ok\xff</b>"));

    const ToolOutcome long_ = fetch(u"  "_s + gateway.url(u"/long"_s) + u"\n"_s);
    EXPECT_EQ(long_.result, QString(12'000, u'あ') + u"…（以下省略）"_s);
    EXPECT_EQ(long_.summary, u"🌐 取得: 127.0.0.1"_s);
    EXPECT_EQ(fetch(gateway.url(u"/exact"_s)).result, QString(12'000, u'a'));
    EXPECT_EQ(fetch(gateway.url(u"/scripts"_s)).result, u"（本文を抽出できませんでした）"_s);
    EXPECT_EQ(fetch(gateway.url(u"/broken"_s)).result, u"ok\uFFFD"_s);

    const QList<test::RecordedRequest> requests = gateway.requests(u"/long"_s);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].method, u"GET"_s);
    EXPECT_EQ(requests[0].headers.value(u"user-agent"_s), u"Mozilla/5.0 (Macintosh) Kiroa/1.0"_s);
    EXPECT_FALSE(requests[0].headers.contains(u"authorization"_s));
}

TEST_F(FetchTest, FailuresBecomeOutcomes) {
    gateway.enqueue(u"/created"_s, page("<p>made</p>", 201));
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    const QString closedURL = u"http://127.0.0.1:%1/"_s.arg(closed.serverPort());
    closed.close();

    const ToolOutcome invalid{u"エラー: http(s) の URL を指定してください"_s,
                              u"⚠️ 不正なURL"_s};
    struct Case {
        QString url;
        ToolOutcome outcome;
    };
    const Case cases[] = {
        {gateway.url(u"/missing"_s), {u"エラー: HTTP 404"_s, u"⚠️ 取得失敗 (404)"_s}},
        {gateway.url(u"/created"_s), {u"エラー: HTTP 201"_s, u"⚠️ 取得失敗 (201)"_s}},
        {closedURL,
         {u"エラー: サーバに接続できませんでした。"_s,
          u"⚠️ サーバに接続できませんでした。"_s}},
        {u"file:///etc/passwd"_s, invalid},
        {u"ftp://example.com/x"_s, invalid},
        {u"javascript:alert(1)"_s, invalid},
        {u"example.com/page"_s, invalid},
        {QString(), invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        EXPECT_EQ(fetch(c.url), c.outcome);
    }
}

TEST_F(FetchTest, StopsReceivingAt600000BytesAndConvertsThoseBytes) {
    // The page's byte 600,000 falls inside "END-OF-CAP"; the server then goes silent without
    // closing, so a client that waited for the end would hang until its time-out.
    QByteArray body = "<!--" + QByteArray(599'983, 'x') + "-->";
    ASSERT_EQ(body.size(), 599'990);
    body += "<p>END-OF-CAP</p>" + QByteArray(50'000, 'y');
    StallingServer server(
        "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\n\r\n" +
        body);

    const ToolOutcome outcome =
        runTask(AgentTools::fetchURL(server.url()), std::chrono::seconds(10));
    EXPECT_EQ(outcome.result, u"END-OF-"_s);
}

TEST_F(FetchTest, EndlessPageEndsWithTheTextOfItsFirstBytes) {
    ScriptedReply endless = page(QByteArray("<p>abc</p>").repeated(1'000));
    endless.endless = true;
    gateway.enqueue(u"/endless"_s, endless);
    const ToolOutcome outcome =
        runTask(AgentTools::fetchURL(gateway.url(u"/endless"_s)), std::chrono::seconds(10));
    EXPECT_TRUE(outcome.result.startsWith(u"abc\n abc\n"_s))
        << outcome.result.left(200).toStdString();
    EXPECT_TRUE(outcome.result.endsWith(u"…（以下省略）"_s));
}

class NetworkToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppConfig config;
        config.gatewayBaseURL = gateway.baseURL();
        config.gatewayToken = gateway.token();
        ModelRouter::shared().configure(config);
    }

    ToolOutcome execute(const QString& name, const QString& arguments) {
        return runTask(tools.execute(name, arguments, client));
    }

    test::ScriptedGateway gateway;
    test::WorkspaceFolder workspace;
    AgentTools tools{workspace.root()};
    OpenAIClient client;
};

TEST_F(NetworkToolsTest, WebSearchReturnsTheAnswerOrTheError) {
    gateway.enqueue(u"/v1/responses"_s, ScriptedReply::json({{u"output_text"_s, u"晴れ"_s}}));
    gateway.enqueue(u"/v1/responses"_s, ScriptedReply::error(500, u"busy"_s));

    EXPECT_EQ(execute(u"web_search"_s, uR"({"query":"東京 天気"})"_s),
              (ToolOutcome{u"晴れ"_s, u"🔍 検索: 東京 天気"_s}));
    EXPECT_EQ(execute(u"web_search"_s, uR"({"query":"x"})"_s),
              (ToolOutcome{u"検索エラー: API エラー: busy"_s, u"⚠️ API エラー: busy"_s}));
    EXPECT_EQ(gateway.requests(u"/v1/responses"_s)[0].json->value(u"input").toString(),
              u"東京 天気"_s);
}

TEST_F(NetworkToolsTest, GenerateImageSavesThePngUnderTheGivenName) {
    const QByteArray png = "\x89PNG\r\n\x1a\nfake";
    gateway.setFallback(
        u"/v1/images/generations"_s,
        ScriptedReply::json({{u"data"_s, QJsonArray{QJsonObject{
                                             {u"b64_json"_s, QString::fromLatin1(png.toBase64())},
                                         }}}}));
    struct Case {
        QString arguments;
        QString file;  // empty: nothing saved
        ToolOutcome outcome;
    };
    const Case cases[] = {
        {uR"({"prompt":"a cat","filename":"art/Cover.PNG"})"_s,
         u"art/Cover.PNG"_s,
         {u"画像を保存しました: art/Cover.PNG"_s, u"🎨 画像生成: art/Cover.PNG"_s}},
        {uR"({"prompt":"a cat","filename":"cover"})"_s,
         u"cover.png"_s,
         {u"画像を保存しました: cover.png"_s, u"🎨 画像生成: cover.png"_s}},
        {uR"({"prompt":"a cat","filename":""})"_s,
         u".png"_s,
         {u"画像を保存しました: .png"_s, u"🎨 画像生成: .png"_s}},
        {uR"({"prompt":"a cat"})"_s,
         u"image.png"_s,
         {u"画像を保存しました: image.png"_s, u"🎨 画像生成: image.png"_s}},
        {uR"({"prompt":"a cat","filename":"../escape.png"})"_s,
         QString(),
         {u"画像生成エラー: ワークスペース外へのアクセスは禁止: ../escape.png"_s,
          u"⚠️ ワークスペース外へのアクセスは禁止: ../escape.png"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.toStdString());
        EXPECT_EQ(execute(u"generate_image"_s, c.arguments), c.outcome);
        if (!c.file.isEmpty()) {
            EXPECT_EQ(workspace.read(c.file), png);
        }
    }
    EXPECT_FALSE(QFile::exists(workspace.outside(u"../escape.png"_s)));
}

TEST_F(NetworkToolsTest, GenerateImagePassesTheSizeOnAndReportsServiceErrors) {
    gateway.enqueue(u"/v1/images/generations"_s, ScriptedReply::error(400, u"bad size"_s));
    gateway.enqueue(u"/v1/images/generations"_s, ScriptedReply::error(400, u"no"_s));

    EXPECT_EQ(execute(u"generate_image"_s, uR"({"prompt":"p","size":"7x7"})"_s),
              (ToolOutcome{u"画像生成エラー: API エラー: bad size"_s,
                           u"⚠️ API エラー: bad size"_s}));
    execute(u"generate_image"_s, uR"({"prompt":"p"})"_s);
    const auto requests = gateway.requests(u"/v1/images/generations"_s);
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].json->value(u"size").toString(), u"7x7"_s);
    EXPECT_EQ(requests[1].json->value(u"size").toString(), u"1024x1024"_s);
    EXPECT_EQ(requests[1].json->value(u"prompt").toString(), u"p"_s);
}

TEST_F(NetworkToolsTest, OtherNamesGoToTheFileTools) {
    workspace.write(u"a.txt"_s, "text");
    gateway.enqueue(u"/page"_s, page("<h1>Title</h1>"));

    EXPECT_EQ(execute(u"read_file"_s, uR"({"path":"a.txt"})"_s),
              (ToolOutcome{u"text"_s, u"📄 読込: a.txt"_s}));
    EXPECT_EQ(execute(u"fetch_url"_s, uR"({"url":")"_s + gateway.url(u"/page"_s) + u"\"}"_s),
              (ToolOutcome{u"Title"_s, u"🌐 取得: 127.0.0.1"_s}));
    EXPECT_EQ(execute(u"ask_user"_s, uR"({"question":"?"})"_s),
              (ToolOutcome{u"不明なツール: ask_user"_s, u"⚠️ 不明なツール: ask_user"_s}));
}

}  // namespace
}  // namespace kiroa
