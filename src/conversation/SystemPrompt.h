#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace kiroa {

// The fixed rules of conduct of every chat turn: twelve lines joined by line feeds. The first
// line continues the date line, which is why it begins with "。".
const QString& conductRules();

// "2026年1月15日(木) 21:00": the time in Tokyo, in Japanese.
QString promptDate(const QDateTime& when);

struct SystemPromptParts {
    // The current character's identity text under the configured persona name.
    QString identity;
    QDateTime now;
    std::optional<QString> personaPrompt;
    // The persona store's block of what is known about the user.
    std::optional<QString> personaBlock;
};

// Identity, "\n現在日時: " with the date, the conduct rules, then the persona prompt after a line
// feed and the persona block after two, each only when present.
QString buildSystemPrompt(const SystemPromptParts& parts);

}  // namespace kiroa
