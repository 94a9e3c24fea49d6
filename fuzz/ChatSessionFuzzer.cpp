// One file of the "chatlogs" folder, listed whenever the history window opens.
#include "FuzzInput.h"

#include "history/ChatLogStore.h"
#include "history/ChatSessionFile.h"
#include "support/TempHome.h"

using namespace kiroa;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input = fuzz::bytesOf(data, size);

    fuzz::checkSurvivesWriting(input, decodeSession, encodeSession,
                               "a session does not survive being written");
    // Saved again after a turn, the session is written from the encodings kept of its messages.
    if (std::optional<ChatSession> decoded = decodeSession(input)) {
        SessionEncoder encoder;
        encoder.encode(*decoded);
        if (!decoded->messages.isEmpty())
            decoded->messages.move(0, decoded->messages.size() - 1);
        fuzz::check(encoder.encode(*decoded) == encodeSession(*decoded),
                    "kept encodings write another file");
    }

    const test::TempHome home;
    home.write(QStringLiteral(".config/kiroa/chatlogs/E621E1F8-C36C-495A-93FC-0C247A3E6E5F.json"),
               input);
    ChatLogStore store(home.paths());
    fuzz::check(store.sessions().size() <= 1, "one file gave several sessions");
    for (const ChatSession& session : store.sessions()) {
        store.save(session);
        store.reload();
    }
    return 0;
}
