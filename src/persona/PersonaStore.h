#pragma once

#include "persona/PersonaData.h"
#include "support/AppPaths.h"
#include "support/StateFile.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace kiroa {

class Clock;
class RandomSource;

// A canned greeting the mascot says when the user has been idle, with the expression to show.
struct IdleGreeting {
    QString phrase;
    QString expression;

    bool operator==(const IdleGreeting&) const = default;
};

// The one persona record of the user, loaded from "persona.json" at construction and written
// back whole after every change of the store's own operations.
class PersonaStore final : public QObject {
    Q_OBJECT
    Q_PROPERTY(kiroa::PersonaData data READ data WRITE setData NOTIFY dataChanged)

public:
    static constexpr qsizetype maxGreetings = 5;
    static constexpr qsizetype maxDreams = 30;
    static constexpr qsizetype maxMemoryNotes = 8;

    // Loads the persona file field by field; whatever is missing or unreadable keeps its default.
    // A file that could not be read whole is kept beside (persona.json.unreadable-<time>) before
    // the first save replaces it. Never fails.
    explicit PersonaStore(AppPaths paths, const Clock& clock, RandomSource& random,
                          QObject* parent = nullptr);
    ~PersonaStore() override;

    const PersonaData& data() const { return record; }
    // Replaces the record without saving; the writer calls save() afterwards.
    void setData(const PersonaData& data);

    // Writes the whole record to the persona file, atomically and owner-only. A failure leaves
    // the record in memory authoritative; only a writer the user waits for reports it.
    bool save();

    // The persona lines for the system prompt, or nullopt when nothing is known.
    std::optional<QString> promptBlock() const;

    // One canned greeting not among the recently used ones (any when all were used); records it
    // and saves.
    IdleGreeting pickIdleGreeting();
    void recordGreeting(const QString& phrase);
    void addDream(const QString& text);
    // Keeps the first notes that are not blank (stored untrimmed) and saves.
    void replaceMemoryNotes(const QStringList& notes);

    // The ten canned idle greetings in their fixed order.
    static const QList<IdleGreeting>& idleGreetings();

signals:
    void dataChanged();

private:
    const Clock& clock;
    RandomSource& random;
    StateFile file;
    PersonaData record;
};

}  // namespace kiroa
