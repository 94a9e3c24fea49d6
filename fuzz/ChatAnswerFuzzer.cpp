// The body of a "/chat/completions" answer and everything read from its message: the tool calls,
// the spoken reply of the "mascot_reply" format, the agent's plan and the memory notes.
#include "FuzzInput.h"

#include "agent/AgentMessages.h"
#include "agent/AgentPrompts.h"
#include "conversation/BackgroundPrompts.h"
#include "conversation/ReplyParsing.h"
#include "llm/ClientErrors.h"
#include "llm/GatewayAnswers.h"

using namespace kiroa;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input = fuzz::bytesOf(data, size);
    QJsonObject message;
    try {
        // Any input either yields a message object or throws ClientError, whose description must
        // stay within 200 characters however long the input is.
        message = chatAnswerMessage(input);
    } catch (const ClientError& error) {
        fuzz::check(error.description().size() <= 200, "an answer error is too long",
                    error.description());
        return 0;
    }

    // A tool call's id, name and arguments are read from the input, so together they must fit
    // within its bytes.
    if (const std::optional<QList<AgentToolCall>> calls = toolCallsOf(message)) {
        for (const AgentToolCall& call : *calls) {
            fuzz::check(call.id.size() + call.name.size() + call.arguments.size() <= input.size(),
                        "a tool call is longer than the answer", call.name);
        }
    }
    const QString content = message.value(u"content").toString();
    // parseModelReply must always give the mascot something to say. The bound max(content size,
    // 16) lets empty or short content yield up to 16 characters.
    const SpokenReply spoken = parseModelReply(content);
    fuzz::check(!spoken.text.isEmpty(), "the mascot says nothing");
    fuzz::check(spoken.text.size() <= std::max<qsizetype>(content.size(), 16),
                "the spoken reply is longer than the content", spoken.text);
    // A plan, when one is accepted, holds at least one step.
    if (const std::optional<QStringList> plan = parsePlan(message))
        fuzz::check(!plan->isEmpty(), "an empty plan was accepted");
    // Each memory note must be a single non-empty line.
    for (const QString& note : parseMemoryNotes(content)) {
        fuzz::check(!note.isEmpty() && !note.contains(u'\n'),
                    "a memory note is empty or spans lines", note);
    }
    return 0;
}
