/*
 * Fixture for end-to-end desktop tests: a private X server from XvfbServer, a TempHome, and the
 * scripted gateway and kiroa executable run as ChildProcess children. The constructor builds an
 * environment pointing at that display and home. startGateway must run before startKiroa so the
 * config holds the gateway's port. Helpers drive and inspect windows through the xdotool, xwininfo
 * and ImageMagick import tools, and read back the gateway's request record and the stored chat
 * session.
 */
#pragma once

#include "GatewayScript.h"
#include "support/ChildProcess.h"
#include "support/RunTask.h"
#include "support/TempHome.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>

namespace kiroa::test {

inline const QString chatPath = QStringLiteral("/v1/chat/completions");
inline const QString transcriptionPath = QStringLiteral("/v1/audio/transcriptions");

// Runs a tool for up to ten seconds and returns its standard output trimmed; a tool that fails to
// start gives an empty string.
inline QString run(const QString& program, const QStringList& arguments,
                   const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// `kiroa` on a private X server, in a temporary home, against the standalone scripted gateway.
class Desktop : public ::testing::Test {
protected:
    // The default screen is 1024 by 768 pixels at 24-bit depth.
    explicit Desktop(const QString& screenSize = QStringLiteral("1024x768x24")) : xvfb(screenSize) {
        // Without a display, environment is left empty and nothing else is set up.
        if (xvfb.display().isEmpty())
            return;
        environment = xvfb.environment();
        environment.insert(QStringLiteral("HOME"), home.path());
        // Her own runtime folder, as a session has: without one, the sound library leaves a
        // folder in /tmp at every start.
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        // Removing these keeps kiroa on the X server instead of another platform.
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // The bus address names a path in the home where no bus listens, so kiroa cannot reach the
        // user's real session bus.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QStringLiteral("unix:path=") + home.path(QStringLiteral("no-bus")));
    }

    ~Desktop() override { stopKiroa(); }

    // `routes`: the scripted replies by path; `voiceHotkey`: the configured push-to-talk key.
    void startGateway(const QJsonObject& routes,
                      const QString& voiceHotkey = QStringLiteral("off")) {
        home.write(QStringLiteral("gateway/script.json"),
                   json(QJsonObject{{QStringLiteral("token"), QStringLiteral("secret-token")},
                                    {QStringLiteral("routes"), routes}}));
        const QString portFile = home.path(QStringLiteral("gateway/port.txt"));
        gateway = std::make_unique<test::ChildProcess>(
            QStringLiteral(SCRIPTED_GATEWAY_EXECUTABLE),
            QStringList{
                QStringLiteral("--script"), home.path(QStringLiteral("gateway/script.json")),
                QStringLiteral("--record"), home.path(QStringLiteral("gateway/record.jsonl")),
                QStringLiteral("--port-file"), portFile});
        // The file may exist before the port is written into it, so a second wait holds until its
        // content is non-empty.
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(portFile); }));
        ASSERT_TRUE(
            waitUntil([&] { return !home.read(QStringLiteral("gateway/port.txt")).isEmpty(); }));
        const int port = home.read(QStringLiteral("gateway/port.txt")).trimmed().toInt();
        // The config is written after the port is known and replaces any config written earlier.
        home.write(
            QStringLiteral(".config/kiroa/config.json"),
            json(QJsonObject{{QStringLiteral("gateway_token"), QStringLiteral("secret-token")},
                             {QStringLiteral("gateway_base_url"),
                              QStringLiteral("http://127.0.0.1:%1/v1").arg(port)},
                             {QStringLiteral("voice_hotkey"), voiceHotkey}}));
    }

    // Starts `kiroa` and returns the id of its mapped mascot window (empty when none maps).
    QString startKiroa() {
        kiroa = std::make_unique<test::ChildProcess>(QStringLiteral(KIROA_EXECUTABLE),
                                                     QStringList{}, environment);
        QString id;
        // waitUntil's result is ignored; the id returned is the one from its last attempt.
        waitUntil([&] {
            id = windowNamed(QStringLiteral("Kiroa Mascot"));
            return !id.isEmpty() && mapped(id);
        });
        return id;
    }

    void stopKiroa() {
        if (!kiroa)
            return;
        kiroa->get().terminate();
        kiroa->get().waitForFinished(5000);
        kiroa.reset();
    }

    QString windowNamed(const QString& name) const {
        // The name is anchored with ^ and $ so that only an exact title matches, and only the
        // first of several ids is kept.
        return run(QStringLiteral("xdotool"),
                   {QStringLiteral("search"), QStringLiteral("--name"),
                    QStringLiteral("^") + name + u'$'},
                   environment)
            .section(u'\n', 0, 0);
    }

    bool mapped(const QString& id) const {
        // xwininfo reports the map state "IsViewable" for a window that is shown.
        return run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id}, environment)
            .contains(u"IsViewable");
    }

    QRect geometry(const QString& id) const {
        const QString info =
            run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id}, environment);
        // Each field is the first integer after its label, negatives allowed; a missing label
        // gives 0.
        auto value = [&](const QString& label) {
            const QRegularExpression pattern(label + QStringLiteral(":\\s+(-?\\d+)"));
            return pattern.match(info).captured(1).toInt();
        };
        return {value(QStringLiteral("Absolute upper-left X")),
                value(QStringLiteral("Absolute upper-left Y")), value(QStringLiteral("Width")),
                value(QStringLiteral("Height"))};
    }

    void xdotool(const QStringList& arguments) const {
        run(QStringLiteral("xdotool"), arguments, environment);
    }

    QImage capture(const QString& id) const {
        const QString file = home.path(QStringLiteral("capture.png"));
        // import writes the window to a PNG in the home, which QImage then loads.
        run(QStringLiteral("import"), {QStringLiteral("-window"), id, file}, environment);
        return QImage(file);
    }

    QList<QJsonObject> requestsTo(const QString& path) const {
        QList<QJsonObject> requests;
        // Each record line is one JSON request; blank or broken lines give empty objects, whose
        // path matches nothing.
        for (const QByteArray& line :
             home.read(QStringLiteral("gateway/record.jsonl")).split('\n')) {
            const QJsonObject request = QJsonDocument::fromJson(line).object();
            if (request.value(u"path").toString() == path)
                requests.append(request);
        }
        return requests;
    }

    QList<QJsonObject> chatRequests() const { return requestsTo(chatPath); }

    // The id of the open menu panel; empty when none opens within a few seconds.
    QString visibleMenuPanel() const {
        QString id;
        // Only visible windows are searched, for at most five seconds.
        waitUntil(
            [&] {
                id = run(QStringLiteral("xdotool"),
                         {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                          QStringLiteral("--name"), QStringLiteral("^Kiroa Menu$")},
                         environment)
                         .section(u'\n', 0, 0);
                return !id.isEmpty();
            },
            std::chrono::seconds(5));
        return id;
    }

    bool menuPanelCloses() const {
        // Succeeds once no visible window carries the menu title.
        return waitUntil([&] {
            return run(QStringLiteral("xdotool"),
                       {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                        QStringLiteral("--name"), QStringLiteral("^Kiroa Menu$")},
                       environment)
                .isEmpty();
        });
    }

    // Button 1 is the left mouse button in X.
    void clickAt(QPoint point, int button = 1) const {
        xdotool({QStringLiteral("mousemove"), QString::number(point.x()),
                 QString::number(point.y()), QStringLiteral("click"), QString::number(button)});
    }

    // The text of the first session file in the chat log; empty while none is written.
    QString storedSession() const {
        const QString sessions = home.path(QStringLiteral(".config/kiroa/chatlogs"));
        // The loop returns on its first pass, so the first file in QDir's default name order is
        // read.
        for (const QString& file : QDir(sessions).entryList({QStringLiteral("*.json")}))
            return QString::fromUtf8(home.read(QStringLiteral(".config/kiroa/chatlogs/") + file));
        return {};
    }

    test::XvfbServer xvfb;
    test::TempHome home;
    QProcessEnvironment environment;
    std::unique_ptr<test::ChildProcess> gateway;
    std::unique_ptr<test::ChildProcess> kiroa;
};

}  // namespace kiroa::test
