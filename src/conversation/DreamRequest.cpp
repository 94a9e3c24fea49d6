/*
 * Builds the request for a dream she tells on waking. dreamPrompt fills a fixed template with the
 * persona's user name, favourite place, interests and worry, using default wording for each empty
 * field. requestDream sends that prompt, under the character's speech prompt, to the light model
 * with no tools. The result is optional: a failed request and an empty reply both come back as
 * nullopt.
 */
#include "conversation/DreamRequest.h"

#include "agent/AgentMessages.h"
#include "llm/BackgroundChat.h"

#include <QJsonArray>
#include <QJsonObject>

namespace kiroa {
namespace {

// Only an empty string takes the fallback; text made of spaces is used as it is.
QString orElse(const QString& text, const QString& fallback) {
    return text.isEmpty() ? fallback : text;
}

}  // namespace

QString dreamPrompt(const PersonaData& persona) {
    return QStringLiteral("以下の要素をヒントに、あなたが見た不思議な夢を1つ考えて、") +
           orElse(persona.userName, QStringLiteral("ユーザーさん")) +
           QStringLiteral("に嬉しそうに報告してください。\n・好きな場所： ") +
           orElse(persona.favoritePlace, QStringLiteral("まだわからない場所")) +
           QStringLiteral("\n・興味のある分野： ") +
           orElse(persona.interests, QStringLiteral("いろんなこと")) +
           QStringLiteral("\n・抱えている悩み： ") +
           orElse(persona.currentWorry, QStringLiteral("特になし")) +
           QStringLiteral(
               "\n現実にはありえない、ワクワクするような夢にしてください。\n3〜5文程度"
               "で、夢の内容だけを話してください（挨拶や前置きは不要）。");
}

QCoro::Task<std::optional<QString>> requestDream(OpenAIClient client, MascotCharacter character,
                                                 QString personaName, PersonaData persona,
                                                 CancellationTokenPtr cancellation) {
    // Exactly two messages and no tools, so the reply can only be plain text.
    QJsonArray messages{
        textMessage(QStringLiteral("system"), character.speechPrompt(personaName)),
        textMessage(QStringLiteral("user"), dreamPrompt(persona)),
    };
    // The client and token are moved in, so this coroutine owns the only handles it passes on.
    std::optional<QString> dream =
        co_await askLightModel(std::move(client), std::move(messages), std::move(cancellation));
    // An empty reply is no dream: waking would announce one and tell nothing.
    if (dream && dream->isEmpty())
        co_return std::nullopt;
    co_return dream;
}

}  // namespace kiroa
