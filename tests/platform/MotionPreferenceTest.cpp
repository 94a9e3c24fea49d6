/*
 * Tests how PortalMotionPreference decides whether to reduce motion from two desktop settings: the
 * portal's appearance reduced-motion value and GNOME's enable-animations flag.
 * settingReducesMotion is first checked alone as a pure function. The fixture then serves a fake
 * settings portal on a private bus. Each preference issues two Read calls at start and afterwards
 * follows SettingChanged signals. Motion stays reduced while either setting asks for it, and is
 * not reduced without a portal or a bus.
 */
#include "platform/linux/PortalMotionPreference.h"

#include "support/PrivateBus.h"
#include "support/RunTask.h"

#include <QDBusVariant>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

using test::waitUntil;

const QString portalName = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString reducedMotion = QStringLiteral("reduced-motion");
const QString gnomeInterface = QStringLiteral("org.gnome.desktop.interface");
const QString enableAnimations = QStringLiteral("enable-animations");

TEST(MotionPreference, KnowsWhichSettingsAskForLessMotion) {
    struct Case {
        QString group;
        QString key;
        QVariant value;
        std::optional<bool> reduces;
    };
    // The result has three values. It is true or false when the key is one of the two known
    // settings and the value has that setting's type. It is std::nullopt for any other key or a
    // value of the wrong type, such as a number for enable-animations.
    const std::vector<Case> cases = {
        {appearance, reducedMotion, QVariant::fromValue(1u), true},
        {appearance, reducedMotion, QVariant::fromValue(0u), false},
        {appearance, reducedMotion, QVariant::fromValue(7u), false},  // unknown: no preference
        {gnomeInterface, enableAnimations, false, true},
        {gnomeInterface, enableAnimations, true, false},
        {gnomeInterface, enableAnimations, QVariant::fromValue(0u), std::nullopt},
        {appearance, QStringLiteral("color-scheme"), QVariant::fromValue(1u), std::nullopt},
        {gnomeInterface, reducedMotion, QVariant::fromValue(1u), std::nullopt},
    };
    for (const Case& c : cases) {
        // The trace names group, key and value, so a failing row can be found.
        SCOPED_TRACE((c.group + u' ' + c.key + u' ' + c.value.toString()).toStdString());
        EXPECT_EQ(settingReducesMotion(c.group, c.key, c.value), c.reduces);
    }
}

// A settings portal on a private bus answering "Read" from `settings`, wrapped twice in variants
// as the portal does.
class PortalTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
        ASSERT_TRUE(portal.serve(bus.connect(), portalName, portalPath));
    }

    std::unique_ptr<PortalMotionPreference> readPreference() {
        auto preference = std::make_unique<PortalMotionPreference>(bus.connect());
        // The preference reads both settings at start, so two Read calls mean its startup
        // questions were asked; settle() then gives the replies time to arrive.
        EXPECT_TRUE(waitUntil([&] { return portal.calls(QStringLiteral("Read")).size() == 2; }));
        settle();
        return preference;
    }

    void change(const QString& group, const QString& key, const QVariant& value) {
        portal.emitSignal(settingsInterface, QStringLiteral("SettingChanged"),
                          {group, key, QVariant::fromValue(QDBusVariant(value))});
    }

    // Waits a fixed 250 ms on a condition that never holds, letting bus traffic through before
    // checking that something did not happen.
    static void settle() {
        waitUntil([] { return false; }, std::chrono::milliseconds(250));
    }

    test::PrivateBus bus;
    QMap<QString, QVariant> settings;
    test::FakeBusObject portal{[this](const QDBusMessage& call) -> std::optional<QList<QVariant>> {
        const QList<QVariant> args = call.arguments();
        // Settings are keyed by group and key joined with one space, the form the test cases use.
        const QString setting = args.value(0).toString() + u' ' + args.value(1).toString();
        // Any other method, or a setting missing from the map, gets no reply value, standing for a
        // portal that does not know it.
        if (call.member() != u"Read" || !settings.contains(setting))
            return std::nullopt;
        const QDBusVariant inner(settings.value(setting));
        return QList<QVariant>{QVariant::fromValue(QDBusVariant(QVariant::fromValue(inner)))};
    }};
};

TEST_F(PortalTest, ReadsTheDesktopSettingAtStart) {
    struct Case {
        const char* name;
        QMap<QString, QVariant> settings;
        bool reduce;
    };
    const std::vector<Case> cases = {
        {"GNOME animations off", {{gnomeInterface + u' ' + enableAnimations, false}}, true},
        {"GNOME animations on", {{gnomeInterface + u' ' + enableAnimations, true}}, false},
        {"reduced motion asked",
         {{appearance + u' ' + reducedMotion, QVariant::fromValue(1u)},
          {gnomeInterface + u' ' + enableAnimations, true}},
         true},
        {"no preference", {{appearance + u' ' + reducedMotion, QVariant::fromValue(0u)}}, false},
        {"the portal knows neither setting", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings = c.settings;
        // Read calls pile up on the shared fake across cases, so the count is taken relative to
        // the earlier ones.
        const qsizetype before = portal.calls(QStringLiteral("Read")).size();
        auto preference = std::make_unique<PortalMotionPreference>(bus.connect());
        ASSERT_TRUE(
            waitUntil([&] { return portal.calls(QStringLiteral("Read")).size() == before + 2; }));
        // A true result can be awaited. A false one equals the initial state, so the test settles
        // first and then checks that it did not change.
        if (c.reduce) {
            EXPECT_TRUE(waitUntil([&] { return preference->reduceMotion(); }));
        } else {
            settle();
            EXPECT_FALSE(preference->reduceMotion());
        }
    }
}

TEST_F(PortalTest, FollowsChangesOfEitherSetting) {
    settings = {{gnomeInterface + u' ' + enableAnimations, true}};
    const auto preference = readPreference();
    EXPECT_FALSE(preference->reduceMotion());

    change(gnomeInterface, enableAnimations, false);
    ASSERT_TRUE(waitUntil([&] { return preference->reduceMotion(); }));
    change(appearance, reducedMotion, QVariant::fromValue(1u));
    change(gnomeInterface, enableAnimations, true);
    settle();
    EXPECT_TRUE(preference->reduceMotion());  // the other setting still asks for it
    // An unrelated setting must be ignored. The answer only turns false once reduced-motion drops
    // to 0.
    change(QStringLiteral("org.gnome.desktop.wm.preferences"), QStringLiteral("theme"),
           QStringLiteral("Adwaita"));
    change(appearance, reducedMotion, QVariant::fromValue(0u));
    ASSERT_TRUE(waitUntil([&] { return !preference->reduceMotion(); }));
}

// On a bus with no portal, the Reads get no answer. On a connection never opened, the preference
// must read false straight away.
TEST(MotionPreferenceWithoutPortal, MotionIsNotReduced) {
    test::PrivateBus bus;
    PortalMotionPreference preference(bus.connect());
    waitUntil([] { return false; }, std::chrono::milliseconds(250));
    EXPECT_FALSE(preference.reduceMotion());

    const PortalMotionPreference offline(QDBusConnection(QStringLiteral("no-such-connection")));
    EXPECT_FALSE(offline.reduceMotion());
}

}  // namespace
}  // namespace kiroa
