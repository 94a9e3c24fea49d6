#pragma once

#include "llm/CancellationToken.h"
#include "llm/OpenAIClient.h"

#include <QJsonArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kiroa {

// One request to the light model without tools for a background task (summary, memory notes,
// dreams): the reply's text content, or nothing when the request failed or the reply has no text.
// Failures are swallowed; the caller keeps what it had.
QCoro::Task<std::optional<QString>> askLightModel(OpenAIClient client, QJsonArray messages,
                                                  CancellationTokenPtr cancellation);

}  // namespace kiroa
