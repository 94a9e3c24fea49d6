// The body of an "/images/generations" answer.
#include "FuzzInput.h"

#include "llm/ClientErrors.h"
#include "llm/GatewayAnswers.h"

using namespace kiroa;

// A ClientError is how a malformed answer is rejected, and the empty handler below accepts it as a
// correct outcome.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input = fuzz::bytesOf(data, size);
    try {
        const QByteArray image = imageAnswerBytes(input);
        // Base64 decodes four characters to three bytes, so the image can never outgrow the text
        // that carried it.
        fuzz::check(image.size() <= input.size(), "the image is larger than its base64 text");
    } catch (const ClientError&) {
    }
    return 0;
}
