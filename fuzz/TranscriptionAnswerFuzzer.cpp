// The body of an "/audio/transcriptions" answer. The credential must never show in the error a
// broken answer gives, even when the gateway echoes it.
#include "FuzzInput.h"

#include "llm/ClientErrors.h"
#include "llm/GatewayAnswers.h"

using namespace kiroa;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const QString secret = QStringLiteral("sk-fuzz-0123456789abcdef");
    const QByteArray input = fuzz::bytesOf(data, size);
    try {
        const QString text = transcriptionAnswerText(input, secret);
        fuzz::check(text.size() <= input.size(), "the transcript is longer than the answer");
    } catch (const ClientError& error) {
        fuzz::check(!error.description().contains(secret), "the credential shows in an error",
                    error.description());
    }
    return 0;
}
