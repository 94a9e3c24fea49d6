#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace kiroa {

// Readers of the bodies of the gateway's 200 answers. Each throws TransportError(malformedReply)
// for a body that is not JSON and OpenAIError::badResponse for JSON that lacks what it needs.

// "/chat/completions": the assistant's message object of the first choice.
QJsonObject chatAnswerMessage(const QByteArray& body);

// "/responses" with web search: the answer's text (a fixed note when it has none), followed by
// its de-duplicated source list.
QString searchAnswerText(const QByteArray& body);

// "/images/generations": the decoded bytes of the first image.
QByteArray imageAnswerBytes(const QByteArray& body);

// "/audio/transcriptions": the "text" member as sent. A JSON answer without it throws an excerpt
// of the body, with `secret` masked.
QString transcriptionAnswerText(const QByteArray& body, const QString& secret);

}  // namespace kiroa
