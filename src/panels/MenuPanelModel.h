#pragma once

#include "persona/PersonaData.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace kiroa {

// A character the menu offers, and whether she is the one running.
struct CharacterRow {
    QString id;
    QString name;
    bool selected = false;

    bool operator==(const CharacterRow&) const = default;
};

// A dream as the menu lists it.
struct DreamRow {
    QString id;
    // Short date and short time in Japanese style ("2026/12/13 7:05").
    QString dateText;
    // One line, at most 24 characters and "…".
    QString preview;
    QString full;

    bool operator==(const DreamRow&) const = default;
};

// The dream log's entries as menu rows, in the order given, dates shown in `zone`.
QList<DreamRow> dreamRows(const QList<DreamEntry>& dreams,
                          const QTimeZone& zone = QTimeZone::systemTimeZone());
// The dream as one line: line breaks become spaces, and 25 characters or more are cut to 24
// followed by "…".
QString dreamPreview(const QString& dream);

// Everything the menu panel shows. The shell fills it before each opening; the panel redraws on
// every change. The `...Available` flags say whether the window a row opens exists in this build;
// until then the row is left out.
class MenuPanelModel final : public QObject {
    Q_OBJECT

public:
    struct Contents {
        QString personaName{};
        // "すやすや", "かんがえちゅう" or "ごきげん".
        QString statusText{};
        bool isSleeping = false;
        bool islandMode = false;
        std::optional<QImage> avatar{};
        std::optional<QString> updateVersion{};
        QList<CharacterRow> characters{};
        bool mascotVisible = true;
        // The label of the push-to-talk key; absent while the hotkey is off.
        std::optional<QString> voiceHotkeyLabel{};
        // Newest first.
        QList<DreamRow> dreams{};
        bool agentAvailable = false;
        bool historyAvailable = false;
        bool islandAvailable = false;

        bool operator==(const Contents&) const = default;
    };

    explicit MenuPanelModel(QObject* parent = nullptr);

    const Contents& contents() const { return current; }
    // Replaces the contents; announces it only when something differs.
    void setContents(const Contents& contents);

    // The mood line for the mascot's state.
    static QString statusTextFor(bool sleeping, bool thinking);

signals:
    void changed();

private:
    Contents current;
};

}  // namespace kiroa
