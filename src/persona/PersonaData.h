#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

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

// Any key may be missing (or null) and then keeps its default. A key of the wrong JSON type, a
// dream entry without its "date" or "dream", or a date that is not ISO-8601 text makes the whole
// file unreadable: nullopt.
std::optional<PersonaData> decodePersona(const QByteArray& bytes);

}  // namespace kiroa
