#pragma once

#include <QList>
#include <QString>

namespace kiroa {

// A kind of service the 接続 page offers, with the base URL it fills in.
struct ConnectionPreset {
    QString id;
    QString label;
    // Empty for the custom address, which the user types.
    QString baseURL;
    // The name a new connection of this kind gets.
    QString suggestedName;
    bool needsCredential = false;
};

// OpenAI, Ollama and llama.cpp on this computer, OpenRouter, and a custom address, in that order.
const QList<ConnectionPreset>& connectionPresets();
// The preset whose base URL is `baseURL`, else the custom one.
const ConnectionPreset& presetForURL(const QString& baseURL);
const ConnectionPreset& presetWithId(const QString& id);

}  // namespace kiroa
