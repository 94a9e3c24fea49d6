#include "persona/PersonaData.h"

#include "support/IsoDate.h"
#include "support/JsonFile.h"
#include "support/JsonWriter.h"

#include <QJsonArray>
#include <QJsonObject>

#include <array>
#include <utility>

namespace kiroa {
namespace {

using TextField = QString PersonaData::*;
using ListField = QStringList PersonaData::*;

const std::array<std::pair<QStringView, TextField>, 6> textFields = {{
    {u"userName", &PersonaData::userName},
    {u"favoritePlace", &PersonaData::favoritePlace},
    {u"interests", &PersonaData::interests},
    {u"currentWorry", &PersonaData::currentWorry},
    {u"favoriteTopics", &PersonaData::favoriteTopics},
    {u"conversationNote", &PersonaData::conversationNote},
}};

const std::array<std::pair<QStringView, ListField>, 2> listFields = {{
    {u"lastGreetingPhrases", &PersonaData::lastGreetingPhrases},
    {u"memoryNotes", &PersonaData::memoryNotes},
}};

constexpr QStringView dreamLogKey = u"dreamLog";

bool isAbsent(const QJsonValue& value) {
    return value.isUndefined() || value.isNull();
}

std::optional<QStringList> decodeStringList(const QJsonValue& value) {
    if (!value.isArray())
        return std::nullopt;
    QStringList list;
    for (const QJsonValue& element : value.toArray()) {
        if (!element.isString())
            return std::nullopt;
        list.append(element.toString());
    }
    return list;
}

std::optional<DreamEntry> decodeDream(const QJsonValue& value) {
    const QJsonObject object = value.toObject();
    const std::optional<QDateTime> date = isoDateValue(object.value(u"date"));
    const QJsonValue dream = object.value(u"dream");
    if (!value.isObject() || !date || !dream.isString())
        return std::nullopt;
    return DreamEntry{*date, dream.toString()};
}

std::optional<QList<DreamEntry>> decodeDreamLog(const QJsonValue& value) {
    if (!value.isArray())
        return std::nullopt;
    QList<DreamEntry> log;
    for (const QJsonValue& element : value.toArray()) {
        std::optional<DreamEntry> entry = decodeDream(element);
        if (!entry)
            return std::nullopt;
        log.append(std::move(*entry));
    }
    return log;
}

}  // namespace

QByteArray encodePersona(const PersonaData& persona) {
    QJsonObject object;
    for (const auto& [key, field] : textFields)
        object.insert(key, persona.*field);
    for (const auto& [key, field] : listFields)
        object.insert(key, QJsonArray::fromStringList(persona.*field));
    QJsonArray dreams;
    for (const DreamEntry& entry : persona.dreamLog) {
        dreams.append(QJsonObject{{QStringLiteral("date"), formatIsoDate(entry.date)},
                                  {QStringLiteral("dream"), entry.dream}});
    }
    object.insert(dreamLogKey, dreams);
    return writeJson(object, JsonStyle::Pretty);
}

std::optional<PersonaData> decodePersona(const QByteArray& bytes) {
    const std::optional<QJsonObject> parsed = parseJsonObject(bytes);
    if (!parsed)
        return std::nullopt;
    const QJsonObject& object = *parsed;

    PersonaData persona;
    for (const auto& [key, field] : textFields) {
        const QJsonValue value = object.value(key);
        if (isAbsent(value))
            continue;
        if (!value.isString())
            return std::nullopt;
        persona.*field = value.toString();
    }
    for (const auto& [key, field] : listFields) {
        const QJsonValue value = object.value(key);
        if (isAbsent(value))
            continue;
        std::optional<QStringList> list = decodeStringList(value);
        if (!list)
            return std::nullopt;
        persona.*field = std::move(*list);
    }
    if (const QJsonValue value = object.value(dreamLogKey); !isAbsent(value)) {
        std::optional<QList<DreamEntry>> log = decodeDreamLog(value);
        if (!log)
            return std::nullopt;
        persona.dreamLog = std::move(*log);
    }
    return persona;
}

}  // namespace kiroa
