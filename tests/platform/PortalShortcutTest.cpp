/*
 * Tests that PortalShortcutSource binds its hotkey through a GlobalShortcuts portal served on a
 * private D-Bus, and that it keeps the local keyboard source whenever binding fails. The fixture
 * serves a fake portal object whose calls all go to answer(). answer() emits each Request Response
 * signal before it returns the request handle. install() builds the source with a callback that
 * collects key events into seen, then waits for settled. One test checks the bound case and how
 * Activated and Deactivated signals are filtered; a parameterised suite runs every failing portal
 * kind.
 */
#include "platform/linux/PortalShortcutSource.h"

#include "support/FakeKeyboard.h"
#include "support/PrivateBus.h"
#include "support/RunTask.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

using test::waitUntil;

const QString portalName = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString sessionPath = QStringLiteral("/org/freedesktop/portal/desktop/session/1/kiroa");

// Binds answers both calls and binds the shortcut; Absent registers no portal object;
// RefusesSession gives CreateSession no answer; UserCancels answers BindShortcuts with response 1
// and no shortcuts; BindsNothing answers with response 0 and no shortcuts.
enum class Portal { Binds, Absent, RefusesSession, UserCancels, BindsNothing };

// A GlobalShortcuts portal on a private bus that answers each request on its request object,
// the way the real one does (here even before the method's own reply).
class PortalShortcuts : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
        // The PortalShortcut types must be registered before answer() wraps a bound list in a
        // QVariant or the tests decode the BindShortcuts arguments.
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<QList<PortalShortcut>>();
    }

    void servePortal(Portal kind) {
        // answer() reads behaviour on every call, so it is set before the object is served.
        behaviour = kind;
        if (kind != Portal::Absent) {
            ASSERT_TRUE(portal.serve(portalBus, portalName, portalPath));
        }
    }

    std::unique_ptr<PortalShortcutSource> install() {
        auto source = std::make_unique<PortalShortcutSource>(
            [this](const KeyEvent& event) { seen.push_back(event); }, shortcut, bus.connect(),
            keyboard.factory());
        QObject::connect(source.get(), &PortalShortcutSource::settled, source.get(),
                         [this] { settled = true; });
        // Checked right after construction, before the event loop runs: the local keyboard source
        // is installed at once, whatever the portal later answers.
        EXPECT_EQ(keyboard.installedSources(), 1u) << "the stand-in works from the start";
        EXPECT_TRUE(waitUntil([this] { return settled; }));
        return source;
    }

    void emitShortcut(const QString& name, const QString& session, const QString& id) {
        // Sends the session path, the shortcut id, a fixed 64-bit value in the third slot and an
        // empty options map, which is the argument order of the portal's Activated and Deactivated
        // signals.
        portal.emitSignal(shortcutsInterface, name,
                          {QVariant::fromValue(QDBusObjectPath(session)), id,
                           QVariant::fromValue(qulonglong(1234)), QVariantMap()});
    }

    std::optional<QList<QVariant>> answer(const QDBusMessage& call) {
        const auto options = qdbus_cast<QVariantMap>(call.arguments().last());
        // The request path follows the portal's rule: the caller's unique name without its leading
        // colon and with dots made underscores, then the handle_token option. For example, sender
        // ":1.7" with token "a" gives ".../request/1_7/a".
        QString sender = call.service().mid(1);
        sender.replace(u'.', u'_');
        const QString request = portalPath + QStringLiteral("/request/") + sender + u'/' +
                                options.value(QStringLiteral("handle_token")).toString();
        QVariantMap results;
        uint response = 0;
        if (call.member() == u"CreateSession") {
            if (behaviour == Portal::RefusesSession)
                return std::nullopt;
            results.insert(QStringLiteral("session_handle"), sessionPath);
        } else if (call.member() == u"BindShortcuts") {
            response = behaviour == Portal::UserCancels ? 1 : 0;
            QList<PortalShortcut> bound;
            // Only Binds returns the shortcut; UserCancels and BindsNothing both send an empty
            // list.
            if (behaviour == Portal::Binds)
                bound.append(
                    {PortalShortcutSource::shortcutId,
                     {{QStringLiteral("trigger_description"), QStringLiteral("Alt+Space")}}});
            results.insert(QStringLiteral("shortcuts"), QVariant::fromValue(bound));
        } else {
            return std::nullopt;
        }
        QDBusMessage signal = QDBusMessage::createSignal(
            request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        signal << response << results;
        // The Response goes out before the method's reply, so the source must already listen on
        // the request path when it calls.
        portalBus.send(signal);
        return QList<QVariant>{QVariant::fromValue(QDBusObjectPath(request))};
    }

    test::PrivateBus bus;
    // Members initialise in declaration order, so the bus exists before portalBus connects to it
    // and before the portal object is built.
    QDBusConnection portalBus = bus.connect();
    Portal behaviour = Portal::Binds;
    test::FakeBusObject portal{[this](const QDBusMessage& call) { return answer(call); }};
    test::FakeKeyboard keyboard;
    // preferredTrigger and description are what the source must send in BindShortcuts; press and
    // release are the events it must report for a hold.
    const HotkeyShortcut shortcut{
        .preferredTrigger = QStringLiteral("ALT+space"),
        .description = QStringLiteral("話しかける"),
        .press = test::keyDown(VirtualKey::space, ModifierFlag::option),
        .release = test::keyUp(VirtualKey::space),
    };
    std::vector<KeyEvent> seen;
    bool settled = false;
};

TEST_F(PortalShortcuts, ThePortalShortcutGivesOnePressAndOneReleasePerHold) {
    servePortal(Portal::Binds);
    const std::unique_ptr<PortalShortcutSource> source = install();
    ASSERT_TRUE(source->isBound());
    EXPECT_FALSE(source->seesOnlyOwnWindows());
    EXPECT_EQ(keyboard.installedSources(), 0u) << "the stand-in is gone once the portal binds";

    const QList<QDBusMessage> binds = portal.calls(QStringLiteral("BindShortcuts"));
    ASSERT_EQ(binds.size(), 1);
    EXPECT_EQ(binds[0].arguments().value(0).value<QDBusObjectPath>().path(), sessionPath);
    const auto asked = qdbus_cast<QList<PortalShortcut>>(binds[0].arguments().value(1));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].properties.value(QStringLiteral("preferred_trigger")),
              QStringLiteral("ALT+space"));
    EXPECT_EQ(asked[0].properties.value(QStringLiteral("description")),
              QStringLiteral("話しかける"));

    // Two activations in a row, one with a foreign shortcut id, one on a foreign session, then two
    // deactivations: only one press and one release may come out.
    emitShortcut(QStringLiteral("Activated"), sessionPath, PortalShortcutSource::shortcutId);
    emitShortcut(QStringLiteral("Activated"), sessionPath, PortalShortcutSource::shortcutId);
    emitShortcut(QStringLiteral("Activated"), sessionPath, QStringLiteral("someone-else"));
    emitShortcut(QStringLiteral("Activated"), QStringLiteral("/other/session"),
                 PortalShortcutSource::shortcutId);
    emitShortcut(QStringLiteral("Deactivated"), sessionPath, PortalShortcutSource::shortcutId);
    emitShortcut(QStringLiteral("Deactivated"), sessionPath, PortalShortcutSource::shortcutId);
    EXPECT_TRUE(waitUntil([this] { return seen.size() >= 2; }));
    // Waits the full 200 ms so that any extra event arriving late would still show in seen.
    waitUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(seen, (std::vector<KeyEvent>{shortcut.press, shortcut.release}));
}

// Each case on a bus of its own: without a portal that binds the shortcut, the stand-in stays and
// says it hears only this application's windows.
std::string caseName(const ::testing::TestParamInfo<Portal>& info) {
    // Indexed by the enum's value, so the order must match Portal; "Binds" only keeps the indices
    // aligned, since that case is not instantiated.
    static const char* const names[] = {"Binds", "NoPortal", "NoGlobalShortcuts", "UserCancelled",
                                        "NothingBound"};
    return names[int(info.param)];
}

class PortalFallback : public PortalShortcuts, public ::testing::WithParamInterface<Portal> {};

TEST_P(PortalFallback, TheLocalKeysStay) {
    servePortal(GetParam());
    const std::unique_ptr<PortalShortcutSource> source = install();
    EXPECT_FALSE(source->isBound());
    EXPECT_TRUE(source->seesOnlyOwnWindows());
    EXPECT_EQ(keyboard.installedSources(), 1u);
    // The still-installed local source receives the press and passes it to the fixture's callback.
    keyboard.send(shortcut.press);
    EXPECT_EQ(seen, std::vector<KeyEvent>{shortcut.press});
}

INSTANTIATE_TEST_SUITE_P(WithoutABinding, PortalFallback,
                         ::testing::Values(Portal::Absent, Portal::RefusesSession,
                                           Portal::UserCancels, Portal::BindsNothing),
                         caseName);

}  // namespace
}  // namespace kiroa
