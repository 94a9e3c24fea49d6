/*
 * Tests isNewer, the version comparison, with a table of edge cases, and checkForUpdate against a
 * ScriptedGateway serving /version.php. The fixture's check passes a base URL with an extra query,
 * a running version and a two-second timeout, runs the task to completion and returns the offered
 * update or nothing. An offer counts only when the reply is a 200 JSON object with a string
 * version newer than the running one and a web URL on the gateway's own host; every other reply
 * gives nothing.
 */
#include "update/UpdateCheck.h"

#include "support/RunTask.h"
#include "support/ScriptedGateway.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <chrono>

namespace kiroa {
namespace {

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using test::runTask;
using test::ScriptedGateway;
using test::ScriptedReply;

struct VersionCase {
    const char* candidate;
    const char* current;
    bool newer;
};

TEST(UpdateVersionRule, ComparesNumericComponentsPositionByPosition) {
    // Components are compared as signed 64-bit integers position by position, a missing position
    // being 0: 1.2.0 equals 1.2, and 1.10 beats 1.9 because 10 is more than 9. A component that is
    // not wholly a number counts as 0, so 2.1-beta is 2.0 and not newer than 2.0, and in
    // 99999999999999999999.5 against 0.4 the first part is 0 and 5 beats 4.
    const VersionCase cases[] = {
        {"1.2.0", "1.2", false},
        {"1.2.1", "1.2", true},
        {"1.9", "1.10", false},
        {"1.10", "1.9", true},
        {"1.2", "1.2", false},
        {"1.1", "1.2", false},
        {"2.0-beta", "1.9", true},  // "0-beta" counts as 0
        {"2.0-beta", "2.0", false},
        {"2.1-beta", "2.0", false},  // "1-beta" is not a number either
        {"1..2", "1.2", false},      // empty components are dropped
        {"1..3", "1.2", true},
        {"+2", "1", true},
        {"1.-1", "1.0", false},
        {"1.-1", "1.-2", true},
        {"1.+-1", "1.0", false},  // not a number: 0
        {"9223372036854775807", "9223372036854775806", true},
        {"9223372036854775808", "1", false},  // out of 64-bit range: 0
        {"99999999999999999999.5", "0.4", true},
        {"", "", false},
        {"1", "", true},
        {"", "0.0.1", false},
        {"１.５", "1.0", false},  // full-width digits are not decimal digits here
        {"1.2 ", "1.1", false},
    };
    for (const VersionCase& c : cases) {
        EXPECT_EQ(isNewer(QString::fromUtf8(c.candidate), QString::fromUtf8(c.current)), c.newer)
            << c.candidate << " vs " << c.current;
    }
}

class UpdateCheckTest : public ::testing::Test {
protected:
    // The two-second timeout is what the three-second delay of the too slow case exceeds.
    std::optional<UpdateInfo> check(const QString& running = u"1.2"_s) {
        return runTask(checkForUpdate(gateway.baseURL() + u"?x=1"_s, running, 2s));
    }
    // Queues one reply, so each check uses up exactly one offer.
    void offer(const QJsonObject& body, int status = 200) {
        gateway.enqueue(u"/version.php"_s, ScriptedReply::json(body, status));
    }
    QString onGateway(const QString& path) const { return gateway.url(path); }

    ScriptedGateway gateway;
};

TEST_F(UpdateCheckTest, ANewerVersionOnTheGatewayHostIsOffered) {
    offer({{u"version"_s, u"1.3"_s}, {u"url"_s, onGateway(u"/download"_s)}});
    const std::optional<UpdateInfo> found = check();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->version, u"1.3"_s);
    EXPECT_EQ(found->url.toString(), onGateway(u"/download"_s));

    const QList<test::RecordedRequest> asked = gateway.requests();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.first().method, u"GET"_s);
    EXPECT_EQ(asked.first().path, u"/version.php"_s) << "the base path and query are replaced";
    // No credentials are sent with the update check.
    EXPECT_FALSE(asked.first().headers.contains(u"authorization"_s));
}

TEST_F(UpdateCheckTest, EveryFaultyReplyGivesNothing) {
    const QString download = onGateway(u"/download"_s);
    struct ReplyCase {
        const char* what;
        ScriptedReply reply;
    };
    const ReplyCase cases[] = {
        {"not 200", ScriptedReply::json({{u"version"_s, u"9"_s}, {u"url"_s, download}}, 404)},
        {"not JSON", ScriptedReply{.body = "<html>version 9</html>", .contentType = "text/html"}},
        {"a JSON array", ScriptedReply{.body = "[\"9\"]"}},
        {"no version", ScriptedReply::json({{u"url"_s, download}})},
        {"version not a string", ScriptedReply::json({{u"version"_s, 9}, {u"url"_s, download}})},
        {"no url", ScriptedReply::json({{u"version"_s, u"9"_s}})},
        {"url not a URL", ScriptedReply::json({{u"version"_s, u"9"_s}, {u"url"_s, u"http://"_s}})},
        {"another host", ScriptedReply::json({{u"version"_s, u"9"_s},
                                              {u"url"_s, u"https://elsewhere.example/k"_s}})},
        {"not a web page",
         ScriptedReply::json({{u"version"_s, u"9"_s}, {u"url"_s, u"file:///usr/bin/kiroa"_s}})},
        {"equal version", ScriptedReply::json({{u"version"_s, u"1.2.0"_s}, {u"url"_s, download}})},
        {"older version", ScriptedReply::json({{u"version"_s, u"1.1.9"_s}, {u"url"_s, download}})},
        {"too slow", ScriptedReply{.body = "{}", .delay = 3s}},
    };
    for (const ReplyCase& c : cases) {
        gateway.enqueue(u"/version.php"_s, c.reply);
        // The running version is 1.2, so 1.2.0 counts as equal and 1.1.9 as older.
        EXPECT_FALSE(check()) << c.what;
    }
}

TEST_F(UpdateCheckTest, NoBaseURLOrRunningVersionSendsNothing) {
    offer({{u"version"_s, u"9"_s}, {u"url"_s, onGateway(u"/download"_s)}});
    // An empty or unparseable base URL and an empty running version all give nothing without a
    // request, so the offer stays queued.
    EXPECT_FALSE(runTask(checkForUpdate(QString(), u"1.2"_s, 2s)));
    EXPECT_FALSE(runTask(checkForUpdate(u"not a url"_s, u"1.2"_s, 2s)));
    EXPECT_FALSE(check(QString()));
    EXPECT_TRUE(gateway.requests().isEmpty());
}

TEST_F(UpdateCheckTest, AServerThatIsGoneGivesNothing) {
    // No listener is expected on port 9 of the loopback, so the connection fails and the task
    // still ends with nothing.
    EXPECT_FALSE(runTask(checkForUpdate(u"http://127.0.0.1:9/v1"_s, u"1.2"_s, 2s)));
}

}  // namespace
}  // namespace kiroa
