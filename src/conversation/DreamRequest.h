#pragma once

#include "llm/CancellationToken.h"
#include "llm/OpenAIClient.h"
#include "persona/MascotCharacter.h"
#include "persona/PersonaData.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kiroa {

// The user message that asks for a dream made of what the persona knows, with fall-back
// wording for each empty field.
QString dreamPrompt(const PersonaData& persona);

// Asks the light model, without tools, for a dream: the character's speech prompt under
// `personaName` as system prompt and the dream prompt as the one user message. Gives the reply's
// content unchanged, or nullopt when the request fails in any way or the reply carries no text.
QCoro::Task<std::optional<QString>> requestDream(OpenAIClient client, MascotCharacter character,
                                                 QString personaName, PersonaData persona,
                                                 CancellationTokenPtr cancellation = {});

}  // namespace kiroa
