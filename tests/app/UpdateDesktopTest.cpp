/*
 * Runs the whole application under Xvfb against a scripted gateway, with a private D-Bus session
 * bus on which the test answers as the notification service. The gateway offers a newer version on
 * /version.php after a delay. The test measures the menu panel before the offer arrives and again
 * after it. It then checks four things: exactly one notification with the update title and body,
 * one version request, a taller menu, and no second notification a second later.
 */
#include "DesktopFixture.h"
#include "support/PrivateBus.h"

namespace kiroa::test {
namespace {

// The running application against a gateway whose host offers a newer version, with a
// notification service of the test's own on a private session bus.
class UpdateAtLaunch : public Desktop {
protected:
    void SetUp() override {
        if (xvfb.display().isEmpty() || bus.address().isEmpty())
            GTEST_SKIP() << "Xvfb or dbus-daemon is not available";
        // Registers `server` under the standard notification name and object path on the private
        // bus.
        ASSERT_TRUE(server.serve(bus.connect(), QStringLiteral("org.freedesktop.Notifications"),
                                 QStringLiteral("/org/freedesktop/Notifications")));
        // Only the child process sees the private bus, through its environment.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    }

    QList<QDBusMessage> notifications() const { return server.calls(QStringLiteral("Notify")); }

    // The height of her menu panel, opened with a right click on her and closed again.
    int menuHeight(const QString& mascot) {
        const QRect frame = geometry(mascot);
        // A right click (button 3) 60 px above the bottom of her window opens the menu panel.
        clickAt({frame.center().x(), frame.bottom() - 60}, 3);
        const QString panel = visibleMenuPanel();
        if (panel.isEmpty())
            return 0;
        const int height = geometry(panel).height();
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        // Waits for the panel to close, so the next measurement starts from a closed menu.
        menuPanelCloses();
        return height;
    }

    PrivateBus bus;
    // Notify ids count up from 1.
    uint lastId = 0;
    FakeBusObject server{[this](const QDBusMessage& call) -> std::optional<QList<QVariant>> {
        if (call.member() == u"GetCapabilities")
            return QList<QVariant>{QStringList{QStringLiteral("actions"), QStringLiteral("body")}};
        if (call.member() == u"Notify")
            return QList<QVariant>{QVariant::fromValue(++lastId)};
        return std::nullopt;
    }};
};

TEST_F(UpdateAtLaunch, NewerVersionOnTheGatewayHostIsAnnouncedOnceAndListedInHerMenu) {
    // Late, so her menu can be seen without the update first.
    const QJsonObject offer{
        {QStringLiteral("delay_ms"), 4000},
        {QStringLiteral("body"),
         QJsonObject{{QStringLiteral("version"), QStringLiteral("9999.0")},
                     {QStringLiteral("url"), QStringLiteral("http://127.0.0.1/kiroa/download")}}}};
    // The 4000 ms delay leaves time for the first menuHeight call before the offer arrives.
    startGateway({{QStringLiteral("/version.php"), QJsonArray{offer}}});
    const QString mascot = startKiroa();
    ASSERT_FALSE(mascot.isEmpty());
    const int before = menuHeight(mascot);
    ASSERT_GT(before, 0);
    ASSERT_TRUE(notifications().isEmpty());

    ASSERT_TRUE(waitUntil([&] { return notifications().size() == 1; }));
    const QList<QVariant> args = notifications().first().arguments();
    // Notify takes eight arguments in the desktop notification spec; index 3 is the summary and
    // index 4 the body.
    ASSERT_EQ(args.size(), 8);
    EXPECT_EQ(args[3].toString(), QStringLiteral("🌸 新しい Kiroa が出たよ！"));
    EXPECT_EQ(args[4].toString(),
              QStringLiteral("v9999.0 をダウンロードできます（メニュー🌸からも開けます）"));
    EXPECT_EQ(requestsTo(QStringLiteral("/version.php")).size(), 1);

    EXPECT_GT(menuHeight(mascot), before) << "the update row joins her menu";
    // A predicate that is never true turns this into a one-second wait, in which a duplicate
    // announcement would show up.
    waitUntil([] { return false; }, std::chrono::seconds(1));
    EXPECT_EQ(notifications().size(), 1);
}

}  // namespace
}  // namespace kiroa::test
