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
#include <QThread>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

using test::waitUntil;

QByteArray json(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

const QString chatPath = QStringLiteral("/v1/chat/completions");
const QString transcriptionPath = QStringLiteral("/v1/audio/transcriptions");

QString run(const QString& program, const QStringList& arguments,
            const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The sprite as the mascot view draws it standing in a 200-point window, over black (a
// translucent window without a compositor shows its premultiplied colours).
QImage standing(const QImage& sprite) {
    QImage canvas(200, 200, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    const SpritePlacement placement = standingSprite(QSizeF(sprite.size()), QSizeF(200, 200), 1);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(placement.target,
                      sprite.scaled(placement.target.size().toSize(), Qt::KeepAspectRatio,
                                    Qt::SmoothTransformation));
    return canvas;
}

// Mean difference of the colour channels, over black.
double distance(const QImage& a, const QImage& b) {
    const QImage left = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage right = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (left.size() != right.size())
        return 1e9;
    double sum = 0;
    for (int y = 0; y < left.height(); ++y) {
        for (int x = 0; x < left.width(); ++x) {
            const QRgb p = left.pixel(x, y);
            const QRgb q = right.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
        }
    }
    return sum / (left.width() * left.height());
}

// `kiroa` on a private X server, in a temporary home, against the standalone scripted gateway.
class Desktop : public ::testing::Test {
protected:
    Desktop() {
        if (xvfb.display().isEmpty())
            return;
        environment = xvfb.environment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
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
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(portFile); }));
        ASSERT_TRUE(
            waitUntil([&] { return !home.read(QStringLiteral("gateway/port.txt")).isEmpty(); }));
        const int port = home.read(QStringLiteral("gateway/port.txt")).trimmed().toInt();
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
        return run(QStringLiteral("xdotool"),
                   {QStringLiteral("search"), QStringLiteral("--name"),
                    QStringLiteral("^") + name + u'$'},
                   environment)
            .section(u'\n', 0, 0);
    }

    bool mapped(const QString& id) const {
        return run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id}, environment)
            .contains(u"IsViewable");
    }

    QRect geometry(const QString& id) const {
        const QString info =
            run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id}, environment);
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
        run(QStringLiteral("import"), {QStringLiteral("-window"), id, file}, environment);
        return QImage(file);
    }

    QList<QJsonObject> requestsTo(const QString& path) const {
        QList<QJsonObject> requests;
        for (const QByteArray& line :
             home.read(QStringLiteral("gateway/record.jsonl")).split('\n')) {
            const QJsonObject request = QJsonDocument::fromJson(line).object();
            if (request.value(u"path").toString() == path)
                requests.append(request);
        }
        return requests;
    }

    QList<QJsonObject> chatRequests() const { return requestsTo(chatPath); }

    // The text of the first session file in the chat log; empty while none is written.
    QString storedSession() const {
        const QString sessions = home.path(QStringLiteral(".config/kiroa/chatlogs"));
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

QJsonObject spokenReply(const QString& reply, const QString& emotion, int delayMs) {
    const QJsonObject content{{QStringLiteral("reply"), reply},
                              {QStringLiteral("emotion"), emotion}};
    const QJsonObject message{{QStringLiteral("role"), QStringLiteral("assistant")},
                              {QStringLiteral("content"), QString::fromUtf8(json(content))}};
    return QJsonObject{
        {QStringLiteral("delay_ms"), delayMs},
        {QStringLiteral("body"),
         QJsonObject{{QStringLiteral("choices"),
                      QJsonArray{QJsonObject{{QStringLiteral("index"), 0},
                                             {QStringLiteral("message"), message}}}}}}};
}

TEST_F(Desktop, SheStandsAtTheBottomRightChatsWhenClickedAndStaysWhereSheIsCarried) {
    ASSERT_FALSE(xvfb.display().isEmpty()) << "Xvfb did not start";
    startGateway(QJsonObject{{chatPath, QJsonArray{spokenReply(QStringLiteral("かなしいね"),
                                                               QStringLiteral("sad"), 2500)}}});

    const QString mascot = startKiroa();
    ASSERT_FALSE(mascot.isEmpty()) << kiroa->errorOutput().toStdString();
    const QRect frame = geometry(mascot);
    EXPECT_EQ(frame, QRect(1024 - 200 - 24, 768 - 200 - 8, 200, 200));

    // A click opens the bubble above her, with the typing going into it.
    xdotool({QStringLiteral("mousemove"), QString::number(frame.center().x()),
             QString::number(frame.bottom() - 60), QStringLiteral("click"), QStringLiteral("1")});
    QString bubble;
    ASSERT_TRUE(waitUntil([&] {
        bubble = windowNamed(QStringLiteral("Kiroa Bubble"));
        return !bubble.isEmpty() && mapped(bubble);
    }));
    const QRect bubbleFrame = geometry(bubble);
    EXPECT_EQ(bubbleFrame.size(), QSize(300, 184));
    EXPECT_EQ(bubbleFrame.bottom() + 1, frame.top() + 8);
    EXPECT_EQ(run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}, environment),
              QString::number(bubble.toLongLong()));

    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
             QStringLiteral("hello kiroa")});
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(waitUntil([&] { return !chatRequests().isEmpty(); }));
    const QJsonArray sent =
        chatRequests()[0].value(u"json").toObject().value(u"messages").toArray();
    EXPECT_EQ(sent.last().toObject().value(u"content").toString(), QStringLiteral("hello kiroa"));

    // While she thinks her mouth moves: the window shows more than one picture.
    QList<QImage> thinking;
    for (int i = 0; i < 8; ++i) {
        thinking.append(capture(mascot));
        QThread::msleep(130);
    }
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
    xdotool({QStringLiteral("mousemove"), QString::number(frame.center().x()),
             QString::number(frame.bottom() - 60), QStringLiteral("mousedown"),
             QStringLiteral("1")});
    for (int step = 1; step <= 10; ++step) {
        xdotool({QStringLiteral("mousemove"), QString::number(frame.center().x() - step * 40),
                 QString::number(frame.bottom() - 60 - step * 20)});
        QThread::msleep(30);
    }
    QThread::msleep(200);
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    QThread::msleep(300);
    // She hangs from the pointer by the top centre of her window, 4 points below its edge.
    const QPoint pointer(frame.center().x() - 400, frame.bottom() - 60 - 200);
    const QRect carried = geometry(mascot);
    EXPECT_EQ(carried.topLeft(), pointer - QPoint(100, 4));

    stopKiroa();
    const QString again = startKiroa();
    ASSERT_FALSE(again.isEmpty());
    EXPECT_EQ(geometry(again), carried);
}

TEST_F(Desktop, ASecondLaunchBringsBackTheHiddenMascotAndEnds) {
    ASSERT_FALSE(xvfb.display().isEmpty()) << "Xvfb did not start";
    const QString mascot = startKiroa();
    ASSERT_FALSE(mascot.isEmpty()) << kiroa->errorOutput().toStdString();
    const QRect frame = geometry(mascot);

    // Hidden from her menu: the fourth command she offers.
    xdotool({QStringLiteral("mousemove"), QString::number(frame.center().x()),
             QString::number(frame.bottom() - 60), QStringLiteral("click"), QStringLiteral("3")});
    QThread::msleep(300);
    xdotool({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Down"),
             QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")});
    ASSERT_TRUE(waitUntil([&] { return !mapped(mascot); }));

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
    test::PulseAudioWithSpeech pulse;
    ASSERT_TRUE(pulse.ready()) << pulse.serverErrors().toStdString();
    pulse.startSpeaking();
    environment.insert(QStringLiteral("PULSE_SERVER"), pulse.address());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), pulse.runtimeDir());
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
    QThread::msleep(500);  // the key monitor listens once the event loop runs

    // The hold is timed from the end of one xdotool to the end of the other: the key changes
    // shortly before each ends, while starting a program on a busy machine may take a while.
    xdotool({QStringLiteral("keydown"), QStringLiteral("F5")});
    QElapsedTimer held;
    held.start();
    QString bubble;
    EXPECT_TRUE(waitUntil([&] {
        bubble = windowNamed(QStringLiteral("Kiroa Bubble"));
        return !bubble.isEmpty() && mapped(bubble);
    })) << "the press opens the chat";
    QThread::msleep(std::max<qint64>(0, 1600 - held.elapsed()));
    xdotool({QStringLiteral("keyup"), QStringLiteral("F5")});
    const double heldSeconds = double(held.elapsed()) / 1000.0;

    ASSERT_TRUE(waitUntil([&] { return !chatRequests().isEmpty(); }))
        << kiroa->errorOutput().toStdString();
    QThread::msleep(1000);  // time for a second upload, were there one
    const QList<QJsonObject> uploads = requestsTo(transcriptionPath);
    ASSERT_EQ(uploads.size(), 1) << "one hold, one recording";
    qint64 wavBytes = 0;
    for (const QJsonValue& part : uploads[0].value(u"parts").toArray()) {
        if (part.toObject().value(u"name").toString() == u"file")
            wavBytes = part.toObject().value(u"size").toInteger();
    }
    const double audioSeconds = double(wavBytes - 44) / test::speechBytesPerSecond;
    EXPECT_NEAR(audioSeconds, heldSeconds, 0.25);
    RecordProperty("heldMilliseconds", int(heldSeconds * 1000));
    RecordProperty("audioMilliseconds", int(audioSeconds * 1000));
    const QJsonArray sent =
        chatRequests()[0].value(u"json").toObject().value(u"messages").toArray();
    EXPECT_EQ(sent.last().toObject().value(u"content").toString(),
              QStringLiteral("おはよう、キロア"));
}

TEST_F(Desktop, InIslandModeHerEyesHangFromTheTopAndTheIslandChats) {
    ASSERT_FALSE(xvfb.display().isEmpty()) << "Xvfb did not start";
    startGateway(QJsonObject{{chatPath, QJsonArray{spokenReply(QStringLiteral("やっほー、島から！"),
                                                               QStringLiteral("happy"), 1200)}}});
    environment.insert(QStringLiteral("KIROA_START_ISLAND"), QStringLiteral("1"));
    xdotool({QStringLiteral("mousemove"), QStringLiteral("100"), QStringLiteral("700")});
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
    const QRect expanded(512 - 180, 0, 360, 228);
    ASSERT_TRUE(waitUntil([&] { return geometry(island) == collapsed; }))
        << geometry(island).x() << "," << geometry(island).y();
    const QString mascot = windowNamed(QStringLiteral("Kiroa Mascot"));
    EXPECT_TRUE(mascot.isEmpty() || !mapped(mascot));
    const QString focus = QStringLiteral("getwindowfocus");
    EXPECT_NE(run(QStringLiteral("xdotool"), {focus}, environment),
              QString::number(island.toLongLong()));

    // The pointer on the pill opens it, still without taking the keyboard.
    xdotool({QStringLiteral("mousemove"), QStringLiteral("512"), QStringLiteral("28")});
    ASSERT_TRUE(waitUntil([&] { return geometry(island) == expanded; }));
    EXPECT_NE(run(QStringLiteral("xdotool"), {focus}, environment),
              QString::number(island.toLongLong()));
    const QImage beforeReply = capture(island);

    // Away again it closes; back on it, it opens.
    xdotool({QStringLiteral("mousemove"), QStringLiteral("100"), QStringLiteral("700")});
    ASSERT_TRUE(waitUntil([&] { return geometry(island) == collapsed; }));
    xdotool({QStringLiteral("mousemove"), QStringLiteral("512"), QStringLiteral("28")});
    ASSERT_TRUE(waitUntil([&] { return geometry(island) == expanded; }));

    // A click in the text field, a message and Return.
    xdotool({QStringLiteral("mousemove"), QStringLiteral("450"), QStringLiteral("200"),
             QStringLiteral("click"), QStringLiteral("1")});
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
    const QImage thinking = capture(island);

    // The reply shows in the island: its picture changes once more when the session has it.
    ASSERT_TRUE(
        waitUntil([&] { return storedSession().contains(u"やっほー"); }, std::chrono::seconds(15)));
    QThread::msleep(300);
    const QImage replied = capture(island);
    EXPECT_EQ(replied.size(), expanded.size());
    EXPECT_GT(distance(replied, thinking), 0.5) << "the thinking row gives way to the reply";
    EXPECT_GT(distance(replied, beforeReply), 0.5) << "the hint gives way to the reply";

    // Pointer away while the field holds the keyboard: it stays open; Escape lets go and it
    // closes.
    xdotool({QStringLiteral("mousemove"), QStringLiteral("100"), QStringLiteral("700")});
    QThread::msleep(600);
    EXPECT_EQ(geometry(island), expanded);
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(waitUntil([&] { return geometry(island) == collapsed; }));

    // The bubble never appeared.
    const QString bubble = windowNamed(QStringLiteral("Kiroa Bubble"));
    EXPECT_TRUE(bubble.isEmpty() || !mapped(bubble));
}
}  // namespace
}  // namespace kiroa
