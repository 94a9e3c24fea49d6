/*
 * Exercises the agent's network-facing tools against servers on 127.0.0.1. fetchURL is called
 * directly, while runTool dispatches by name to web_search, generate_image, read_file, fetch_url
 * and ask_user through a ToolContext. The scripted gateway answers queued or fallback replies per
 * path and records each request. The raw HTTP server sends hand-written bytes for cases an
 * ordinary server does not produce: redirects, silence without closing, and dripping bodies. Every
 * tool returns a ToolOutcome of text for the model plus a summary line, and failures are reported
 * in that same form.
 */
#include "ToolOutcomePrinter.h"
#include "WorkspaceFolder.h"
#include "agent/AgentTools.h"
#include "agent/ToolRegistry.h"
#include "config/AppConfig.h"
#include "llm/ModelRouter.h"
#include "llm/OpenAIClient.h"
#include "support/RawHttpServer.h"
#include "support/RunTask.h"
#include "support/ScriptedGateway.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

using namespace Qt::StringLiterals;
using test::runTask;
using test::ScriptedReply;

ScriptedReply page(const QByteArray& html, int status = 200) {
    return ScriptedReply{.status = status, .body = html, .contentType = "text/html"};
}

// Pages in these tests are served on 127.0.0.1, so local addresses are allowed unless a test
// says otherwise.
const PageFetchOptions anyAddress{.refusesAddress = {}};

// The same refusal text appears in both fields, as an error in the result and behind a warning
// sign in the summary; several tests compare against it.
const ToolOutcome localRefusal{
    u"エラー: このコンピュータやローカルネットワークのアドレスには接続しません（設定 "
    u"allow_local_fetch で許可できます）。"_s,
    u"⚠️ "
    u"このコンピュータやローカルネットワークのアドレスには接続しません（設定 "
    u"allow_local_fetch で許可できます）。"_s};

class FetchTest : public ::testing::Test {
protected:
    // With no options given, fetches use anyAddress; passing {} instead applies the default
    // local-address refusal.
    ToolOutcome fetch(const QString& url, PageFetchOptions options = anyAddress) {
        return runTask(AgentTools::fetchURL(url, {}, std::move(options)));
    }

    test::ScriptedGateway gateway;
};

// 20,000 "あ" are cut to 12,000 characters plus the marker, while exactly 12,000 ASCII characters
// pass unmarked, so the limit counts characters and is inclusive. Script and style content is
// dropped, leaving the placeholder, and the invalid byte becomes U+FFFD.
TEST_F(FetchTest, ConvertsThePageCutsLongTextsAndSendsTheUserAgent) {
    gateway.enqueue(u"/long"_s, page("<p>" + QString(20'000, u'あ').toUtf8() + "</p>"));
    gateway.enqueue(u"/exact"_s, page(QByteArray(12'000, 'a')));
    gateway.enqueue(u"/scripts"_s, page("<script>x()</script> <style>p{}</style>"));
    gateway.enqueue(u"/broken"_s, page("<b>ok\xff</b>"));

    // Surrounding spaces and the trailing newline in the URL are trimmed before it is used.
    const ToolOutcome long_ = fetch(u"  "_s + gateway.url(u"/long"_s) + u"\n"_s);
    EXPECT_EQ(long_.result, QString(12'000, u'あ') + u"…（以下省略）"_s);
    EXPECT_EQ(long_.summary, u"🌐 取得: 127.0.0.1"_s);
    EXPECT_EQ(fetch(gateway.url(u"/exact"_s)).result, QString(12'000, u'a'));
    EXPECT_EQ(fetch(gateway.url(u"/scripts"_s)).result, u"（本文を抽出できませんでした）"_s);
    EXPECT_EQ(fetch(gateway.url(u"/broken"_s)).result, u"ok\uFFFD"_s);

    // The page request is a GET with a fixed user agent and no authorization header, even though
    // the gateway serving it holds a token.
    const QList<test::RecordedRequest> requests = gateway.requests(u"/long"_s);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].method, u"GET"_s);
    EXPECT_EQ(requests[0].headers.value(u"user-agent"_s), u"Mozilla/5.0 (Macintosh) Kiroa/1.0"_s);
    EXPECT_FALSE(requests[0].headers.contains(u"authorization"_s));
}

TEST_F(FetchTest, FailuresBecomeOutcomes) {
    // A success code other than 200 still counts as a failure.
    gateway.enqueue(u"/created"_s, page("<p>made</p>", 201));
    // The port was listening and is then closed, so connecting to it is refused.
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
    // The prefix is 4 + 599,983 + 3 = 599,990 bytes. The first 600,000 body bytes therefore end
    // after "<p>END-OF-", which is all that gets converted; no truncation marker follows.
    ASSERT_EQ(body.size(), 599'990);
    body += "<p>END-OF-CAP</p>" + QByteArray(50'000, 'y');
    test::RawHttpServer server({.head = "HTTP/1.1 200 OK\r\nContent-Type: text/html; "
                                        "charset=utf-8\r\nConnection: close\r\n\r\n" +
                                        body,
                                .ending = test::RawScript::Ending::stayOpen});

    EXPECT_EQ(fetch(server.url()).result, u"END-OF-"_s);
}

TEST_F(FetchTest, EndlessPageEndsWithTheTextOfItsFirstBytes) {
    // The server keeps sending this body without end, so the fetch has to stop at its own limit.
    // The text it did receive is still returned, ending in the same marker that long pages get.
    ScriptedReply endless = page(QByteArray("<p>abc</p>").repeated(1'000));
    endless.endless = true;
    gateway.enqueue(u"/endless"_s, endless);
    const ToolOutcome outcome = fetch(gateway.url(u"/endless"_s));
    EXPECT_TRUE(outcome.result.startsWith(u"abc\n abc\n"_s))
        << outcome.result.left(200).toStdString();
    EXPECT_TRUE(outcome.result.endsWith(u"…（以下省略）"_s));
}

TEST_F(FetchTest, LocalAddressesAreRefusedBeforeAnyConnectionUnlessAllowed) {
    test::RawHttpServer server({.head = "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n<p>hi</p>"});
    const int port = QUrl(server.url()).port();
    // Loopback names, an IPv4-mapped loopback, the unspecified address, a purely numeric host,
    // link-local and private IPv4 ranges, and IPv6 link-local and unique-local addresses are all
    // refused.
    const QString urls[] = {
        server.url(u"/admin"_s),
        u"http://localhost:%1/"_s.arg(port),
        u"http://[::1]:%1/"_s.arg(port),
        u"http://[::ffff:127.0.0.1]:%1/"_s.arg(port),
        u"http://0.0.0.0:%1/"_s.arg(port),
        u"http://2130706433:%1/"_s.arg(port),
        u"http://169.254.169.254/latest/meta-data/"_s,
        u"http://10.0.0.1/"_s,
        u"http://172.16.0.1/"_s,
        u"http://192.168.1.1/"_s,
        u"http://[fe80::1]/"_s,
        u"http://[fd00::1]/"_s,
    };
    for (const QString& url : urls) {
        SCOPED_TRACE(url.toStdString());
        EXPECT_EQ(fetch(url, {}), localRefusal);
    }
    // Zero connections show that the address is checked before any connection is made. With
    // anyAddress, the same server then answers normally.
    EXPECT_EQ(server.connectionCount(), 0);
    EXPECT_EQ(fetch(server.url()).result, u"hi"_s);
}

TEST_F(FetchTest, RedirectsAreFollowedByHandAndEveryTargetIsChecked) {
    test::RawHttpServer target(
        {.head = "HTTP/1.1 200 OK\r\nContent-Length: 14\r\n\r\n<p>moved</p>\r\n"});
    auto redirect = [](int status, const QString& location) {
        return test::RawScript{.head = "HTTP/1.1 " + QByteArray::number(status) +
                                       " Moved\r\nLocation: " + location.toUtf8() +
                                       "\r\nContent-Length: 0\r\n\r\n"};
    };
    test::RawHttpServer moved(redirect(307, target.url(u"/there"_s)));
    test::RawHttpServer loop(redirect(302, u"/again"_s));
    test::RawHttpServer toFile(redirect(301, u"file:///etc/passwd"_s));
    const int targetPort = QUrl(target.url()).port();
    test::RawHttpServer toOtherLoopback(redirect(308, u"http://127.0.0.2:%1/"_s.arg(targetPort)));

    EXPECT_EQ(fetch(moved.url()), (ToolOutcome{u"moved"_s, u"🌐 取得: 127.0.0.1"_s}));
    // The 307 is followed to the target, which is contacted exactly once.
    EXPECT_EQ(target.connectionCount(), 1);
    EXPECT_EQ(fetch(loop.url()), (ToolOutcome{u"エラー: リダイレクトが多すぎます"_s,
                                              u"⚠️ リダイレクトが多すぎます"_s}));
    // The self-redirect is followed until six connections have been made, then reported as too
    // many redirects.
    EXPECT_EQ(loop.connectionCount(), 6);
    // A redirect to a non-http scheme is rejected with the same text as an invalid URL given
    // directly.
    EXPECT_EQ(fetch(toFile.url()), (ToolOutcome{u"エラー: http(s) の URL を指定してください"_s,
                                                u"⚠️ 不正なURL"_s}));

    // Only 127.0.0.1 is allowed here: the first page is read, the redirect's target refused.
    const PageFetchOptions onlyFirst{.refusesAddress = [](const QHostAddress& address) {
        return address != QHostAddress(QHostAddress::LocalHost);
    }};
    EXPECT_EQ(fetch(toOtherLoopback.url(), onlyFirst), localRefusal);
    EXPECT_EQ(toOtherLoopback.connectionCount(), 1);
    // The target's count stays at the 1 from the earlier fetch, so the redirected address was
    // refused without connecting.
    EXPECT_EQ(target.connectionCount(), 1);
}

TEST_F(FetchTest, APageThatDripsEndsAtItsDeadline) {
    test::RawHttpServer server({.head = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n",
                                .trickle = QByteArray(1000, 'x'),
                                .trickleInterval = std::chrono::milliseconds(20)});
    PageFetchOptions options = anyAddress;
    options.timeout = std::chrono::milliseconds(300);
    QElapsedTimer clock;
    clock.start();
    // The body is still arriving when the deadline passes, yet the fetch must end with the timeout
    // error in under 2 seconds; incoming data does not extend the 300 ms limit.
    EXPECT_EQ(fetch(server.url(), options),
              (ToolOutcome{u"エラー: リクエストがタイムアウトしました。"_s,
                           u"⚠️ リクエストがタイムアウトしました。"_s}));
    EXPECT_LT(clock.elapsed(), 2000);
}

class NetworkToolsTest : public ::testing::Test {
protected:
    // ModelRouter::shared() is process-wide state, so each test points it at its own gateway
    // again. Local fetching is allowed because the pages are served on 127.0.0.1.
    void SetUp() override {
        config.gatewayBaseURL = gateway.baseURL();
        config.gatewayToken = gateway.token();
        config.allowLocalFetch = true;
        ModelRouter::shared().configure(config);
    }

    // allowLocalFetch is read from config on every call, so a test can change config between
    // calls. No askUser is given, which makes ask_user unknown here.
    ToolOutcome execute(const QString& name, const QString& arguments) {
        return runTask(runTool(name, arguments,
                               ToolContext{.files = tools,
                                           .client = OpenAIClient(),
                                           .allowLocalFetch = config.allowLocalFetch}));
    }

    test::ScriptedGateway gateway;
    test::WorkspaceFolder workspace;
    AgentTools tools{workspace.root()};
    AppConfig config;
};

TEST_F(NetworkToolsTest, WebSearchReturnsTheAnswerOrTheError) {
    gateway.enqueue(u"/v1/responses"_s, ScriptedReply::json({{u"output_text"_s, u"晴れ"_s}}));
    gateway.enqueue(u"/v1/responses"_s, ScriptedReply::error(500, u"busy"_s));

    // The two queued replies are consumed in order: the answer text comes first, then the 500
    // error's message appears in both fields. The query is sent as "input".
    EXPECT_EQ(execute(u"web_search"_s, uR"({"query":"東京 天気"})"_s),
              (ToolOutcome{u"晴れ"_s, u"🔍 検索: 東京 天気"_s}));
    EXPECT_EQ(execute(u"web_search"_s, uR"({"query":"x"})"_s),
              (ToolOutcome{u"検索エラー: API エラー: busy"_s, u"⚠️ API エラー: busy"_s}));
    EXPECT_EQ(gateway.requests(u"/v1/responses"_s)[0].json->value(u"input").toString(),
              u"東京 天気"_s);
}

TEST_F(NetworkToolsTest, GenerateImageSavesThePngUnderTheGivenName) {
    const QByteArray png = "\x89PNG\r\n\x1a\nfake";
    // setFallback answers every request with the same image, so all the cases below can share it.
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
    // A given extension is kept in any case, a name without one gets ".png", an empty name becomes
    // ".png", and a missing name becomes "image.png". A path leaving the workspace is refused. The
    // third outcome field is the saved file's full path.
    const Case cases[] = {
        {uR"({"prompt":"a cat","filename":"art/Cover.PNG"})"_s,
         u"art/Cover.PNG"_s,
         {u"画像を保存しました: art/Cover.PNG"_s, u"🎨 画像生成: art/Cover.PNG"_s,
          workspace.path(u"art/Cover.PNG"_s)}},
        {uR"({"prompt":"a cat","filename":"cover"})"_s,
         u"cover.png"_s,
         {u"画像を保存しました: cover.png"_s, u"🎨 画像生成: cover.png"_s,
          workspace.path(u"cover.png"_s)}},
        {uR"({"prompt":"a cat","filename":""})"_s,
         u".png"_s,
         {u"画像を保存しました: .png"_s, u"🎨 画像生成: .png"_s, workspace.path(u".png"_s)}},
        {uR"({"prompt":"a cat"})"_s,
         u"image.png"_s,
         {u"画像を保存しました: image.png"_s, u"🎨 画像生成: image.png"_s,
          workspace.path(u"image.png"_s)}},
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
    // The refused path must not have been written outside the workspace either.
    EXPECT_FALSE(QFile::exists(workspace.outside(u"../escape.png"_s)));
}

TEST_F(NetworkToolsTest, GenerateImagePassesTheSizeOnAndReportsServiceErrors) {
    gateway.enqueue(u"/v1/images/generations"_s, ScriptedReply::error(400, u"bad size"_s));
    gateway.enqueue(u"/v1/images/generations"_s, ScriptedReply::error(400, u"no"_s));

    // The size is passed to the service as given, and the service's error text is reported.
    EXPECT_EQ(execute(u"generate_image"_s, uR"({"prompt":"p","size":"7x7"})"_s),
              (ToolOutcome{u"画像生成エラー: API エラー: bad size"_s,
                           u"⚠️ API エラー: bad size"_s}));
    // Only the request matters here: without a size, "1024x1024" is sent.
    execute(u"generate_image"_s, uR"({"prompt":"p"})"_s);
    const auto requests = gateway.requests(u"/v1/images/generations"_s);
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].json->value(u"size").toString(), u"7x7"_s);
    EXPECT_EQ(requests[1].json->value(u"size").toString(), u"1024x1024"_s);
    EXPECT_EQ(requests[1].json->value(u"prompt").toString(), u"p"_s);
}

TEST_F(NetworkToolsTest, EveryNameGoesToItsToolAndAskUserNeedsSomeoneToAnswer) {
    workspace.write(u"a.txt"_s, "text");
    gateway.enqueue(u"/page"_s, page("<h1>Title</h1>"));

    EXPECT_EQ(execute(u"read_file"_s, uR"({"path":"a.txt"})"_s),
              (ToolOutcome{u"text"_s, u"📄 読込: a.txt"_s}));
    EXPECT_EQ(execute(u"fetch_url"_s, uR"({"url":")"_s + gateway.url(u"/page"_s) + u"\"}"_s),
              (ToolOutcome{u"Title"_s, u"🌐 取得: 127.0.0.1"_s}));
    EXPECT_EQ(execute(u"ask_user"_s, uR"({"question":"?"})"_s),
              (ToolOutcome{u"不明なツール: ask_user"_s, u"⚠️ 不明なツール: ask_user"_s}));

    QStringList asked;
    const ToolContext answering{
        .files = tools,
        .askUser = [&asked](QString question, QStringList options) -> QCoro::Task<QString> {
            asked = QStringList{question} + options;
            co_return u"青"_s;
        },
    };
    // Options that are not strings (the 3) are dropped. The answer becomes the result, with an
    // empty summary.
    EXPECT_EQ(runTask(runTool(u"ask_user"_s, uR"({"question":"何色？","options":["赤","青",3]})"_s,
                              answering)),
              (ToolOutcome{u"青"_s, QString()}));
    EXPECT_EQ(asked, (QStringList{u"何色？"_s, u"赤"_s, u"青"_s}));
    // Arguments that are not JSON still reach askUser, with a default question and no options.
    runTask(runTool(u"ask_user"_s, u"not json"_s, answering));
    EXPECT_EQ(asked, QStringList{u"どう進めたらいい？"_s});
}

TEST_F(NetworkToolsTest, LocalPagesNeedAllowLocalFetch) {
    gateway.setFallback(u"/page"_s, page("<h1>Title</h1>"));
    const QString arguments = uR"({"url":")"_s + gateway.url(u"/page"_s) + u"\"}"_s;
    EXPECT_EQ(execute(u"fetch_url"_s, arguments).result, u"Title"_s);
    config.allowLocalFetch = false;
    // Once allowLocalFetch is false, the same page is refused before connecting, so the gateway
    // records only the first request.
    EXPECT_EQ(execute(u"fetch_url"_s, arguments), localRefusal);
    EXPECT_EQ(gateway.requests(u"/page"_s).size(), 1);
}

}  // namespace
}  // namespace kiroa
