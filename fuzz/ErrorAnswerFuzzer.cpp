// The body of a failed answer (any status but 200), quoted in the error the user reads.
#include "FuzzInput.h"

#include "llm/ClientErrors.h"

using namespace kiroa;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const QString secret = QStringLiteral("sk-fuzz-0123456789abcdef");
    const QByteArray input = fuzz::bytesOf(data, size);
    const OpenAIError error = OpenAIError::fromFailedReply(input, 500).withoutSecret(secret);
    fuzz::check(!error.description().contains(secret), "the credential shows in an error",
                error.description());
    // A blank answer is named by its status instead.
    fuzz::check(error.message() == u"HTTP 500" || error.message().size() <= input.size() + 1,
                "the error is longer than the answer", error.message().left(200));
    return 0;
}
