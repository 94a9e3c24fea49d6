#pragma once

#include "support/AppPaths.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <optional>

namespace kiroa {

struct AppConfig;
struct PersonaData;
class PersonaStore;

// A push-to-talk key the settings offer: the value stored in "voice_hotkey" and its label.
struct HotkeyChoice {
    QString value;
    QString label;
};

// The eleven choices of the hotkey picker, "off" first.
const QList<HotkeyChoice>& hotkeyChoices();

// What the settings window edits, filled once when it opens; nothing reaches a file before
// save().
struct SettingsForm {
    static constexpr int minHeight = 120;
    static constexpr int maxHeight = 360;
    static constexpr int heightStep = 10;
    static inline const QString defaultName = QStringLiteral("キロア");

    QString personaName;
    int mascotHeight = 200;
    QString userName;
    QString favoritePlace;
    QString interests;
    QString currentWorry;
    QString favoriteTopics;
    // One of hotkeyChoices()' values.
    QString voiceHotkey;
    QString voiceHints;
    QString outputDir;

    bool operator==(const SettingsForm&) const = default;

    static SettingsForm from(const AppConfig& config, const PersonaData& persona);

    // The nearest size the slider offers: a multiple of 10 within 120…360.
    static int snapHeight(double height);
    // The hotkey choice that stands for `setting` (any spelling the hotkey accepts); "off" for
    // anything unknown.
    static QString hotkeyChoiceFor(const QString& setting);

    // The name to store: the typed one trimmed, "キロア" when that leaves nothing.
    QString savedName() const;
    // The five configuration keys and their values.
    QMap<QString, QVariant> configValues() const;

    // Writes the five configuration keys in one update of the file, then the five persona facts
    // in one save of the persona. On failure, the sentence to show; a configuration file that
    // cannot be written is left as it was and the persona is not touched.
    std::optional<QString> save(const AppPaths& paths, PersonaStore& persona) const;
};

}  // namespace kiroa
