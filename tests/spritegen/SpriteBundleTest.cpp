// Checks the sprite bundle that the generator renders into the build tree, reading its files
// directly: every state the app asks for has sprites, every number names an image that loads,
// and animation frames line up with their pose.
#include "SpriteChecks.h"
#include "persona/MascotCharacter.h"
#include "support/ResourceBundle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include <gtest/gtest.h>

// Test parameters print as text.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << text.toStdString();
}

namespace kiroa::test {
namespace {

// The fifteen poses that must each carry a blink frame and two talk frames; see
// StandingPosesHaveBlinkAndTalkFramesAndIdlePosesMove.
const QStringList kStandingStates = {
    QStringLiteral("idle"),      QStringLiteral("happy"),    QStringLiteral("excited"),
    QStringLiteral("love"),      QStringLiteral("wink"),     QStringLiteral("confused"),
    QStringLiteral("surprised"), QStringLiteral("troubled"), QStringLiteral("sad"),
    QStringLiteral("sleepy"),    QStringLiteral("thinking"), QStringLiteral("music"),
    QStringLiteral("cheer"),     QStringLiteral("working"),  QStringLiteral("held")};

QStringList requiredStates() {
    // walk and sleeping only need sprites; they carry no blink or talk requirement.
    return kStandingStates + QStringList{QStringLiteral("walk"), QStringLiteral("sleeping")};
}

// The frames derived from one base sprite, keyed in CharacterSprites::variants by that sprite's
// id.
struct Variant {
    std::optional<int> blink;
    QList<int> talk;
    QList<int> motion;
};

QList<int> integers(const QJsonValue& value) {
    QList<int> list;
    for (const QJsonValue& item : value.toArray())
        list.append(item.toInt(-1));
    return list;
}

QJsonValue readJson(const QString& path) {
    QFile file(path);
    // A missing file gives a null value. Broken JSON gives an empty object, because a null
    // document is not an array. Either way the pools come out empty and the state checks fail
    // rather than crash.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (document.isArray())
        return document.array();
    return document.object();
}

// One character's sprites as its two catalogues describe them.
struct CharacterSprites {
    QString id;
    QString folder;
    // files maps sprite id to its catalogue file name, pools maps state to base ids, and variants
    // maps base id to its frames.
    QMap<int, QString> files;
    QMap<QString, QList<int>> pools;
    QMap<int, Variant> variants;
    // Mutable so that the const image() can cache each loaded picture.
    mutable QMap<int, QImage> images;

    static CharacterSprites read(const MascotCharacter& character) {
        const QString root = resourceBundleRoot();
        CharacterSprites sprites;
        sprites.id = character.id;
        sprites.folder = root + u'/' + character.spriteSubdir;
        for (const QJsonValue& entry :
             readJson(sprites.folder + QStringLiteral("/catalog.json")).toArray()) {
            const QJsonObject object = entry.toObject();
            sprites.files.insert(object.value(QLatin1String("id")).toInt(-1),
                                 object.value(QLatin1String("file")).toString());
        }
        const bool isDefault = character.id == MascotCharacter::defaultCharacter().id;
        const QJsonObject expressions =
            readJson((isDefault ? root : sprites.folder) + QStringLiteral("/expressions.json"))
                .toObject();
        const QJsonObject states = expressions.value(QLatin1String("states")).toObject();
        for (auto it = states.begin(); it != states.end(); ++it)
            sprites.pools.insert(it.key(), integers(it.value()));
        const QJsonObject variants = expressions.value(QLatin1String("variants")).toObject();
        for (auto it = variants.begin(); it != variants.end(); ++it) {
            const QJsonObject v = it.value().toObject();
            Variant variant{v.contains(QLatin1String("blink"))
                                ? std::optional(v.value(QLatin1String("blink")).toInt(-1))
                                : std::nullopt,
                            integers(v.value(QLatin1String("talk"))),
                            integers(v.value(QLatin1String("motion")))};
            // A key that is not a number converts to 0.
            sprites.variants.insert(it.key().toInt(), variant);
        }
        return sprites;
    }

    // Every number a pool or a variant mentions.
    QList<int> referenced() const {
        QList<int> ids;
        for (const QList<int>& pool : pools)
            ids += pool;
        for (auto it = variants.begin(); it != variants.end(); ++it) {
            ids.append(it.key());
            if (it->blink)
                ids.append(*it->blink);
            ids += it->talk + it->motion;
        }
        return ids;
    }

    // Loads the PNG that shares the catalogue file's base name, so "pose.webp" is read as
    // folder/pose.png. An unknown id gives an empty name and a null image, and that null result is
    // cached too.
    QImage image(int id) const {
        if (!images.contains(id)) {
            const QString file = files.value(id);
            images.insert(id, QImage(folder + u'/' + QFileInfo(file).completeBaseName() +
                                     QStringLiteral(".png")));
        }
        return images.value(id);
    }
};

class SpriteBundle : public ::testing::TestWithParam<QString> {
protected:
    void SetUp() override {
        ASSERT_FALSE(resourceBundleRoot().isEmpty()) << "the build renders share/kiroa";
        // An ASSERT in SetUp stops the test before any check runs on an empty bundle.
        sprites_ = CharacterSprites::read(MascotCharacter::find(GetParam()));
    }
    CharacterSprites sprites_;
};

TEST_P(SpriteBundle, EveryStateTheAppAsksForHasSprites) {
    for (const QString& state : requiredStates()) {
        EXPECT_FALSE(sprites_.pools.value(state).isEmpty()) << state.toStdString();
    }
    // Idle needs at least three poses to choose from, and walk at least four frames for its cycle.
    EXPECT_GE(sprites_.pools.value(QStringLiteral("idle")).size(), 3);
    EXPECT_GE(sprites_.pools.value(QStringLiteral("walk")).size(), 4);
}

TEST_P(SpriteBundle, EveryNumberNamesAnImageThatLoadsOnTheSameCanvas) {
    const QList<int> ids = sprites_.referenced();
    ASSERT_FALSE(ids.isEmpty());
    // The first referenced image sets the canvas that every other sprite must match.
    const QSize canvas = sprites_.image(ids.first()).size();
    EXPECT_GE(canvas.height(), 512);
    for (const int id : ids) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(sprites_.files.contains(id));
        const QImage image = sprites_.image(id);
        ASSERT_FALSE(image.isNull()) << sprites_.files.value(id).toStdString();
        EXPECT_EQ(image.size(), canvas);
        EXPECT_TRUE(image.hasAlphaChannel());
        // Transparent around the figure: nothing is cut off at the top or the sides.
        EXPECT_FALSE(rowHasInk(image, 0));
        EXPECT_FALSE(columnHasInk(image, 0));
        EXPECT_FALSE(columnHasInk(image, image.width() - 1));
    }
}

TEST_P(SpriteBundle, StandingPosesHaveBlinkAndTalkFramesAndIdlePosesMove) {
    for (const QString& state : kStandingStates) {
        for (const int base : sprites_.pools.value(state)) {
            SCOPED_TRACE(base);
            // A base with no variants entry yields a default Variant, so both checks below fail
            // for it.
            const Variant variant = sprites_.variants.value(base);
            EXPECT_TRUE(variant.blink.has_value());
            EXPECT_EQ(variant.talk.size(), 2);
            if (state == QStringLiteral("idle")) {
                EXPECT_EQ(variant.motion.size(), 3);
            }
        }
    }
}

TEST_P(SpriteBundle, FramesChangeOnlyTheFaceOrTheArmsOfTheirPose) {
    for (auto it = sprites_.variants.begin(); it != sprites_.variants.end(); ++it) {
        const QImage base = sprites_.image(it.key());
        const QSize canvas = base.size();
        QList<int> faceFrames = it->talk;
        if (it->blink)
            faceFrames.append(*it->blink);
        for (const int frame : faceFrames) {
            SCOPED_TRACE(QStringLiteral("%1 → %2").arg(it.key()).arg(frame).toStdString());
            const QRect changed = differenceBounds(base, sprites_.image(frame));
            EXPECT_FALSE(changed.isEmpty());
            // On a 512×512 canvas a blink or talk change must fit within 230.4 by 153.6 pixels.
            EXPECT_LE(changed.width(), canvas.width() * 0.45);
            EXPECT_LE(changed.height(), canvas.height() * 0.3);
        }
        for (const int frame : it->motion) {
            SCOPED_TRACE(QStringLiteral("%1 → %2").arg(it.key()).arg(frame).toStdString());
            const QRect changed = differenceBounds(base, sprites_.image(frame));
            EXPECT_FALSE(changed.isEmpty());
            // The feet stay planted.
            EXPECT_LT(changed.bottom(), canvas.height() * 0.85);
        }
    }
}

TEST_P(SpriteBundle, StandsOnTheBottomEdgeExceptWhenHeld) {
    for (auto it = sprites_.pools.begin(); it != sprites_.pools.end(); ++it) {
        for (const int id : it.value()) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(it.key()).arg(id).toStdString());
            const QImage image = sprites_.image(id);
            const bool held = it.key() == QStringLiteral("held");
            // Standing sprites reach the bottom row; held sprites must leave at least the last 12
            // rows transparent.
            EXPECT_EQ(rowHasInk(image, image.height() - 1), !held);
            if (held) {
                EXPECT_FALSE(rowHasInk(image, image.height() - 12));
            }
        }
    }
}

TEST_P(SpriteBundle, EdgesHaveNoLightHalo) {
    for (auto it = sprites_.pools.begin(); it != sprites_.pools.end(); ++it) {
        for (const int id : it.value()) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(it.key()).arg(id).toStdString());
            EXPECT_EQ(haloPixels(sprites_.image(id)), 0);
        }
    }
}

// Each instance is named after its character id.
INSTANTIATE_TEST_SUITE_P(Characters, SpriteBundle,
                         ::testing::Values(QStringLiteral("kiro"), QStringLiteral("lily"),
                                           QStringLiteral("sora"), QStringLiteral("chloe")),
                         [](const auto& info) { return info.param.toStdString(); });

}  // namespace
}  // namespace kiroa::test
