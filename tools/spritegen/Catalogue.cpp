/*
 * Serialises a Plan into the two indented JSON documents of the bundle: the sprite list in plan
 * order, and the state and variant maps keyed as the plan keys them.
 */
#include "Catalogue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kiroa::spritegen {

namespace {

QJsonArray numbers(const QList<int>& ids) {
    QJsonArray array;
    for (const int id : ids)
        array.append(id);
    return array;
}

}  // namespace

QByteArray catalogJson(const Plan& plan) {
    QJsonArray entries;
    for (const SpriteSpec& sprite : plan.sprites) {
        // Each entry pairs the sprite number with the file name that spriteFileName gives it.
        entries.append(QJsonObject{{QStringLiteral("id"), sprite.id},
                                   {QStringLiteral("file"), spriteFileName(sprite.id)}});
    }
    return QJsonDocument(entries).toJson(QJsonDocument::Indented);
}

QByteArray expressionsJson(const Plan& plan) {
    QJsonObject states;
    for (auto it = plan.states.cbegin(); it != plan.states.cend(); ++it)
        states.insert(it.key(), numbers(it.value()));
    QJsonObject variants;
    for (auto it = plan.variants.cbegin(); it != plan.variants.cend(); ++it) {
        QJsonObject variant;
        // Each of the three fields is written only when present or non-empty, so a variant with
        // none of them still appears as an empty object.
        if (it->blink)
            variant.insert(QStringLiteral("blink"), *it->blink);
        if (!it->talk.isEmpty())
            variant.insert(QStringLiteral("talk"), numbers(it->talk));
        if (!it->motion.isEmpty())
            variant.insert(QStringLiteral("motion"), numbers(it->motion));
        // JSON object keys must be strings, so the numeric key becomes text; for example 7 becomes
        // "7".
        variants.insert(QString::number(it.key()), variant);
    }
    const QJsonObject root{{QStringLiteral("states"), states},
                           {QStringLiteral("variants"), variants}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

}  // namespace kiroa::spritegen
