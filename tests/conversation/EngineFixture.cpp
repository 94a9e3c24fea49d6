/*
 * Helpers and a fixture for engine tests. The sprite bundle is written to disk with each image's
 * red channel equal to its sprite id, so the sprite on screen can be read back. Scripted replies
 * are built in chat-completion form. The constructor prepares the bundle, a private config
 * directory and gateway credentials. `core()` builds `MascotCore` lazily from the fixture's fakes,
 * so a test may change `character`, `config` or `spriteRoot` before first use. `sendAndWait` and
 * `storedSession` observe a turn's end and the single log file.
 */
#include "conversation/EngineFixture.h"

#include "llm/ModelRouter.h"
#include "persona/MascotCharacter.h"
#include "support/AtomicFile.h"
#include "support/RunTask.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

namespace kiroa::test {
namespace {

// Any value that is not an array goes through `toObject`, so a scalar would serialise as "{}". The
// output has no whitespace, and it is used both for files and for tool-argument strings.
QByteArray compact(const QJsonValue& value) {
    return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

// `ASSERT_TRUE` here returns only from `writeFile`, not from the calling test, which carries on
// after a failed open.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

}  // namespace

// Ids 1–9 are the state sprites and 20–25 the variant frames. Each image is filled with red = id
// and green and blue 100. `MascotCoreTest` relies on that blue value to tell these sprites from
// another character's.
void writeSpriteBundle(const QString& root) {
    const QString folder = root + QStringLiteral("/sprites");
    QDir().mkpath(folder);
    QJsonArray catalog;
    for (int id : {1, 2, 3, 4, 5, 6, 7, 8, 9, 20, 21, 22, 23, 24, 25}) {
        const QString file = QStringLiteral("s%1.png").arg(id);
        catalog.append(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("file"), file}});
        QImage image(2, 2, QImage::Format_ARGB32);
        image.fill(QColor(id, 100, 100));
        image.save(folder + u'/' + file, "PNG");
    }
    writeFile(folder + QStringLiteral("/catalog.json"), compact(catalog));
    writeFile(root + QStringLiteral("/expressions.json"), R"({
        "states": {"idle": [1], "happy": [2], "thinking": [3], "working": [4], "troubled": [5],
                   "wink": [6], "sleepy": [7], "sleeping": [8], "surprised": [9]},
        "variants": {"1": {"blink": 20, "motion": [23, 24, 25]}, "3": {"talk": [21, 22]}}
    })");
}

// -1 marks "no image" and cannot collide with a sprite id, since every id written is positive and
// fits the 0–255 red channel.
int spriteOf(const std::optional<QImage>& image) {
    return image ? image->pixelColor(0, 0).red() : -1;
}

// The reply object is serialised into a string, because the engine reads the model's final content
// as JSON text.
ScriptedReply spokenReply(const QString& text, const QString& emotion) {
    const QJsonObject reply{{QStringLiteral("reply"), text}, {QStringLiteral("emotion"), emotion}};
    return ScriptedReply::chatContent(QString::fromUtf8(compact(reply)));
}

// Arguments become a JSON string, as the chat format carries them, and content is set explicitly
// to null alongside `tool_calls`.
ScriptedReply toolCalls(const QList<std::tuple<QString, QString, QJsonObject>>& calls) {
    QJsonArray list;
    for (const auto& [id, name, arguments] : calls) {
        QJsonObject call{
            {QStringLiteral("type"), QStringLiteral("function")},
            {QStringLiteral("function"),
             QJsonObject{{QStringLiteral("name"), name},
                         {QStringLiteral("arguments"), QString::fromUtf8(compact(arguments))}}},
        };
        // This checks for null, not empty, so `QString()` omits the id while an empty non-null
        // string still adds an "id" key.
        if (!id.isNull())
            call.insert(QStringLiteral("id"), id);
        list.append(call);
    }
    return ScriptedReply::chatMessage(
        QJsonObject{{QStringLiteral("role"), QStringLiteral("assistant")},
                    {QStringLiteral("content"), QJsonValue()},
                    {QStringLiteral("tool_calls"), list}});
}

// A request without a JSON body yields an empty array.
QJsonArray messagesOf(const RecordedRequest& request) {
    return request.json.value_or(QJsonObject()).value(u"messages").toArray();
}

// For example, count 3 gives "m0" (user), "m1" (assistant) and "m2" (user), all dated `start`,
// with `updatedAt` also equal to `start`.
ChatSession sessionOf(int count, const QDateTime& start) {
    ChatSession session{.id = QUuid::createUuid(), .startedAt = start, .updatedAt = start};
    for (int i = 0; i < count; ++i) {
        session.messages.append(ChatMessage{
            .id = QUuid::createUuid(),
            .role = i % 2 == 0 ? ChatMessage::Role::user : ChatMessage::Role::assistant,
            .text = QStringLiteral("m%1").arg(i),
            .date = start,
        });
    }
    return session;
}

// The bundle and the config directory exist before any core is built. `ModelRouter` is global and
// is configured here with the gateway's URL and token.
EngineTest::EngineTest() {
    writeSpriteBundle(bundle.path());
    makePrivateDirectory(home.paths().configDir());
    config.gatewayBaseURL = gateway.baseURL();
    config.gatewayToken = gateway.token();
    config.outputDir = home.path(QStringLiteral("Kiroa"));
    ModelRouter::shared().configure(config);
}

EngineTest::~EngineTest() = default;

// Values read from `config`, `character` and `spriteRoot` are taken only on this first call;
// changes made afterwards do not reach the built core.
MascotCore& EngineTest::core() {
    if (!built) {
        built = std::make_unique<MascotCore>(character, config, home.paths(),
                                             MascotCoreOptions{
                                                 .bundleRoot = spriteRoot,
                                                 .clock = &clock,
                                                 .random = &random,
                                                 .spriteRandom = &spriteRandom,
                                                 .personaRandom = &personaRandom,
                                                 .scheduler = &scheduler,
                                                 .pointer = &pointer,
                                             });
        // Stands in for the window that shows the chat: it opens and closes as asked.
        IdleLife& idle = built->idleLife();
        // Wiring the request straight to `setChatOpen` makes any asked-for chat open at once, so
        // `chatOpen()` reflects the request.
        QObject::connect(&idle, &IdleLife::chatOpenRequested, &idle, &IdleLife::setChatOpen);
    }
    return *built;
}

// The connection is made before `send`, so a `turnEnded` emitted during `send` is still caught. If
// no turn is running afterwards, there is nothing to wait for. Disconnecting is needed because the
// lambda captures the local `ended`.
void EngineTest::sendAndWait(const QString& text) {
    bool ended = false;
    const QMetaObject::Connection connection = QObject::connect(
        &conversation(), &Conversation::turnEnded, &conversation(), [&ended] { ended = true; });
    conversation().send(text);
    if (conversation().turnRunning()) {
        EXPECT_TRUE(waitUntil([&ended] { return ended; }, std::chrono::seconds(20)));
    }
    QObject::disconnect(connection);
}

// Flushing first pushes pending saves to disk. The test fails unless exactly one `*.json` file is
// present, and an unreadable file gives an empty object.
QJsonObject EngineTest::storedSession() const {
    if (built)
        built->logStore().flush();
    const QDir folder(home.path(QStringLiteral(".config/kiroa/chatlogs")));
    const QStringList files = folder.entryList({QStringLiteral("*.json")}, QDir::Files);
    if (files.size() != 1) {
        ADD_FAILURE() << "expected one session file, found " << files.size();
        return {};
    }
    QFile file(folder.filePath(files.first()));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

}  // namespace kiroa::test
