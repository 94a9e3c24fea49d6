#pragma once

#include "support/JsonFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace kiroa {

// One dream the mascot had, as kept in the dream log.
struct DreamEntry {
    QDateTime date;
    QString dream;

    bool operator==(const DreamEntry&) const = default;
};

// What the mascot knows about its user. Every field has a default, so an empty record is valid.
struct PersonaData {
    QString userName;
    QString favoritePlace;
    QString interests;
    QString currentWorry;
    QString favoriteTopics;
    QString conversationNote;
    // Canned idle greetings used most recently, newest first.
    QStringList lastGreetingPhrases;
    // Newest first.
    QList<DreamEntry> dreamLog;
    QStringList memoryNotes;

    bool operator==(const PersonaData&) const = default;
};

// The content of "persona.json": one pretty-printed object keyed by the field names, dates as
// ISO-8601 UTC text with whole seconds.
QByteArray encodePersona(const PersonaData& persona);

// Read field by field: a key that is missing or null keeps its default; a key of the wrong JSON
// type keeps its default too, a list element of the wrong type, a dream entry without its "date"
// or "dream" or with a date that is not ISO-8601 text is left out, and each of these makes the
// result incomplete. Bytes that are no JSON object give the defaults, incomplete.
PartialRecord<PersonaData> decodePersona(const QByteArray& bytes);

}  // namespace kiroa
