/*
 * Tests ExpressionStore against a small resource bundle that each test writes into a temporary
 * folder. The bundle has sprites/catalog.json, which maps sprite ids to file names, and
 * expressions.json, which holds state pools and per-sprite variants. The fixture writes JSON and
 * tiny one-colour PNGs before building a store, so a loaded image shows by its colour which file
 * it came from. A FakeRandom with queued indices decides which pool entry pick and imageForState
 * return. The tests cover tolerant parsing, per-character folders, the fallback to idle, decoding
 * on demand with retries, reuse of decoded images and scaling to a size limit.
 */
#include "persona/MascotCharacter.h"
#include "sprites/ExpressionStore.h"
#include "support/FakeRandom.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

using Variant = ExpressionStore::Variant;

// The default character: its catalogue is read from sprites/ and its expressions from the bundle
// root, as the tests below show.
const MascotCharacter& kiro() {
    return MascotCharacter::defaultCharacter();
}

// A character other than the default one, whose files are read only from sprites/lily/.
const MascotCharacter& lily() {
    return MascotCharacter::find(QStringLiteral("lily"));
}

// A resource bundle in a temporary folder, filled by each test.
class ExpressionStoreTest : public ::testing::Test {
protected:
    // Passed to each store as the bundle root.
    QString root() const { return dir.path(); }

    void write(const QString& relative, const QByteArray& bytes) const {
        // Parent folders are created first because QFile::open does not create missing
        // directories.
        const QString path = dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // A tiny PNG of one colour, so a loaded image tells which file it came from.
    void writeSprite(const QString& relative, QColor colour) const {
        // Every pixel has the same colour, so colourOf only needs to read pixel (0, 0).
        QImage image(2, 3, QImage::Format_ARGB32);
        image.fill(colour);
        const QString path = dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        ASSERT_TRUE(image.save(path, "PNG"));
    }

    // Sprites 1, 2 and 3 of the default character in red, green and blue.
    void writeThreeSprites() const {
        // Ids 1 to 3 map to red, green and blue, which most pool tests use to trace a pick back to
        // its sprite.
        write(
            QStringLiteral("sprites/catalog.json"),
            R"([{"id":1,"file":"one.png"},{"id":2,"file":"two.png"},{"id":3,"file":"three.png"}])");
        writeSprite(QStringLiteral("sprites/one.png"), Qt::red);
        writeSprite(QStringLiteral("sprites/two.png"), Qt::green);
        writeSprite(QStringLiteral("sprites/three.png"), Qt::blue);
    }

    // QTemporaryDir removes the folder and its contents when the fixture is destroyed, so tests do
    // not see each other's files.
    QTemporaryDir dir;
    // Tests queue indices here to fix which pool entry the next random choice takes.
    test::FakeRandom random;
};

// An absent image gives an invalid QColor, so comparing against QColor() checks that nothing was
// returned.
QColor colourOf(const std::optional<QImage>& image) {
    return image ? image->pixelColor(0, 0) : QColor();
}

// Only entries with an integer id and a string file are kept. A string, fractional or boolean id,
// a missing or non-string file, and non-object items are all dropped. A repeated id replaces the
// earlier entry, so id 1 maps to again.png.
TEST_F(ExpressionStoreTest, CatalogKeepsWellFormedEntriesAndTheLastOfEachId) {
    write(QStringLiteral("sprites/catalog.json"), R"([
        {"id": 1, "file": "first.png"},
        {"id": 2, "file": "two.png"},
        {"id": 1, "file": "again.png"},
        {"id": "3", "file": "string-id.png"},
        {"id": 4.5, "file": "fraction.png"},
        {"id": true, "file": "bool.png"},
        {"id": 5},
        {"id": 6, "file": 6},
        {"file": "no-id.png"},
        "seven", 8, null
    ])");
    const ExpressionStore store(kiro(), root(), random);
    const QMap<qint64, QString> expected{{1, QStringLiteral("again.png")},
                                         {2, QStringLiteral("two.png")}};
    EXPECT_EQ(store.files(), expected);
}

// Variant entries that are objects are kept even when their fields are mistyped. A mistyped field
// reads as empty, and a list with one bad member is emptied as a whole, so variant 2 loses its
// talk list. Variants 4 and 5 are not objects and are dropped. The empty "sad" pool is kept as a
// listed state.
TEST_F(ExpressionStoreTest, ReadsPoolsAndVariantsWithMistypedFieldsEmpty) {
    write(QStringLiteral("expressions.json"), R"({
        "states": {"idle": [1, 2], "happy": [3], "sad": []},
        "variants": {
            "1": {"blink": 10, "talk": [11, 12], "motion": [13, 14, 15]},
            "2": {"blink": "10", "talk": [11, "12"], "motion": 13},
            "3": {},
            "4": [10],
            "5": 10
        }
    })");
    const ExpressionStore store(kiro(), root(), random);
    const QMap<QString, QList<qint64>> pools{{QStringLiteral("idle"), {1, 2}},
                                             {QStringLiteral("happy"), {3}},
                                             {QStringLiteral("sad"), {}}};
    EXPECT_EQ(store.pools(), pools);
    const QMap<qint64, Variant> variants{
        {1, Variant{.blink = 10, .talk = {11, 12}, .motion = {13, 14, 15}}},
        {2, Variant{}},
        {3, Variant{}},
    };
    EXPECT_EQ(store.variants(), variants);
}

// Accepted keys are decimal, with an optional sign and leading zeros ("010" is 10, not octal),
// across the full qint64 range. One past either end is rejected, as are spaces, exponents, hex and
// non-ASCII digits. A rejected key drops its variant.
TEST_F(ExpressionStoreTest, VariantKeysMustBeDecimalIntegers) {
    const struct {
        const char* key;
        std::optional<qint64> sprite;
    } cases[] = {
        {"7", 7},
        {"007", 7},
        {"010", 10},
        {"+7", 7},
        {"-3", -3},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"7a", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {" 7", std::nullopt},
        {"7 ", std::nullopt},
        {"1e3", std::nullopt},
        {"0x7", std::nullopt},
        {"\u0667", std::nullopt},  // ARABIC-INDIC DIGIT SEVEN
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.key);
        // Each case overwrites the same file and builds a new store, so only that case's key is
        // present.
        write(QStringLiteral("expressions.json"),
              QByteArray(R"({"variants": {")") + testCase.key + R"(": {"blink": 1}}})");
        const ExpressionStore store(kiro(), root(), random);
        if (testCase.sprite) {
            EXPECT_EQ(store.variants().keys(), QList<qint64>{*testCase.sprite});
        } else {
            EXPECT_TRUE(store.variants().isEmpty());
        }
    }
}

// One bad value anywhere in "states" empties every pool, not only the offending one: a top level
// that is not an object, a pool that is not a list, or a member that is not an integer. Variants
// are parsed independently and still yield sprite 1.
TEST_F(ExpressionStoreTest, MalformedStatesLeaveEveryPoolEmptyButVariantsAreRead) {
    const char* states[] = {
        R"([1, 2])",
        R"("idle")",
        R"({"idle": [1], "happy": [2, "3"]})",
        R"({"idle": [1], "held": 2})",
        R"({"idle": [1], "walk": [2.5]})",
    };
    for (const char* value : states) {
        SCOPED_TRACE(value);
        write(QStringLiteral("expressions.json"),
              QByteArray(R"({"states": )") + value + R"(, "variants": {"1": {"blink": 2}}})");
        const ExpressionStore store(kiro(), root(), random);
        EXPECT_TRUE(store.pools().isEmpty());
        EXPECT_EQ(store.variants().keys(), QList<qint64>{1});
    }
}

TEST_F(ExpressionStoreTest, MissingOrBrokenFilesLeaveEmptyMaps) {
    const struct {
        const char* name;
        QByteArray catalog;
        QByteArray expressions;
    } cases[] = {
        {"missing", {}, {}},
        {"truncated", R"([{"id": 1, "file": "a.png"})", R"({"states": {"idle": [1]})"},
        {"wrong top level", R"({"id": 1, "file": "a.png"})", R"([{"states": {"idle": [1]}}])"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Clears the files of the previous case. The folder is recreated so the "missing" case
        // still has a root that exists.
        QDir(root()).removeRecursively();
        QDir().mkpath(root());
        // The "missing" case leaves the catalogue as a null QByteArray, so neither file is
        // written. The other cases write both files.
        if (!testCase.catalog.isNull()) {
            write(QStringLiteral("sprites/catalog.json"), testCase.catalog);
            write(QStringLiteral("expressions.json"), testCase.expressions);
        }
        const ExpressionStore store(kiro(), root(), random);
        EXPECT_TRUE(store.files().isEmpty());
        EXPECT_TRUE(store.pools().isEmpty());
        EXPECT_TRUE(store.variants().isEmpty());
        // With no pools there is not even an idle pool to fall back on, so pick yields nothing.
        EXPECT_FALSE(store.pick(QStringLiteral("idle")));
    }
}

// Both files list idle, but only the root expressions.json counts for the default character: idle
// is [1], which is red sprite 1, not sprite 2.
TEST_F(ExpressionStoreTest, DefaultCharacterReadsItsExpressionsAtTheBundleRoot) {
    writeThreeSprites();
    write(QStringLiteral("expressions.json"), R"({"states": {"idle": [1]}})");
    write(QStringLiteral("sprites/expressions.json"), R"({"states": {"idle": [2]}})");
    const ExpressionStore store(kiro(), root(), random);
    EXPECT_EQ(store.pools().value(QStringLiteral("idle")), QList<qint64>{1});
    EXPECT_EQ(colourOf(store.imageForState(QStringLiteral("idle"))), QColor(Qt::red));
}

// The character's own catalogue supplies image 1 in yellow rather than the root's red sprite. The
// root expressions.json is never used, so the pools stay empty until the character's folder has
// its own file.
TEST_F(ExpressionStoreTest, OtherCharactersReadOnlyTheirOwnFolder) {
    writeThreeSprites();
    write(QStringLiteral("expressions.json"), R"({"states": {"idle": [1]}})");
    write(QStringLiteral("sprites/lily/catalog.json"), R"([{"id": 1, "file": "one.png"}])");
    writeSprite(QStringLiteral("sprites/lily/one.png"), Qt::yellow);

    {
        SCOPED_TRACE("without its own expressions.json");
        const ExpressionStore store(lily(), root(), random);
        EXPECT_TRUE(store.pools().isEmpty());
        EXPECT_FALSE(store.imageForState(QStringLiteral("idle")));
        EXPECT_EQ(colourOf(store.image(1)), QColor(Qt::yellow));
    }
    {
        SCOPED_TRACE("with its own expressions.json");
        write(QStringLiteral("sprites/lily/expressions.json"),
              R"({"states": {"idle": [1]}, "variants": {"1": {"blink": 1}}})");
        const ExpressionStore store(lily(), root(), random);
        EXPECT_EQ(store.pools().value(QStringLiteral("idle")), QList<qint64>{1});
        EXPECT_EQ(store.variants().keys(), QList<qint64>{1});
        EXPECT_EQ(colourOf(store.imageForState(QStringLiteral("idle"))), QColor(Qt::yellow));
    }
}

// With idle [1, 2], happy [3] and sad [], happy at index 0 gives sprite 3 (blue) and idle at index
// 1 gives sprite 2 (green). The unlisted walk uses the idle pool, so index 1 gives 2 and index 0
// gives 1. Sad is listed but empty, so it yields nothing and does not fall back to idle.
TEST_F(ExpressionStoreTest, PoolChoiceFallsBackToIdleOnlyForUnlistedStates) {
    writeThreeSprites();
    write(QStringLiteral("expressions.json"),
          R"({"states": {"idle": [1, 2], "happy": [3], "sad": []}})");
    const ExpressionStore store(kiro(), root(), random);
    const struct {
        const char* state;
        int index;
        std::optional<qint64> sprite;
        QColor colour;
    } cases[] = {
        {"happy", 0, 3, Qt::blue}, {"idle", 1, 2, Qt::green},    {"walk", 1, 2, Qt::green},
        {"walk", 0, 1, Qt::red},   {"sad", 0, std::nullopt, {}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.state);
        random.queueIndices({testCase.index});
        const std::optional<ExpressionStore::Pick> picked =
            store.pick(QString::fromUtf8(testCase.state));
        ASSERT_EQ(picked.has_value(), testCase.sprite.has_value());
        if (picked) {
            EXPECT_EQ(picked->sprite, *testCase.sprite);
            EXPECT_EQ(colourOf(picked->image), testCase.colour);
        }
        // The same index is queued again so that imageForState lands on the same entry as pick
        // did.
        random.queueIndices({testCase.index});
        EXPECT_EQ(colourOf(store.imageForState(QString::fromUtf8(testCase.state))),
                  testCase.colour);
    }
}

// The fallback goes only to idle; another state such as happy is never used for an unlisted one.
TEST_F(ExpressionStoreTest, WithoutIdleAnUnlistedStateYieldsNothing) {
    writeThreeSprites();
    write(QStringLiteral("expressions.json"), R"({"states": {"happy": [3]}})");
    const ExpressionStore store(kiro(), root(), random);
    EXPECT_FALSE(store.pick(QStringLiteral("walk")));
    EXPECT_FALSE(store.imageForState(QStringLiteral("walk")));
}

// Sprite 4 is in the pool but not in the catalogue: pick still names it, with an empty image,
// while imageForState returns nothing.
TEST_F(ExpressionStoreTest, PickNamesTheSpriteEvenWhenItsImageIsMissing) {
    writeThreeSprites();
    write(QStringLiteral("expressions.json"), R"({"states": {"held": [4]}})");
    const ExpressionStore store(kiro(), root(), random);
    const std::optional<ExpressionStore::Pick> picked = store.pick(QStringLiteral("held"));
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->sprite, 4);
    EXPECT_FALSE(picked->image);
    EXPECT_FALSE(store.imageForState(QStringLiteral("held")));
}

// Walk [3, 9, 1, 2] loses 9, which has no catalogue entry, and keeps the order blue, red, green.
// Sad is empty and held is unlisted; both give an empty list even though idle has a sprite.
TEST_F(ExpressionStoreTest, ImagesForStateKeepPoolOrderSkipFailuresAndNeverFallBack) {
    writeThreeSprites();
    write(QStringLiteral("expressions.json"),
          R"({"states": {"idle": [1], "walk": [3, 9, 1, 2], "sad": []}})");
    const ExpressionStore store(kiro(), root(), random);
    const QList<QImage> walk = store.imagesForState(QStringLiteral("walk"));
    ASSERT_EQ(walk.size(), 3);
    EXPECT_EQ(walk[0].pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(walk[1].pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(walk[2].pixelColor(0, 0), QColor(Qt::green));
    EXPECT_TRUE(store.imagesForState(QStringLiteral("sad")).isEmpty());
    EXPECT_TRUE(store.imagesForState(QStringLiteral("held")).isEmpty());
}

// Only the last suffix is replaced with .png: "pose.v2.webp" becomes "pose.v2.png", "face_03"
// gains ".png", and ".PNG" is looked up as lowercase ".png". Id 2 is not catalogued and gives
// nothing.
TEST_F(ExpressionStoreTest, ImageIsLookedUpAsPngWhateverTheCatalogueExtension) {
    const struct {
        const char* catalogued;
        const char* onDisk;
    } cases[] = {
        {"face_03.webp", "face_03.png"},
        {"face_03", "face_03.png"},
        {"face_03.PNG", "face_03.png"},
        {"pose.v2.webp", "pose.v2.png"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.catalogued);
        // write() recreates the folders just removed.
        QDir(root()).removeRecursively();
        write(QStringLiteral("sprites/catalog.json"),
              QByteArray(R"([{"id": 1, "file": ")") + testCase.catalogued + R"("}])");
        writeSprite(QStringLiteral("sprites/") + QString::fromUtf8(testCase.onDisk), Qt::red);
        const ExpressionStore store(kiro(), root(), random);
        EXPECT_EQ(colourOf(store.image(1)), QColor(Qt::red));
        EXPECT_FALSE(store.image(2));
    }
}

// A failure is not remembered. The missing file, then a file that is not a picture, both give
// nothing, and once a valid PNG appears the same store loads it.
TEST_F(ExpressionStoreTest, AFailedLoadIsRetriedOnTheNextRequest) {
    write(QStringLiteral("sprites/catalog.json"), R"([{"id": 1, "file": "late.png"}])");
    const ExpressionStore store(kiro(), root(), random);
    EXPECT_FALSE(store.image(1));
    write(QStringLiteral("sprites/late.png"), "not a picture");
    EXPECT_FALSE(store.image(1));
    writeSprite(QStringLiteral("sprites/late.png"), Qt::red);
    EXPECT_EQ(colourOf(store.image(1)), QColor(Qt::red));
}

// After the file is deleted, an equal cacheKey shows that image, imageForState and imagesForState
// all return the image decoded first, without reading the file again.
TEST_F(ExpressionStoreTest, AnImageIsDecodedOnceWhileItIsKept) {
    writeThreeSprites();
    write(QStringLiteral("expressions.json"), R"({"states": {"idle": [1]}})");
    const ExpressionStore store(kiro(), root(), random);
    const std::optional<QImage> first = store.image(1);
    ASSERT_TRUE(first);
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("sprites/one.png"))));
    const std::optional<QImage> again = store.image(1);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->cacheKey(), first->cacheKey());
    EXPECT_EQ(store.imageForState(QStringLiteral("idle"))->cacheKey(), first->cacheKey());
    EXPECT_EQ(store.imagesForState(QStringLiteral("idle")).value(0).cacheKey(), first->cacheKey());
}

// The image is fitted inside the limit with its aspect ratio kept. For 560×640 in 186×186, the
// height is 186 and the width 560×186/640 = 162.75 comes out as 162. For 640×320, the width is 186
// and the height 320×186/640 = 93.
TEST_F(ExpressionStoreTest, SpritesAreDecodedNoLargerThanTheyAreDrawn) {
    write(QStringLiteral("sprites/catalog.json"),
          R"([{"id":1,"file":"1.png"},{"id":2,"file":"2.png"},{"id":3,"file":"3.png"},)"
          R"({"id":4,"file":"4.png"}])");
    const struct {
        qint64 id;
        QSize file;
        QSize limit;
        QSize decoded;
    } cases[] = {
        {1, {560, 640}, {186, 186}, {162, 186}},  // a tall pose fits the height
        {2, {640, 320}, {186, 186}, {186, 93}},   // a wide one the width
        {3, {100, 120}, {186, 186}, {100, 120}},  // never scaled up
        {4, {560, 640}, {}, {560, 640}},          // no limit: the file's own size
    };
    for (const auto& c : cases) {
        QImage image(c.file, QImage::Format_ARGB32);
        image.fill(Qt::red);
        ASSERT_TRUE(image.save(dir.filePath(QStringLiteral("sprites/%1.png").arg(c.id)), "PNG"));
    }
    ExpressionStore store(kiro(), root(), random);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // The limit is set before each load and differs between cases. A new limit drops earlier
        // decodes, as the last test shows, so each case is decoded at its own limit.
        store.limitDecodedSize(c.limit);
        const std::optional<QImage> image = store.image(c.id);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), c.decoded);
    }
}

TEST_F(ExpressionStoreTest, ScalingDownLeavesNoDarkFringeAtTransparentEdges) {
    // Opaque white on the left, fully transparent black on the right: a scaler that blends
    // colours without their alpha darkens the edge.
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 31; ++x)
            image.setPixelColor(x, y, Qt::white);
    }
    write(QStringLiteral("sprites/catalog.json"), R"([{"id":1,"file":"edge.png"}])");
    ASSERT_TRUE(image.save(dir.filePath(QStringLiteral("sprites/edge.png")), "PNG"));
    ExpressionStore store(kiro(), root(), random);
    store.limitDecodedSize({16, 16});
    // Conversion to ARGB32 lets pixelColor read unpremultiplied colour whatever format the store
    // returns.
    const QImage scaled = store.image(1)->convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(scaled.size(), QSize(16, 16));
    for (int x = 0; x < 16; ++x) {
        const QColor colour = scaled.pixelColor(x, 8);
        // Nearly transparent pixels are skipped because their colour barely shows; at alpha ≤ 8
        // the check would be meaningless.
        if (colour.alpha() > 8) {
            EXPECT_GE(colour.lightness(), 240) << "column " << x << " alpha " << colour.alpha();
        }
    }
}

// Twelve sprites, each a different hue (25 to 300). A limit of 2×3 matches the file size, so
// nothing is scaled.
TEST_F(ExpressionStoreTest, SpritesLetGoComeBackUnpackedWithoutTheirFiles) {
    QString catalog = QStringLiteral("[");
    for (int id = 1; id <= 12; ++id) {
        writeSprite(QStringLiteral("sprites/%1.png").arg(id), QColor::fromHsv(id * 25, 255, 255));
        // Builds the JSON array entry by entry, with a comma before every entry except the first.
        catalog += QStringLiteral(R"(%1{"id":%2,"file":"%2.png"})")
                       .arg(id > 1 ? QStringLiteral(",") : QString())
                       .arg(id);
    }
    write(QStringLiteral("sprites/catalog.json"), (catalog + u']').toUtf8());
    ExpressionStore store(kiro(), root(), random);
    store.limitDecodedSize({2, 3});
    // Maps each id to the cacheKey of its first decode. The same key later means that decoded
    // image was kept; a different key means it was rebuilt.
    QHash<qint64, qint64> keys;
    for (int id = 1; id <= 12; ++id)
        keys.insert(id, store.image(id)->cacheKey());
    // With the sprite files gone, any image returned must come from memory.
    ASSERT_TRUE(QDir(dir.filePath(QStringLiteral("sprites"))).removeRecursively());

    // Nobody holds them: the three last used stay decoded (with the one handed out last, held by
    // its caller while it was kept), the others come back from their packs.
    for (int id = 12; id >= 1; --id) {
        SCOPED_TRACE(id);
        const std::optional<QImage> image = store.image(id);
        EXPECT_EQ(colourOf(image).rgb(), QColor::fromHsv(id * 25, 255, 255).rgb());
        // Walking back from 12, only ids 9 to 12 keep their first decode. Ids 1 to 8 still show
        // their own colour but are rebuilt.
        EXPECT_EQ(image && image->cacheKey() == keys.value(id), id > 8);
    }
}

TEST_F(ExpressionStoreTest, ANewSizeLimitDropsTheSpritesDecodedAtTheOldOne) {
    QImage image(40, 60, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    write(QStringLiteral("sprites/catalog.json"), R"([{"id":1,"file":"big.png"}])");
    ASSERT_TRUE(image.save(dir.filePath(QStringLiteral("sprites/big.png")), "PNG"));
    ExpressionStore store(kiro(), root(), random);
    // Without a limit, the image is decoded at the file's 40×60.
    EXPECT_EQ(store.image(1)->size(), QSize(40, 60));
    store.limitDecodedSize({20, 20});
    // Under 20×20, 40×60 becomes 20 high and 40×20/60 = 13.33, shown as 13 wide, so the earlier
    // full-size decode is no longer returned.
    EXPECT_EQ(store.image(1)->size(), QSize(13, 20));
}

}  // namespace
}  // namespace kiroa
