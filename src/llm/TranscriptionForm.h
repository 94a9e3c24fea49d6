#pragma once

#include <QByteArray>
#include <QString>

namespace kiroa {

// The multipart form of a transcription request: model, language "ja", prompt and the WAV file.
QByteArray transcriptionForm(const QByteArray& boundary, const QString& model,
                             const QString& prompt, const QByteArray& wav);

}  // namespace kiroa
