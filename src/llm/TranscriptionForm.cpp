/*
 * Builds a multipart/form-data body by hand: three text fields, then the WAV bytes as a file part.
 * Each part opens with "--" and the boundary, and the whole body closes with the boundary followed
 * by "--".
 */
#include "llm/TranscriptionForm.h"

namespace kiroa {
namespace {

void appendTextField(QByteArray& body, const QByteArray& boundary, const QByteArray& name,
                     const QString& value) {
    body += "--" + boundary + "\r\n";
    // Field names are written into the quoted header as given, so they must not contain a quote.
    body += "Content-Disposition: form-data; name=\"" + name + "\"\r\n\r\n";
    body += value.toUtf8() + "\r\n";
}

}  // namespace

QByteArray transcriptionForm(const QByteArray& boundary, const QString& model,
                             const QString& prompt, const QByteArray& wav) {
    QByteArray body;
    appendTextField(body, boundary, "model", model);
    appendTextField(body, boundary, "language", QStringLiteral("ja"));
    appendTextField(body, boundary, "prompt", prompt);
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"file\"; filename=\"audio.wav\"\r\n";
    body += "Content-Type: audio/wav\r\n\r\n";
    // The audio bytes go in unescaped, so the boundary must not occur inside them.
    body += wav;
    body += "\r\n--" + boundary + "--\r\n";
    return body;
}

}  // namespace kiroa
