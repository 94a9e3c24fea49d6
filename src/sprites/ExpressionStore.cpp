#include "sprites/ExpressionStore.h"

#include "persona/MascotCharacter.h"
#include "sprites/SpriteDecoding.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace kiroa {
namespace {

QJsonDocument readJson(const QString& path) {
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll());
}

// A JSON number with a whole value that fits in 64 bits. `toInteger` answers its default for
// anything else, so two different defaults tell the cases apart.
std::optional<qint64> wholeNumber(const QJsonValue& value) {
    const qint64 number = value.toInteger(0);
    if (number != value.toInteger(1))
        return std::nullopt;
    return number;
}

// An array of whole numbers; nothing when the value or any element is something else.
std::optional<QList<qint64>> wholeNumbers(const QJsonValue& value) {
    if (!value.isArray())
        return std::nullopt;
    QList<qint64> numbers;
    for (const QJsonValue& element : value.toArray()) {
        const std::optional<qint64> number = wholeNumber(element);
        if (!number)
            return std::nullopt;
        numbers.append(*number);
    }
    return numbers;
}

// A decimal sprite number as written in a "variants" key: an optional sign, then digits only.
std::optional<qint64> spriteKey(const QString& key) {
    const QStringView digits =
        key.startsWith(u'+') || key.startsWith(u'-') ? QStringView(key).mid(1) : QStringView(key);
    if (digits.isEmpty() ||
        !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    bool inRange = false;
    const qint64 number = key.toLongLong(&inRange, 10);
    if (!inRange)
        return std::nullopt;
    return number;
}

// The pools are all or nothing: one malformed state leaves every pool empty.
std::optional<QMap<QString, QList<qint64>>> parsePools(const QJsonValue& states) {
    if (!states.isObject())
        return std::nullopt;
    QMap<QString, QList<qint64>> pools;
    const QJsonObject object = states.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::optional<QList<qint64>> pool = wholeNumbers(it.value());
        if (!pool)
            return std::nullopt;
        pools.insert(it.key(), *pool);
    }
    return pools;
}

ExpressionStore::Variant parseVariant(const QJsonObject& object) {
    return {
        .blink = wholeNumber(object.value(u"blink")),
        .talk = wholeNumbers(object.value(u"talk")).value_or(QList<qint64>{}),
        .motion = wholeNumbers(object.value(u"motion")).value_or(QList<qint64>{}),
    };
}

// "File.webp" → "File"; only the last extension of the last path component goes.
QString withoutExtension(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot <= fileName.lastIndexOf(u'/') + 1)
        return fileName;
    return fileName.left(dot);
}

// Decoded sprites nobody holds that stay at hand: a pose's blink and talk frames between their
// ticks. Anything else unpacks in a fraction of a millisecond.
constexpr qsizetype unheldSpritesKept = 3;
// Packed sprites of the drawn size, about 20 KB each: her idle poses, walk and sleep and a few
// expressions, so that only an expression not shown for long is read from its file again.
constexpr qsizetype packedSpriteBudget = 768 * 1024;

}  // namespace

ExpressionStore::ExpressionStore(const MascotCharacter& character, const QString& bundleRoot,
                                 RandomSource& random)
    : sprites(unheldSpritesKept, packedSpriteBudget),
      subdir(character.spriteSubdir),
      bundleRoot(bundleRoot),
      random(random) {
    readCatalog();
    readExpressions(character.id == MascotCharacter::defaultCharacter().id);
}

QString ExpressionStore::resourcePath(const QString& relative) const {
    // Without a bundle there is nothing to read, rather than paths below the file system root.
    if (bundleRoot.isEmpty())
        return {};
    return bundleRoot + u'/' + relative;
}

void ExpressionStore::readCatalog() {
    // "<subdir>/catalog" at the root and "catalog" inside <subdir> name the same file here.
    const QJsonDocument document = readJson(resourcePath(subdir + QStringLiteral("/catalog.json")));
    for (const QJsonValue& element : document.array()) {
        const QJsonObject entry = element.toObject();
        const std::optional<qint64> sprite = wholeNumber(entry.value(u"id"));
        const QJsonValue file = entry.value(u"file");
        if (sprite && file.isString())
            spriteFiles.insert(*sprite, file.toString());
    }
}

void ExpressionStore::readExpressions(bool defaultCharacter) {
    // Only the default character's file lies at the root; the others have no fall-back to it.
    const QString relative = defaultCharacter ? QStringLiteral("expressions.json")
                                              : subdir + QStringLiteral("/expressions.json");
    const QJsonObject root = readJson(resourcePath(relative)).object();

    statePools = parsePools(root.value(u"states")).value_or(QMap<QString, QList<qint64>>{});

    const QJsonObject variants = root.value(u"variants").toObject();
    for (auto it = variants.begin(); it != variants.end(); ++it) {
        const std::optional<qint64> sprite = spriteKey(it.key());
        if (sprite && it.value().isObject())
            spriteVariants.insert(*sprite, parseVariant(it.value().toObject()));
    }
}

std::optional<ExpressionStore::Pick> ExpressionStore::pick(const QString& state) const {
    // A state that is listed keeps its own pool even when it is empty.
    const auto own = statePools.find(state);
    const auto found = own != statePools.end() ? own : statePools.find(QStringLiteral("idle"));
    if (found == statePools.end() || found->isEmpty())
        return std::nullopt;
    const qint64 sprite = found->at(random.index(int(found->size())));
    return Pick{.sprite = sprite, .image = image(sprite)};
}

std::optional<QImage> ExpressionStore::imageForState(const QString& state) const {
    const std::optional<Pick> picked = pick(state);
    return picked ? picked->image : std::nullopt;
}

QList<QImage> ExpressionStore::imagesForState(const QString& state) const {
    QList<QImage> images;
    for (const qint64 sprite : statePools.value(state)) {
        if (const std::optional<QImage> loaded = image(sprite))
            images.append(*loaded);
    }
    return images;
}

std::optional<QImage> ExpressionStore::image(qint64 sprite) const {
    if (std::optional<QImage> kept = sprites.find(sprite))
        return kept;
    const auto file = spriteFiles.constFind(sprite);
    if (file == spriteFiles.constEnd())
        return std::nullopt;
    // Whatever the catalogue's extension, the bundle holds the sprite as PNG.
    const QImage loaded = decodeSprite(
        resourcePath(subdir + u'/' + withoutExtension(*file) + QStringLiteral(".png")), sizeLimit);
    if (loaded.isNull())
        return std::nullopt;
    sprites.insert(sprite, loaded);
    return loaded;
}

void ExpressionStore::limitDecodedSize(QSize pixelSize) {
    sizeLimit = pixelSize;
    sprites.clear();
}

}  // namespace kiroa
