/*
 * Converts the persona record to JSON and back. Two tables pair each JSON key with a pointer to
 * the PersonaData member it fills, so encoding and decoding walk the same keys. The dream log is
 * handled on its own because its entries are objects. Decoding never fails outright: a field that
 * cannot be read keeps its default and clears the complete flag of the returned PartialRecord.
 */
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

// These keys are the JSON names stored in persona.json; renaming one leaves values already stored
// under the old name unread.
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

// Decoding treats a missing key and an explicit null alike: the default stays and the record stays
// complete.
bool isAbsent(const QJsonValue& value) {
    return value.isUndefined() || value.isNull();
}

// The string elements of an array; anything else in it, or a value that is no array, makes the
// result incomplete.
PartialRecord<QStringList> decodeStringList(const QJsonValue& value) {
    PartialRecord<QStringList> list;
    // A value that is no array gives an empty list marked incomplete. For example, ["a", 3, "b"]
    // gives ["a","b"], incomplete.
    list.complete = value.isArray();
    for (const QJsonValue& element : value.toArray()) {
        if (element.isString())
            list.value.append(element.toString());
        else
            list.complete = false;
    }
    return list;
}

std::optional<DreamEntry> decodeDream(const QJsonValue& value) {
    const QJsonObject object = value.toObject();
    const std::optional<QDateTime> date = isoDateValue(object.value(u"date"));
    const QJsonValue dream = object.value(u"dream");
    // An entry is kept only when it is an object with a readable date and a string dream; anything
    // else is dropped by the caller.
    if (!value.isObject() || !date || !dream.isString())
        return std::nullopt;
    return DreamEntry{*date, dream.toString()};
}

PartialRecord<QList<DreamEntry>> decodeDreamLog(const QJsonValue& value) {
    PartialRecord<QList<DreamEntry>> log;
    log.complete = value.isArray();
    for (const QJsonValue& element : value.toArray()) {
        if (std::optional<DreamEntry> entry = decodeDream(element))
            log.value.append(std::move(*entry));
        else
            log.complete = false;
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
    // Entries are written in log order, so a newest-first log keeps its order through a round
    // trip.
    QJsonArray dreams;
    for (const DreamEntry& entry : persona.dreamLog) {
        dreams.append(QJsonObject{{QStringLiteral("date"), formatIsoDate(entry.date)},
                                  {QStringLiteral("dream"), entry.dream}});
    }
    object.insert(dreamLogKey, dreams);
    // Only the tabled keys and dreamLog are written. Any other key in the file is ignored when
    // decoding, so it is gone after the next save.
    return writeJson(object, JsonStyle::Pretty);
}

PartialRecord<PersonaData> decodePersona(const QByteArray& bytes) {
    PartialRecord<PersonaData> persona;
    const std::optional<QJsonObject> parsed = parseJsonObject(bytes);
    // Bytes that do not parse as an object return the all-default record, marked incomplete.
    if (!parsed) {
        persona.complete = false;
        return persona;
    }
    const QJsonObject& object = *parsed;

    for (const auto& [key, field] : textFields) {
        const QJsonValue value = object.value(key);
        // A value of the wrong type, such as "userName": 5, keeps the empty default and marks the
        // result incomplete.
        if (value.isString())
            persona.value.*field = value.toString();
        else if (!isAbsent(value))
            persona.complete = false;
    }
    for (const auto& [key, field] : listFields) {
        const QJsonValue value = object.value(key);
        if (isAbsent(value))
            continue;
        PartialRecord<QStringList> list = decodeStringList(value);
        // The string elements are kept even when other elements were rejected, so a partly bad
        // list still loads what it can.
        persona.value.*field = std::move(list.value);
        persona.complete = persona.complete && list.complete;
    }
    if (const QJsonValue value = object.value(dreamLogKey); !isAbsent(value)) {
        PartialRecord<QList<DreamEntry>> log = decodeDreamLog(value);
        persona.value.dreamLog = std::move(log.value);
        persona.complete = persona.complete && log.complete;
    }
    return persona;
}

}  // namespace kiroa
