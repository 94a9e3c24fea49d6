// The body of a "/responses" answer to a web search.
#include "FuzzInput.h"

#include "llm/ClientErrors.h"
#include "llm/GatewayAnswers.h"

using namespace kiroa;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input = fuzz::bytesOf(data, size);
    try {
        const QString text = searchAnswerText(input);
        fuzz::check(!text.isEmpty(), "a search gave no text at all");
        // Each source line is the citation's url and title with at most "- ", " " and "\n".
        fuzz::check(text.size() <= 4 * input.size() + 64,
                    "the search text is out of proportion to the answer", text.left(200));
    } catch (const ClientError&) {
    }
    return 0;
}
