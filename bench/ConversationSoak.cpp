// A long day in one process: 1,000 chat turns against the scripted gateway (every fifth with a
// tool call, the context summary and the memory notes as they fall due), a sleep with its dream
// and a wake-up halfway, and an agent task after every twentieth turn. Run it from an
// ASan+LSan build (-DKIROA_SANITIZE=ON) with ASAN_OPTIONS=detect_leaks=1: leaks are reported at
// exit. It prints the resident memory and the live heap after turn 100 and turn 1,000, and the
// time per turn by hundreds: wall clock, CPU of the whole process (the scripted gateway's threads
// included) and CPU of the main thread alone. KIROA_SOAK_TURNS=<hundreds of turns, at least 200>
// shortens the day, for a heap profiler.
#include "agent/WorkspaceAgent.h"
#include "conversation/EngineFixture.h"
#include "history/ChatSessionFile.h"
#include "support/RunTask.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime (g++ ships no header for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#include <cstddef>
#include <cstdio>
#include <ctime>

namespace kiroa::test {
namespace {

int soakTurns() {
    const int asked = qEnvironmentVariableIntValue("KIROA_SOAK_TURNS");
    return asked >= 200 ? asked / 100 * 100 : 1000;
}

constexpr int agentTaskEvery = 20;
constexpr int toolTurnEvery = 5;

bool opensWith(const RecordedRequest& request, QStringView text) {
    const QJsonArray messages = messagesOf(request);
    return !messages.isEmpty() &&
           messages.first().toObject().value(u"content").toString().startsWith(text);
}

bool hasToolResult(const QJsonArray& messages) {
    for (const QJsonValue& message : messages) {
        if (message.toObject().value(u"role").toString() == u"tool")
            return true;
    }
    return false;
}

// What a gateway would say to each kind of request the engine and the agent send.
ScriptedReply answer(const RecordedRequest& request) {
    const QJsonArray messages = messagesOf(request);
    const QJsonObject last = messages.last().toObject();
    const QString lastText = last.value(u"content").toString();
    const bool chatTurn = request.json->contains(u"response_format");
    if (chatTurn) {
        if (last.value(u"role").toString() == u"tool")
            return spokenReply(QStringLiteral("書けたよ！"));
        if (lastText.contains(QStringLiteral("書いて"))) {
            return toolCalls({{QStringLiteral("call_1"), QStringLiteral("write_file"),
                               QJsonObject{{QStringLiteral("path"), QStringLiteral("memo.txt")},
                                           {QStringLiteral("content"), lastText}}}});
        }
        return spokenReply(QStringLiteral("うんうん、") + lastText + QStringLiteral("だね！"));
    }
    if (opensWith(request, u"あなたはユーザー情報を整理する記憶管理アシスタント"))
        return ScriptedReply::chatContent(QStringLiteral("コーヒーが好き\n猫を飼っている"));
    if (lastText.startsWith(QStringLiteral("次の依頼を実行するための手順")))
        return ScriptedReply::chatContent(QStringLiteral(R"(["調べる", "書く"])"));
    if (request.json->value(u"model").toString() == u"heavy" && !hasToolResult(messages)) {
        return toolCalls({{QStringLiteral("call_a"), QStringLiteral("write_file"),
                           QJsonObject{{QStringLiteral("path"), QStringLiteral("report.md")},
                                       {QStringLiteral("content"), QStringLiteral("# 報告")}}}});
    }
    // Summaries, the analysis, the dream and the agent's last answers.
    return ScriptedReply::chatContent(QStringLiteral("ユーザーは日々の出来事を話してくれる。"));
}

qint64 residentBytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

// The bytes the program has allocated and not freed (ASan's quarantine and the allocator's free
// lists, which the resident size includes, left out).
qint64 liveHeapBytes() {
#if defined(__SANITIZE_ADDRESS__)
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    return qint64(mallinfo2().uordblks);
#endif
}

// CPU time of the whole process (the gateway's threads included), or of the calling thread.
qint64 cpuNanoseconds(clockid_t clock = CLOCK_PROCESS_CPUTIME_ID) {
    timespec now{};
    clock_gettime(clock, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

double megabytes(qint64 bytes) {
    return double(bytes) / (1024.0 * 1024.0);
}

struct Sample {
    qint64 resident = 0;
    qint64 heap = 0;
    qint64 chatLog = 0;
};

class ConversationSoak : public EngineTest {
protected:
    Sample sample() {
        // The in-memory conversation is what the session file holds, give or take its layout.
        const qint64 chatLog = encodeSession(ChatSession{.id = conversation().sessionID(),
                                                         .messages = conversation().messages()})
                                   .size();
        return {residentBytes(), liveHeapBytes(), chatLog};
    }

    void runAgentTask(WorkspaceAgent& agent, int number) {
        const QString summary = runTask(agent.run(QStringLiteral("報告書 %1").arg(number)));
        EXPECT_FALSE(summary.isEmpty()) << "agent task " << number;
    }
};

TEST_F(ConversationSoak, AThousandTurnsLeakNothingAndDoNotSlowDown) {
#if !defined(__SANITIZE_ADDRESS__)
    // The allocator as the app's main() sets it up: a fixed mmap threshold of 256 KB, so the
    // large blocks a long conversation frees (request bodies, session files) go back to the
    // system instead of leaving holes in the heap.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
    gateway.setResponder(chatPath, answer);
    WorkspaceAgent agent(config, WorkspaceAgentOptions{.paths = home.paths()});
    const QString workspace = home.path(QStringLiteral("workspace"));
    QDir().mkpath(workspace);
    agent.setWorkspace(workspace);

    const int turns = soakTurns();
    QList<qint64> turnNanoseconds;
    QList<qint64> turnCpuNanoseconds;
    QList<qint64> turnMainCpuNanoseconds;
    Sample afterHundred;
    QElapsedTimer timer;
    for (int turn = 1; turn <= turns; ++turn) {
        const QString text = turn % toolTurnEvery == 0 ? QStringLiteral("メモを書いて %1").arg(turn)
                                                       : QStringLiteral("今日の話 %1").arg(turn);
        timer.start();
        const qint64 cpuBefore = cpuNanoseconds();
        const qint64 mainCpuBefore = cpuNanoseconds(CLOCK_THREAD_CPUTIME_ID);
        sendAndWait(text);
        turnNanoseconds.append(timer.nsecsElapsed());
        turnCpuNanoseconds.append(cpuNanoseconds() - cpuBefore);
        turnMainCpuNanoseconds.append(cpuNanoseconds(CLOCK_THREAD_CPUTIME_ID) - mainCpuBefore);
        ASSERT_TRUE(conversation().lastReply().has_value()) << "turn " << turn;

        if (turn == turns / 2) {
            idleLife().putToSleep();
            ASSERT_TRUE(waitUntil([this] { return !sleepManager().state().isSleeping; }));
            idleLife().wakeUp();
        }
        if (turn % agentTaskEvery == 0)
            runAgentTask(agent, turn / agentTaskEvery);
        // Let the background requests (memory notes) finish before measuring.
        waitUntil([this] { return !conversation().memoryUpdateInFlight(); });
        gateway.clearRequests();
        if (turn == 100)
            afterHundred = sample();
    }
    const Sample atEnd = sample();

    // The mean of the hundred turns from `from` on.
    auto meanMilliseconds = [](const QList<qint64>& nanoseconds, qsizetype from) {
        qint64 total = 0;
        for (qsizetype i = from; i < from + 100; ++i)
            total += nanoseconds[i];
        return double(total) / 100.0 / 1e6;
    };
    std::printf("turns: %d, agent tasks: %d, messages: %lld\n", turns, turns / agentTaskEvery,
                static_cast<long long>(conversation().messages().size()));
    std::printf("after turn 100:  resident %.1f MB, live heap %.1f MB, chat log %.2f MB\n",
                megabytes(afterHundred.resident), megabytes(afterHundred.heap),
                megabytes(afterHundred.chatLog));
    std::printf("after turn %d: resident %.1f MB, live heap %.1f MB, chat log %.2f MB\n", turns,
                megabytes(atEnd.resident), megabytes(atEnd.heap), megabytes(atEnd.chatLog));
    const qint64 chatLogGrowth = atEnd.chatLog - afterHundred.chatLog;
    std::printf("growth beyond the chat log: resident %.1f MB, live heap %.1f MB\n",
                megabytes(atEnd.resident - afterHundred.resident - chatLogGrowth),
                megabytes(atEnd.heap - afterHundred.heap - chatLogGrowth));
    // The part of a late turn that saving the whole session takes: on the main thread, and in all
    // until the file is written.
    logStore().flush();
    QElapsedTimer saveTimer;
    saveTimer.start();
    for (int i = 0; i < 20; ++i)
        conversation().persistSession();
    const double queuedMilliseconds = double(saveTimer.nsecsElapsed()) / 20 / 1e6;
    logStore().flush();
    const qint64 saveStart = cpuNanoseconds();
    for (int i = 0; i < 20; ++i) {
        conversation().persistSession();
        logStore().flush();
    }
    std::printf(
        "saving the session of %lld messages: %.2f ms on the main thread, %.1f ms cpu "
        "until written\n",
        static_cast<long long>(conversation().messages().size()), queuedMilliseconds,
        double(cpuNanoseconds() - saveStart) / 20 / 1e6);
    std::printf("time per turn, wall (cpu, main thread cpu) in ms, by hundreds:");
    for (qsizetype from = 0; from < turns; from += 100) {
        std::printf(" %.1f (%.1f, %.1f)", meanMilliseconds(turnNanoseconds, from),
                    meanMilliseconds(turnCpuNanoseconds, from),
                    meanMilliseconds(turnMainCpuNanoseconds, from));
    }
    std::printf("\n");
    EXPECT_LT(atEnd.heap - afterHundred.heap - chatLogGrowth, 5 * 1024 * 1024);
}

}  // namespace
}  // namespace kiroa::test
