/*
 * End-to-end checks of the built executable on a virtual X screen. Simulated pointer and keys come
 * from xdotool, and each test then reads window geometry, keyboard focus, captured pixels and the
 * requests the scripted gateway received. Environment entries and gateway scripts are set before
 * startKiroa, because the child process takes them at launch. The fixture subclasses reshape the
 * display, either into two xrandr monitors or into a headless Wayland compositor that runs
 * Xwayland. The helpers standing and distance let a capture be matched against sprites drawn the
 * way the window shows them.
 */
#include "DesktopFixture.h"
#include "mascot/MascotGeometry.h"
#include "persona/MascotCharacter.h"
#include "sprites/ExpressionStore.h"
#include "support/ChildProcess.h"
#include "support/PulseAudioWithSpeech.h"
#include "support/RunTask.h"
#include "support/TempHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

using test::chatPath;
using test::Desktop;
using test::run;
using test::spokenReply;
using test::transcriptionPath;
using test::waitUntil;

// The sprite as the mascot view draws it standing in a 200-point window, over black (a
// translucent window without a compositor shows its premultiplied colours).
QImage standing(const QImage& sprite) {
    // The transparent fill leaves zeros outside the sprite, which read as black, like the
    // uncomposited window the capture comes from.
    QImage canvas(200, 200, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    // The placement for a 200 × 200 window comes from the mascot geometry code, so the reference
    // follows any change to where the sprite stands.
    const SpritePlacement placement = standingSprite(QSizeF(sprite.size()), QSizeF(200, 200), 1);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The sprite is scaled to the target size before drawing, so the painter places it without a
    // second resampling.
    painter.drawImage(placement.target,
                      sprite.scaled(placement.target.size().toSize(), Qt::KeepAspectRatio,
                                    Qt::SmoothTransformation));
    return canvas;
}

// Mean difference of the colour channels, over black.
double distance(const QImage& a, const QImage& b) {
    // In premultiplied form the alpha is already in the colour channels, so comparing only red,
    // green and blue compares both images over black.
    const QImage left = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage right = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // 1e9 is far above the largest real mean of 765, so a sprite of the wrong size never becomes
    // the closest match.
    if (left.size() != right.size())
        return 1e9;
    double sum = 0;
    for (int y = 0; y < left.height(); ++y) {
        for (int x = 0; x < left.width(); ++x) {
            const QRgb p = left.pixel(x, y);
            const QRgb q = right.pixel(x, y);
            // Each pixel adds a value from 0 to 765.
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
        }
    }
    // For example, two 200 × 200 images that differ by 10 in red on 400 pixels give 4000 / 40000 =
    // 0.1.
    return sum / (left.width() * left.height());
}

// The reply is scripted to arrive after 2500 ms, which leaves the thinking state on screen long
// enough to sample its animation.
TEST_F(Desktop, SheStandsAtTheBottomRightChatsWhenClickedAndStaysWhereSheIsCarried) {
    ASSERT_FALSE(xvfb.display().isEmpty()) << "Xvfb did not start";
    startGateway(QJsonObject{{chatPath, QJsonArray{spokenReply(QStringLiteral("かなしいね"),
                                                               QStringLiteral("sad"), 2500)}}});

    const QString mascot = startKiroa();
    ASSERT_FALSE(mascot.isEmpty()) << kiroa->errorOutput().toStdString();
    const QRect frame = geometry(mascot);
    // On the 1024 × 768 screen she keeps a 24-point right margin and an 8-point bottom margin, so
    // the expected frame is (800, 560, 200, 200).
    EXPECT_EQ(frame, QRect(1024 - 200 - 24, 768 - 200 - 8, 200, 200));

    // A click opens the bubble above her, with the typing going into it.
    xdotool({QStringLiteral("mousemove"), QString::number(frame.center().x()),
             QString::number(frame.bottom() - 60), QStringLiteral("click"), QStringLiteral("1")});
    QString bubble;
    // Polls until a window with the bubble's title exists and is mapped.
    ASSERT_TRUE(waitUntil([&] {
        bubble = windowNamed(QStringLiteral("Kiroa Bubble"));
        return !bubble.isEmpty() && mapped(bubble);
    }));
    const QRect bubbleFrame = geometry(bubble);
    EXPECT_EQ(bubbleFrame.size(), QSize(300, 184));
    // The bubble overlaps the top 8 points of the mascot window. With the frame top at 560 the
    // bubble spans 384 to 567.
    EXPECT_EQ(bubbleFrame.bottom() + 1, frame.top() + 8);
    // getwindowfocus prints a decimal id, so the bubble's id is converted to decimal before the
    // comparison.
    EXPECT_EQ(run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}, environment),
              QString::number(bubble.toLongLong()));

    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
             QStringLiteral("hello kiroa")});
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    // The typed message must be the last entry of the messages array in the first chat request.
    ASSERT_TRUE(waitUntil([&] { return !chatRequests().isEmpty(); }));
    const QJsonArray sent =
        chatRequests()[0].value(u"json").toObject().value(u"messages").toArray();
    EXPECT_EQ(sent.last().toObject().value(u"content").toString(), QStringLiteral("hello kiroa"));

    // While she thinks her mouth moves: the window shows more than one picture.
    QList<QImage> thinking;
    // Eight captures 130 ms apart take about a second, well inside the 2500 ms reply delay.
    for (int i = 0; i < 8; ++i) {
        thinking.append(capture(mascot));
        QThread::msleep(130);
    }
    // Counts changes between neighbouring frames, starting from 1. The frames A A B B A C C C give
    // 1 + 3 = 4; at least 3 means at least two changes.
    int distinct = 1;
    for (qsizetype i = 1; i < thinking.size(); ++i)
        distinct += thinking[i] != thinking[i - 1] ? 1 : 0;
    EXPECT_GE(distinct, 3) << "the talk animation runs";

    // The reply arrives, in the bubble's words and on her face.
    ASSERT_TRUE(waitUntil([&] { return storedSession().contains(u"かなしいね"); },
                          std::chrono::seconds(15)));
    EXPECT_TRUE(storedSession().contains(u"hello kiroa"));
    QThread::msleep(800);  // the pop ends
    const QImage face = capture(mascot);
    // For every emotion pool the closest sprite is found, drawn standing and compared with the
    // capture. The sad pool's best match must beat the best match of every other pool.
    const ExpressionStore sprites(MascotCharacter::defaultCharacter());
    double sad = 1e9;
    double other = 1e9;
    for (auto it = sprites.pools().cbegin(); it != sprites.pools().cend(); ++it) {
        for (qint64 id : it.value()) {
            const std::optional<QImage> sprite = sprites.image(id);
            if (!sprite)
                continue;
            const double d = distance(standing(*sprite), face);
            (it.key() == u"sad" ? sad : other) = std::min(it.key() == u"sad" ? sad : other, d);
        }
    }
    EXPECT_LT(sad, other) << "the sad sprite shows";

    // Carried to the left and put down, she is there again at the next start.
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    // The button is pressed at the same spot as the first click, then dragged in ten steps of 40
    // left and 20 up, ending 400 left and 200 up.
    xdotool({QStringLiteral("mousemove"), QString::number(frame.center().x()),
             QString::number(frame.bottom() - 60), QStringLiteral("mousedown"),
             QStringLiteral("1")});
    for (int step = 1; step <= 10; ++step) {
        xdotool({QStringLiteral("mousemove"), QString::number(frame.center().x() - step * 40),
                 QString::number(frame.bottom() - 60 - step * 20)});
        QThread::msleep(30);
    }
    // The pointer rests before the release so the last move is handled before the drop.
    QThread::msleep(200);
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    QThread::msleep(300);
    // She hangs from the pointer by the top centre of her window, 4 points below its edge.
    const QPoint pointer(frame.center().x() - 400, frame.bottom() - 60 - 200);
    const QRect carried = geometry(mascot);
    // With the frame (800, 560, 200, 200), the centre x is 899 and the bottom is 759. The pointer
    // ends at (499, 499), so the window is expected at (399, 495).
    EXPECT_EQ(carried.topLeft(), pointer - QPoint(100, 4));

    // A fresh process must open at the carried place, so the position has to survive a restart.
    stopKiroa();
    const QString again = startKiroa();
    ASSERT_FALSE(again.isEmpty());
    EXPECT_EQ(geometry(again), carried);
}

// A second launch while she is hidden must exit normally with code 0 within 10 s. She must
// reappear at her old geometry, with exactly one window titled Kiroa Mascot.
TEST_F(Desktop, ASecondLaunchBringsBackTheHiddenMascotAndEnds) {
    ASSERT_FALSE(xvfb.display().isEmpty()) << "Xvfb did not start";
    const QString mascot = startKiroa();
    ASSERT_FALSE(mascot.isEmpty()) << kiroa->errorOutput().toStdString();
    const QRect frame = geometry(mascot);

    // Hidden from her menu, by keyboard: up from the footer to その他, open it, and up through
    // its rows (会話をクリア, 設定フォルダを開く, パーソナライズ設定…) to マスコットを隠す.
    xdotool({QStringLiteral("mousemove"), QString::number(frame.center().x()),
             QString::number(frame.bottom() - 60), QStringLiteral("click"), QStringLiteral("3")});
    // A right click opens the menu panel, which then takes the keys below.
    ASSERT_FALSE(visibleMenuPanel().isEmpty());
    // The keys are sent 60 ms apart, and the 400 ms pause lets その他 unfold before its rows are
    // walked.
    xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60"),
             QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Return")});
    QThread::msleep(400);
    xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60"),
             QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Up"),
             QStringLiteral("Up"), QStringLiteral("Return")});
    // Hiding is seen as the mascot window being unmapped.
    ASSERT_TRUE(waitUntil([&] { return !mapped(mascot); }));

    // The second process gets the same environment, so it reaches the same display and home as the
    // first.
    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(KIROA_EXECUTABLE), QStringList{});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);

    EXPECT_TRUE(waitUntil([&] { return mapped(mascot); }));
    EXPECT_EQ(geometry(mascot), frame);
    EXPECT_EQ(
        run(QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^Kiroa Mascot$")},
            environment)
            .split(u'\n', Qt::SkipEmptyParts)
            .size(),
        1);
}

TEST_F(Desktop, HoldingThePushToTalkKeyOpensTheChatAndSendsWhatWasSaid) {
    ASSERT_FALSE(xvfb.display().isEmpty()) << "Xvfb did not start";
    // PULSE_SERVER and XDG_RUNTIME_DIR point the app's audio at this test server, which plays
    // speech into the recording.
    test::PulseAudioWithSpeech pulse;
    ASSERT_TRUE(pulse.ready()) << pulse.serverErrors().toStdString();
    pulse.startSpeaking();
    environment.insert(QStringLiteral("PULSE_SERVER"), pulse.address());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), pulse.runtimeDir());
    // The transcription comes back padded with spaces and a newline; the chat content checked at
    // the end is expected without them.
    startGateway(
        QJsonObject{
            {transcriptionPath,
             QJsonArray{QJsonObject{
                 {QStringLiteral("body"),
                  QJsonObject{{QStringLiteral("text"), QStringLiteral(" おはよう、キロア \n")}}}}}},
            {chatPath,
             QJsonArray{spokenReply(QStringLiteral("おはよう！"), QStringLiteral("happy"), 0)}}},
        QStringLiteral("f5"));
    // A quick auto-repeat: the held key repeats many times once the bubble has the focus.
    ASSERT_EQ(test::runProgram(QStringLiteral("xset"),
                               {QStringLiteral("r"), QStringLiteral("rate"), QStringLiteral("200"),
                                QStringLiteral("30")},
                               environment),
              0);
    const QString mascot = startKiroa();
    ASSERT_FALSE(mascot.isEmpty()) << kiroa->errorOutput().toStdString();
    QThread::msleep(100);  // the key monitor listens once the event loop runs

    // The hold is timed from the end of one xdotool to the end of the other: the key changes
    // shortly before each ends, while starting a program on a busy machine may take a while.
    xdotool({QStringLiteral("keydown"), QStringLiteral("F5")});
    // The hold is timed from the return of the keydown command.
    QElapsedTimer held;
    held.start();
    QString bubble;
    EXPECT_TRUE(waitUntil([&] {
        bubble = windowNamed(QStringLiteral("Kiroa Bubble"));
        return !bubble.isEmpty() && mapped(bubble);
    })) << "the press opens the chat";
    // The rest of a 1600 ms hold is waited out here, or nothing if opening the bubble already took
    // that long. For example, a bubble shown at 400 ms leaves 1200 ms to wait.
    QThread::msleep(std::max<qint64>(0, 1600 - held.elapsed()));
    xdotool({QStringLiteral("keyup"), QStringLiteral("F5")});
    const double heldSeconds = double(held.elapsed()) / 1000.0;

    ASSERT_TRUE(waitUntil([&] { return !chatRequests().isEmpty(); }))
        << kiroa->errorOutput().toStdString();
    QThread::msleep(1000);  // time for a second upload, were there one
    const QList<QJsonObject> uploads = requestsTo(transcriptionPath);
    // A single hold must yield a single upload to the transcription path.
    ASSERT_EQ(uploads.size(), 1) << "one hold, one recording";
    qint64 wavBytes = 0;
    // The recording's byte count is read from the multipart part named file.
    for (const QJsonValue& part : uploads[0].value(u"parts").toArray()) {
        if (part.toObject().value(u"name").toString() == u"file")
            wavBytes = part.toObject().value(u"size").toInteger();
    }
    // The 44 bytes are the standard PCM WAV header. What remains, divided by the speech byte rate,
    // is the recorded duration in seconds.
    const double audioSeconds = double(wavBytes - 44) / test::speechBytesPerSecond;
    // The recorded length may differ from the measured hold by at most a quarter of a second.
    EXPECT_NEAR(audioSeconds, heldSeconds, 0.25);
    // Both durations go into the test report, so drift can be followed even when the check passes.
    RecordProperty("heldMilliseconds", int(heldSeconds * 1000));
    RecordProperty("audioMilliseconds", int(audioSeconds * 1000));
    const QJsonArray sent =
        chatRequests()[0].value(u"json").toObject().value(u"messages").toArray();
    EXPECT_EQ(sent.last().toObject().value(u"content").toString(),
              QStringLiteral("おはよう、キロア"));
}

// One X screen of 2304 × 800 shown as two monitors: the primary one of 1280 × 800 on the left, one
// of 1024 × 768 to its right.
class TwoMonitors : public Desktop {
protected:
    // The spec asks for one 2304 × 800 screen at 24-bit depth.
    TwoMonitors() : Desktop(QStringLiteral("2304x800x24")) {}

    void SetUp() override {
        ASSERT_FALSE(xvfb.display().isEmpty()) << "Xvfb did not start";
        // The asterisk makes the left monitor primary. Each geometry gives pixels over millimetres
        // and an offset, and the right monitor is bound to no output.
        xrandr({QStringLiteral("--setmonitor"), QStringLiteral("*left"),
                QStringLiteral("1280/339x800/212+0+0"), QStringLiteral("screen")});
        xrandr({QStringLiteral("--setmonitor"), QStringLiteral("right"),
                QStringLiteral("1024/271x768/203+1280+0"), QStringLiteral("none")});
        // If xrandr does not list both monitors, the tests below would not be exercising two
        // monitors.
        ASSERT_TRUE(xrandr({QStringLiteral("--listmonitors")}).startsWith(u"Monitors: 2"));
    }

    // Runs xrandr with the test environment, so it acts on the virtual display.
    QString xrandr(const QStringList& arguments) const {
        return run(QStringLiteral("xrandr"), arguments, environment);
    }
};

// On a fresh start she stands at the primary monitor's bottom right: right edge at 1256, bottom at
// 792.
TEST_F(TwoMonitors, SheStartsOnThePrimaryReturnsToTheSecondAndComesBackWhenItIsGone) {
    QString mascot = startKiroa();
    ASSERT_FALSE(mascot.isEmpty()) << kiroa->errorOutput().toStdString();
    QRect frame = geometry(mascot);
    EXPECT_EQ(frame.right() + 1, 1280 - 24) << "at the bottom right of the primary monitor";
    EXPECT_EQ(frame.bottom() + 1, 800 - 8);

    stopKiroa();
    // The saved rectangle (1900, 500, 200, 200) lies wholly on the right monitor, which spans x
    // from 1280 to 2303 and y from 0 to 767.
    home.write(QStringLiteral(".config/kiroa/defaults.ini"),
               "[General]\nKiroaMascot=@Rect(1900 500 200 200)\n");
    mascot = startKiroa();
    ASSERT_FALSE(mascot.isEmpty());
    EXPECT_EQ(geometry(mascot).topLeft(), QPoint(1900, 500)) << "where she was left";

    // Unplugged while she stands there.
    xrandr({QStringLiteral("--delmonitor"), QStringLiteral("right")});
    // Each call refreshes frame, so the checks that follow see the last geometry read.
    const auto onFirst = [&] {
        frame = geometry(mascot);
        return QRect(0, 0, 1280, 800).contains(frame);
    };
    EXPECT_TRUE(waitUntil(onFirst)) << "fully on the remaining monitor";
    // After the move she still stands on the remaining monitor's bottom margin.
    EXPECT_EQ(frame.bottom() + 1, 800 - 8) << "standing on its bottom";

    // Gone before she starts: the saved place on it brings her onto the first as well.
    stopKiroa();
    // The same saved place now points at a monitor that no longer exists.
    home.write(QStringLiteral(".config/kiroa/defaults.ini"),
               "[General]\nKiroaMascot=@Rect(1900 500 200 200)\n");
    mascot = startKiroa();
    ASSERT_FALSE(mascot.isEmpty());
    // Checked once with no waiting, so the first placement itself must already be on the remaining
    // monitor.
    EXPECT_TRUE(onFirst());
    EXPECT_EQ(frame.bottom() + 1, 800 - 8);
}

TEST_F(Desktop, InAWaylandSessionSheRunsThroughXWaylandAndSaysSoOnce) {
    ASSERT_FALSE(xvfb.display().isEmpty()) << "Xvfb did not start";
    // No compositor listens there: only the X server can show her.
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("kiroa-test-absent"));
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    const QString mascot = startKiroa();
    ASSERT_FALSE(mascot.isEmpty()) << kiroa->errorOutput().toStdString();
    // The notice must appear exactly once in the error output.
    EXPECT_EQ(kiroa->errorOutput().count("running on XWayland"), 1);
    // Placed by no window manager of the compositor: exactly where she stands.
    EXPECT_TRUE(run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), mascot}, environment)
                    .contains(u"Override Redirect State: yes"));
    // On the 1024 × 768 screen the frame must end at 1000 across and 768 - 8 = 760 down.
    const QRect frame = geometry(mascot);
    EXPECT_EQ(frame.right() + 1, 1024 - 24);
    EXPECT_EQ(frame.bottom() + 1, 768 - 8);

    // A platform the user chose stays chosen, without a word.
    stopKiroa();
    // With xcb chosen explicitly, no XWayland notice may appear.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    ASSERT_FALSE(startKiroa().isEmpty());
    EXPECT_FALSE(kiroa->errorOutput().contains("XWayland"));
}

// A real Wayland compositor, weston with its headless backend, running Xwayland for X clients.
class UnderWeston : public Desktop {
protected:
    // The compositor's runtime directory is created owner-only, as the XDG base directory rules
    // expect of XDG_RUNTIME_DIR.
    void SetUp() override {
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("weston")).isEmpty())
            << "weston is not installed";
        const QString runtime = home.path(QStringLiteral("runtime"));
        ASSERT_TRUE(QDir().mkpath(runtime));
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The process id in the socket name keeps runs that happen at the same time apart.
        const QString socket =
            QStringLiteral("kiroa-test-%1").arg(QCoreApplication::applicationPid());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        // weston runs headless with the pixman renderer and its own Xwayland on a 1280 × 800
        // output, with the idle timeout off.
        weston = std::make_unique<test::ChildProcess>(
            QStringLiteral("weston"),
            QStringList{QStringLiteral("--backend=headless-backend.so"),
                        QStringLiteral("--use-pixman"), QStringLiteral("--xwayland"),
                        QStringLiteral("--socket=") + socket, QStringLiteral("--width=1280"),
                        QStringLiteral("--height=800"), QStringLiteral("--idle-time=0")},
            environment);
        // weston names the display of its Xwayland once it listens there.
        const QRegularExpression listening(QStringLiteral("listening on display (:\\d+)"));
        // The log is collected across polls, and it is printed if no display line ever turns up.
        QString log;
        QString display;
        ASSERT_TRUE(waitUntil([&] {
            log += QString::fromUtf8(weston->errorOutput());
            display = listening.match(log).captured(1);
            return !display.isEmpty();
        })) << log.toStdString();
        // X clients are sent to weston's Xwayland rather than to the fixture's X server.
        environment.insert(QStringLiteral("DISPLAY"), display);
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), socket);
        environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    }

    std::unique_ptr<test::ChildProcess> weston;
};

// Through Xwayland she must use the compositor's 1280 × 800 output: right edge at 1256, bottom at
// 792.
TEST_F(UnderWeston, SheStandsAtTheBottomRightOfItsScreenThroughXWayland) {
    const QString mascot = startKiroa();
    ASSERT_FALSE(mascot.isEmpty()) << kiroa->errorOutput().toStdString();
    EXPECT_TRUE(kiroa->errorOutput().contains("running on XWayland"));
    const QRect frame = geometry(mascot);
    EXPECT_EQ(frame.right() + 1, 1280 - 24);
    EXPECT_EQ(frame.bottom() + 1, 800 - 8);
}

TEST_F(Desktop, HerTrayIconTogglesTheMenuPanelWhoseSettingsSaveHerName) {
    ASSERT_FALSE(xvfb.display().isEmpty()) << "Xvfb did not start";
    // No replies are scripted; this test talks to no model.
    startGateway(QJsonObject{});
    // A real system tray along the top edge (scripts/install-deps installs it).
    test::ChildProcess tray(
        QStringLiteral("trayer"),
        {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
         QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
         QStringLiteral("--height"), QStringLiteral("24"), QStringLiteral("--SetDockType"),
         QStringLiteral("true")},
        environment);
    // waitForStarted fails when the program cannot be run.
    ASSERT_TRUE(tray.get().waitForStarted()) << "trayer is not installed";
    const QString mascot = startKiroa();
    ASSERT_FALSE(mascot.isEmpty()) << kiroa->errorOutput().toStdString();

    // Her icon is the small window the tray took in.
    QRect icon;
    // Among the visible windows of class kiroa, the tray icon is the one no larger than 32 × 32,
    // which sets it apart from the 200-point mascot.
    ASSERT_TRUE(waitUntil([&] {
        const QStringList ids = run(QStringLiteral("xdotool"),
                                    {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                     QStringLiteral("--class"), QStringLiteral("^kiroa$")},
                                    environment)
                                    .split(u'\n', Qt::SkipEmptyParts);
        for (const QString& id : ids) {
            icon = geometry(id);
            if (icon.width() <= 32 && icon.height() <= 32)
                return true;
        }
        return false;
    })) << tray.errorOutput().toStdString();

    clickAt(icon.center());
    QString panel = visibleMenuPanel();
    ASSERT_FALSE(panel.isEmpty());
    const QRect frame = geometry(panel);
    // The panel starts 6 points below the icon's last row. An icon at y 0 with height 24 puts the
    // panel top at 30.
    EXPECT_EQ(frame.top(), icon.top() + icon.height() + 6) << "just under the icon";
    // The whole panel must lie inside the screen, inset by 4 points.
    EXPECT_TRUE(QRect(0, 0, 1024, 768).adjusted(4, 4, -4, -4).contains(frame))
        << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    // The panel's left edge follows the icon unless that would cross the 4-point right margin. An
    // icon at x 1000 under a 280-wide panel gives 740.
    EXPECT_EQ(std::min(icon.left(), 1024 - 4 - frame.width()), frame.left());
    QDir().mkpath(QStringLiteral(KIROA_SCREENSHOT_DIR));
    EXPECT_TRUE(capture(panel).save(QStringLiteral(KIROA_SCREENSHOT_DIR "/menu_panel_tray.png")));

    clickAt(icon.center());
    EXPECT_TRUE(menuPanelCloses()) << "a second click closes it";
    // The pause lets any reopening show up before the panel is checked to be shut.
    QThread::msleep(200);
    EXPECT_TRUE(visibleMenuPanel().isEmpty()) << "and does not open it again";

    clickAt(icon.center());
    ASSERT_FALSE(visibleMenuPanel().isEmpty());
    // (200, 300) is bare desktop, away from the panel, icon and mascot.
    clickAt({200, 300});
    EXPECT_TRUE(menuPanelCloses()) << "a click on the desktop closes it";

    clickAt(icon.center());
    ASSERT_FALSE(visibleMenuPanel().isEmpty());
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(menuPanelCloses()) << "Escape closes it";

    // 設定 is the footer's first button: up from the end, past 終了 and その他.
    clickAt(icon.center());
    ASSERT_FALSE(visibleMenuPanel().isEmpty());
    // Three Ups from the end reach 設定, as the comment above says, and Return opens it.
    xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60"),
             QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Up"),
             QStringLiteral("Return")});
    EXPECT_TRUE(menuPanelCloses());
    QString settings;
    ASSERT_TRUE(waitUntil([&] {
        settings = windowNamed(QStringLiteral("設定"));
        return !settings.isEmpty() && mapped(settings);
    }));
    // The name field has the keyboard; Return saves.
    QThread::msleep(300);
    // Selecting everything first makes the typed name replace the old one.
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"),
             QStringLiteral("Mimi")});
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    const QString configFile = QStringLiteral(".config/kiroa/config.json");
    // The save is seen in persona_name of config.json in the temporary home.
    EXPECT_TRUE(waitUntil([&] {
        return QJsonDocument::fromJson(home.read(configFile))
                   .object()
                   .value(u"persona_name")
                   .toString() == QStringLiteral("Mimi");
    })) << home.read(configFile).toStdString();
    // Return also closes the settings window.
    EXPECT_TRUE(waitUntil([&] { return !mapped(settings); }));

    // Her right-click opens the panel at the pointer, growing up and to the right of it, also
    // while it is open under the tray icon.
    clickAt(icon.center());
    ASSERT_FALSE(visibleMenuPanel().isEmpty());
    const QRect mascotFrame = geometry(mascot);
    const QPoint pointer(mascotFrame.center().x(), mascotFrame.bottom() - 60);
    // Right click at the pointer while the tray's panel is still open.
    clickAt(pointer, 3);
    QThread::msleep(300);
    panel = visibleMenuPanel();
    ASSERT_FALSE(panel.isEmpty());
    const QRect atPointer = geometry(panel);
    // The panel's bottom edge is at the pointer, so its last row sits just above it.
    EXPECT_EQ(atPointer.top() + atPointer.height(), pointer.y());
    // The panel is left-aligned at the pointer unless that would cross the screen's 4-point right
    // margin.
    EXPECT_EQ(atPointer.left(), std::min(pointer.x(), 1024 - 4 - atPointer.width()));
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(menuPanelCloses());
}

TEST_F(Desktop, InIslandModeHerEyesHangFromTheTopAndTheIslandChats) {
    ASSERT_FALSE(xvfb.display().isEmpty()) << "Xvfb did not start";
    startGateway(QJsonObject{{chatPath, QJsonArray{spokenReply(QStringLiteral("やっほー、島から！"),
                                                               QStringLiteral("happy"), 1200)}}});
    // The variable starts the app in island mode, and the pointer is parked away from the top so
    // the island opens collapsed.
    environment.insert(QStringLiteral("KIROA_START_ISLAND"), QStringLiteral("1"));
    xdotool({QStringLiteral("mousemove"), QStringLiteral("100"), QStringLiteral("700")});
    // Launched directly; the wait below looks for the island window rather than the mascot.
    kiroa = std::make_unique<test::ChildProcess>(QStringLiteral(KIROA_EXECUTABLE), QStringList{},
                                                 environment);
    QString island;
    ASSERT_TRUE(waitUntil([&] {
        island = windowNamed(QStringLiteral("Kiroa Island"));
        return !island.isEmpty() && mapped(island);
    })) << kiroa->errorOutput().toStdString();

    // A 220 × 56 pill touching the top edge of the 1024-point screen, centred; no mascot, and
    // the keyboard stays where it was.
    const QRect collapsed(512 - 110, 0, 220, 56);
    // Centred on x 512, the collapsed pill starts at 402 and the 360-wide expanded island at 332.
    const QRect expanded(512 - 180, 0, 360, 228);
    ASSERT_TRUE(waitUntil([&] { return geometry(island) == collapsed; }))
        << geometry(island).x() << "," << geometry(island).y();
    const QString mascot = windowNamed(QStringLiteral("Kiroa Mascot"));
    // The mascot window is either absent or unmapped.
    EXPECT_TRUE(mascot.isEmpty() || !mapped(mascot));
    const QString focus = QStringLiteral("getwindowfocus");
    // Hovering must not take the keyboard, so the focus is compared with the island's id in
    // decimal.
    EXPECT_NE(run(QStringLiteral("xdotool"), {focus}, environment),
              QString::number(island.toLongLong()));

    // The pointer on the pill opens it, still without taking the keyboard.
    xdotool({QStringLiteral("mousemove"), QStringLiteral("512"), QStringLiteral("28")});
    ASSERT_TRUE(waitUntil([&] { return geometry(island) == expanded; }));
    EXPECT_NE(run(QStringLiteral("xdotool"), {focus}, environment),
              QString::number(island.toLongLong()));
    // The expanded island before any chat, kept for comparison with the reply later.
    const QImage beforeReply = capture(island);

    // Away again it closes; back on it, it opens.
    xdotool({QStringLiteral("mousemove"), QStringLiteral("100"), QStringLiteral("700")});
    ASSERT_TRUE(waitUntil([&] { return geometry(island) == collapsed; }));
    xdotool({QStringLiteral("mousemove"), QStringLiteral("512"), QStringLiteral("28")});
    ASSERT_TRUE(waitUntil([&] { return geometry(island) == expanded; }));

    // A click in the text field, a message and Return.
    xdotool({QStringLiteral("mousemove"), QStringLiteral("450"), QStringLiteral("200"),
             QStringLiteral("click"), QStringLiteral("1")});
    // (450, 200) lies inside the expanded area, x 332 to 691 and y 0 to 227, so the click lands in
    // the field and focuses the island.
    ASSERT_TRUE(waitUntil([&] {
        return run(QStringLiteral("xdotool"), {focus}, environment) ==
               QString::number(island.toLongLong());
    }));
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
             QStringLiteral("hello island")});
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(waitUntil([&] { return !chatRequests().isEmpty(); }));
    const QJsonArray sent =
        chatRequests()[0].value(u"json").toObject().value(u"messages").toArray();
    EXPECT_EQ(sent.last().toObject().value(u"content").toString(), QStringLiteral("hello island"));
    // Captured while the 1200 ms reply delay runs.
    const QImage thinking = capture(island);

    // The reply shows in the island: its picture changes once more when the session has it.
    ASSERT_TRUE(
        waitUntil([&] { return storedSession().contains(u"やっほー"); }, std::chrono::seconds(15)));
    // The pause lets the island redraw after the session stores the reply.
    QThread::msleep(300);
    const QImage replied = capture(island);
    EXPECT_EQ(replied.size(), expanded.size());
    // A mean channel difference above 0.5 counts as a visibly changed picture.
    EXPECT_GT(distance(replied, thinking), 0.5) << "the thinking row gives way to the reply";
    EXPECT_GT(distance(replied, beforeReply), 0.5) << "the hint gives way to the reply";

    // Pointer away while the field holds the keyboard: it stays open; Escape lets go and it
    // closes.
    xdotool({QStringLiteral("mousemove"), QStringLiteral("100"), QStringLiteral("700")});
    // While the field holds focus, moving the pointer away for 600 ms must not collapse the
    // island.
    QThread::msleep(600);
    EXPECT_EQ(geometry(island), expanded);
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(waitUntil([&] { return geometry(island) == collapsed; }));

    // The bubble never appeared.
    const QString bubble = windowNamed(QStringLiteral("Kiroa Bubble"));
    // The island alone carries the chat, so the bubble is absent or unmapped.
    EXPECT_TRUE(bubble.isEmpty() || !mapped(bubble));
}

}  // namespace
}  // namespace kiroa
