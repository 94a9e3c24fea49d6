/*
 * Tests FreedesktopNotifier against a fake notification server on a private bus. It covers what
 * the notifier sends in Notify and how ActionInvoked and NotificationClosed signals turn into
 * activated emissions. It also covers when the body is escaped and how the notifier behaves with
 * no server or no bus. The fixture's server answers GetCapabilities from a list the tests can
 * change, and answers Notify with increasing ids. The notifier must pair each returned id with the
 * userInfo of its post, so that a later default action on that id emits that userInfo.
 */
#include "platform/linux/FreedesktopNotifier.h"

#include "support/PrivateBus.h"
#include "support/RunTask.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

using test::waitUntil;

const QString notificationsName = QStringLiteral("org.freedesktop.Notifications");
const QString notificationsPath = QStringLiteral("/org/freedesktop/Notifications");

// Lets the bus deliver whatever is under way.
void settle() {
    waitUntil([] { return false; }, std::chrono::milliseconds(250));
}

// A notification server on a private bus that numbers its notifications from 41.
class NotifierTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
        ASSERT_TRUE(server.serve(bus.connect(), notificationsName, notificationsPath));
    }

    // Sends ActionInvoked as the server would when the user picks an action on notification id.
    void invoke(uint id, const QString& action) {
        server.emitSignal(notificationsName, QStringLiteral("ActionInvoked"),
                          {QVariant::fromValue(id), action});
    }

    test::PrivateBus bus;
    // Tests change this list before making a notifier; adding body-markup announces a server that
    // reads markup.
    QStringList capabilities = {QStringLiteral("actions"), QStringLiteral("body")};
    uint lastId = 40;
    test::FakeBusObject server{[this](const QDBusMessage& call) -> std::optional<QList<QVariant>> {
        if (call.member() == u"GetCapabilities")
            return QList<QVariant>{capabilities};
        if (call.member() == u"Notify")
            return QList<QVariant>{QVariant::fromValue(++lastId)};
        return std::nullopt;
    }};
};

TEST_F(NotifierTest, PostsTitleBodyDefaultActionAndSound) {
    FreedesktopNotifier notifier(bus.connect());
    notifier.post({.title = QStringLiteral("📄 できたよ！"),
                   .body = QStringLiteral("report.html を作成しました"),
                   .userInfo = {{QStringLiteral("path"), QStringLiteral("/tmp/report.html")}}});
    ASSERT_TRUE(waitUntil([&] { return server.calls(QStringLiteral("Notify")).size() == 1; }));

    const QList<QVariant> args = server.calls(QStringLiteral("Notify")).first().arguments();
    ASSERT_EQ(args.size(), 8);
    // Notify's arguments come in the freedesktop order: app name, replaced id, icon, summary,
    // body, actions, hints, timeout.
    EXPECT_EQ(args[1].toUInt(), 0u);  // a new notification, replacing none
    EXPECT_EQ(args[3].toString(), QStringLiteral("📄 できたよ！"));
    EXPECT_EQ(args[4].toString(), QStringLiteral("report.html を作成しました"));
    const QStringList actions = args[5].toStringList();
    ASSERT_EQ(actions.size() % 2, 0);  // key, label pairs
    EXPECT_EQ(actions.value(0), QStringLiteral("default"));
    const QVariantMap hints = qdbus_cast<QVariantMap>(args[6].value<QDBusArgument>());
    EXPECT_EQ(hints.value(QStringLiteral("sound-name")).toString(),
              QStringLiteral("message-new-instant"));
    // A timeout of -1 leaves expiry to the server.
    EXPECT_EQ(args[7].toInt(), -1);
}

TEST_F(NotifierTest, OnlyTheDefaultActionOfAShownNotificationCountsAsAClick) {
    FreedesktopNotifier notifier(bus.connect());
    QList<QVariantMap> clicks;
    QObject::connect(&notifier, &Notifier::activated, &notifier,
                     [&](const QVariantMap& userInfo) { clicks.append(userInfo); });

    const QVariantMap first = {{QStringLiteral("path"), QStringLiteral("/tmp/a.html")}};
    const QVariantMap second = {{QStringLiteral("path"), QStringLiteral("/tmp/b.md")}};
    notifier.post({.title = QStringLiteral("a"), .body = QStringLiteral("a"), .userInfo = first});
    notifier.post({.title = QStringLiteral("b"), .body = QStringLiteral("b"), .userInfo = second});
    ASSERT_TRUE(waitUntil([&] { return server.calls(QStringLiteral("Notify")).size() == 2; }));

    // The server answered 41 and 42 before it sends any of these.
    invoke(41, QStringLiteral("snooze"));
    invoke(99, QStringLiteral("default"));
    invoke(41, QStringLiteral("default"));
    ASSERT_TRUE(waitUntil([&] { return !clicks.isEmpty(); }));

    // Closing 41 makes its id forgotten. The next default on 41 must be ignored while 42 still
    // clicks, leaving exactly first and second in order.
    server.emitSignal(notificationsName, QStringLiteral("NotificationClosed"),
                      {QVariant::fromValue(41u), QVariant::fromValue(2u)});
    invoke(41, QStringLiteral("default"));
    invoke(42, QStringLiteral("default"));
    ASSERT_TRUE(waitUntil([&] { return clicks.size() == 2; }));
    EXPECT_EQ(clicks, (QList<QVariantMap>{first, second}));
}

TEST_F(NotifierTest, EscapesTheBodyOnlyForServersThatReadMarkup) {
    struct Case {
        bool markup;
        QString body;
    };
    // Ampersand and angle brackets are the characters markup would read, and the Japanese text
    // must pass through unchanged.
    const QString name = QStringLiteral("Q&A <draft>.html を作成しました");
    const std::vector<Case> cases = {
        {false, name},
        {true, QStringLiteral("Q&amp;A &lt;draft&gt;.html を作成しました")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markup);
        // Reset every case, since the previous one may have appended body-markup.
        capabilities = {QStringLiteral("actions"), QStringLiteral("body")};
        if (c.markup)
            capabilities.append(QStringLiteral("body-markup"));
        const qsizetype before = server.calls(QStringLiteral("Notify")).size();

        FreedesktopNotifier notifier(bus.connect());
        notifier.post({.title = QStringLiteral("📄 できたよ！"), .body = name, .userInfo = {}});
        ASSERT_TRUE(
            waitUntil([&] { return server.calls(QStringLiteral("Notify")).size() == before + 1; }));
        EXPECT_EQ(server.calls(QStringLiteral("Notify")).last().arguments().value(4).toString(),
                  c.body);
    }
}

TEST(NotifierWithoutService, PostsNothingAndNeverWaits) {
    test::PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    auto notifier = std::make_unique<FreedesktopNotifier>(bus.connect());
    bool clicked = false;
    QObject::connect(notifier.get(), &Notifier::activated, notifier.get(), [&] { clicked = true; });
    QElapsedTimer timer;
    timer.start();
    notifier->post({.title = QStringLiteral("t"), .body = QStringLiteral("b"), .userInfo = {}});
    // With no server, the capability question goes unanswered; post must still return within 100
    // ms rather than wait for it.
    EXPECT_LT(timer.elapsed(), 100);
    settle();

    // Gone while its question to the bus is still open.
    notifier->post({.title = QStringLiteral("t"), .body = QStringLiteral("b"), .userInfo = {}});
    // The notifier is destroyed while its bus call is still pending, and settle() then lets that
    // call end without it.
    notifier.reset();
    settle();

    // A connection never opened: post does nothing, and across all three notifiers no click is
    // ever reported.
    FreedesktopNotifier offline(QDBusConnection(QStringLiteral("no-such-connection")));
    offline.post({.title = QStringLiteral("t"), .body = QStringLiteral("b"), .userInfo = {}});
    EXPECT_FALSE(clicked);
}

}  // namespace
}  // namespace kiroa
