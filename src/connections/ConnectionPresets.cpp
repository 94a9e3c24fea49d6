/*
 * Holds the fixed list of service presets the connections page offers and looks one up by base URL
 * or by id. When nothing matches, the lookup falls back to the custom preset, which sits last in
 * the list.
 */
#include "connections/ConnectionPresets.h"

namespace kiroa {

const QList<ConnectionPreset>& connectionPresets() {
    // Built once on the first call and returned by reference, so callers may keep references into
    // it.
    static const QList<ConnectionPreset> presets = {
        {QStringLiteral("openai"), QStringLiteral("OpenAI"),
         QStringLiteral("https://api.openai.com/v1"), QStringLiteral("openai"), true},
        {QStringLiteral("ollama"), QStringLiteral("Ollama（このコンピュータ）"),
         QStringLiteral("http://127.0.0.1:11434/v1"), QStringLiteral("local"), false},
        {QStringLiteral("llamacpp"), QStringLiteral("llama.cpp サーバー（このコンピュータ）"),
         QStringLiteral("http://127.0.0.1:8080/v1"), QStringLiteral("llamacpp"), false},
        {QStringLiteral("openrouter"), QStringLiteral("OpenRouter"),
         QStringLiteral("https://openrouter.ai/api/v1"), QStringLiteral("openrouter"), true},
        {QStringLiteral("custom"), QStringLiteral("カスタム（アドレスを入力）"), QString(),
         QStringLiteral("custom"), false},
    };
    return presets;
}

const ConnectionPreset& presetForURL(const QString& baseURL) {
    for (const ConnectionPreset& preset : connectionPresets()) {
        if (!preset.baseURL.isEmpty() && preset.baseURL == baseURL)
            return preset;
    }
    return connectionPresets().last();
}

const ConnectionPreset& presetWithId(const QString& id) {
    for (const ConnectionPreset& preset : connectionPresets()) {
        if (preset.id == id)
            return preset;
    }
    return connectionPresets().last();
}

}  // namespace kiroa
