// How long the history window waits for `reload` of a long history, and a turn for `save` of a
// long conversation and for the encoding of its file.
#include "history/ChatLogStore.h"
#include "history/ChatSessionFile.h"
#include "support/AtomicFile.h"

#include <QTemporaryDir>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <stdexcept>

namespace kiroa {
namespace {

// Builds a session whose messages alternate user (even i) and assistant (odd i), 30 seconds apart,
// with every tenth message (i = 9, 19, …) carrying an artifact path. For example, 50 messages end
// with updatedAt at start + 49 × 30 = 1,470 s.
ChatSession makeSession(int messageCount, const QDateTime& start) {
    ChatSession session{.id = QUuid::createUuid(), .startedAt = start, .updatedAt = start};
    for (int i = 0; i < messageCount; ++i) {
        const bool user = i % 2 == 0;
        // updatedAt moves before the message is appended, so each message's date and the session's
        // last update agree.
        session.updatedAt = start.addSecs(i * 30);
        session.messages.append(ChatMessage{
            .id = QUuid::createUuid(),
            .role = user ? ChatMessage::Role::user : ChatMessage::Role::assistant,
            .text = user ? QStringLiteral("明日の東京の天気と、傘が必要かどうか教えてくれる？")
                         : QStringLiteral("明日の東京は午後から雨みたい☔ 折りたたみ傘を持って"
                                          "いくと安心だよ〜！気温は12度くらいで少し肌寒いかも。"),
            .date = session.updatedAt,
            .artifactPath = i % 10 == 9
                                ? std::optional(QStringLiteral("/home/yui/Kiroa/weather.html"))
                                : std::nullopt,
        });
    }
    return session;
}

// Gives each benchmark its own app home in a temporary folder, which QTemporaryDir removes on
// destruction. It throws when the folder cannot be made, so no benchmark runs without one.
class TemporaryHome {
public:
    TemporaryHome() {
        if (!dir.isValid())
            throw std::runtime_error("no temporary folder");
    }
    AppPaths paths() const { return AppPaths{dir.path()}; }

private:
    QTemporaryDir dir;
};

void reloadThousandSessions(benchmark::State& state) {
    TemporaryHome home;
    ChatLogStore store(home.paths());
    const QDateTime start(QDate(2024, 1, 1), QTime(9, 0), QTimeZone::utc());
    // Writes 1,000 sessions of 50 messages each, started an hour apart, straight into the store's
    // folder under their file names, so each reload reads 50,000 messages.
    for (int i = 0; i < 1000; ++i) {
        const ChatSession session = makeSession(50, start.addSecs(i * 3600));
        if (!writeFileAtomically(store.dir() + u'/' + sessionFileName(session.id),
                                 encodeSession(session)))
            throw std::runtime_error("cannot write a session file");
    }
    // Each iteration reloads every file. The session count goes to DoNotOptimize so the result
    // counts as used.
    for (auto _ : state) {
        store.reload();
        benchmark::DoNotOptimize(store.sessions().size());
    }
    // Checked after timing, so a reload that drops files is reported as an error rather than as a
    // fast time.
    if (store.sessions().size() != 1000)
        state.SkipWithError("not every session loaded");
}
BENCHMARK(reloadThousandSessions)->Unit(benchmark::kMillisecond);

void saveFiveHundredMessages(benchmark::State& state) {
    TemporaryHome home;
    ChatLogStore store(home.paths());
    ChatSession session =
        makeSession(500, QDateTime(QDate(2024, 1, 1), QTime(9, 0), QTimeZone::utc()));
    for (auto _ : state) {
        // Moving updatedAt by a second makes each save a changed session. flush() keeps the time
        // from covering only the queuing of the write.
        session.updatedAt = session.updatedAt.addSecs(1);
        store.save(session);
        store.flush();
    }
}
BENCHMARK(saveFiveHundredMessages)->Unit(benchmark::kMillisecond);

// The encoding alone of a save after a turn: the session has two messages more than the last
// one the writer encoded.
void encodeAfterATurn(benchmark::State& state) {
    const ChatSession longer =
        makeSession(2002, QDateTime(QDate(2024, 1, 1), QTime(9, 0), QTimeZone::utc()));
    // shorter holds the first 2,000 messages of longer.
    ChatSession shorter = longer;
    shorter.messages.resize(2000);
    SessionEncoder encoder;
    // Priming the encoder with shorter means the first timed encode sees two new messages.
    encoder.encode(shorter);
    for (auto _ : state) {
        benchmark::DoNotOptimize(encoder.encode(longer));
        // Re-encoding shorter is left out of the timing; it restores the state each timed encode
        // starts from.
        state.PauseTiming();
        encoder.encode(shorter);
        state.ResumeTiming();
    }
}
BENCHMARK(encodeAfterATurn)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kiroa

BENCHMARK_MAIN();
