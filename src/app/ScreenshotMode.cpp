/*
 * Stages fixed sample content in a started shell and captures its windows to image files, then
 * exits the application. It writes sample files into a workspace under the shell's home and seeds
 * the agent's log and the live conversation. When the environment asks, it also seeds saved past
 * sessions, expands the bubble or shows thinking lines. After the bubble and the island are shown,
 * a single timer runs capture and ends the process with its result.
 */
#include "app/ScreenshotMode.h"

#include "agent/WorkspaceAgent.h"
#include "app/AppShell.h"
#include "app/MenuActions.h"
#include "app/UnattendedModes.h"
#include "app/WorkroomWindows.h"
#include "conversation/Conversation.h"
#include "conversation/MascotCore.h"
#include "history/ChatLogStore.h"
#include "island/IslandWindowController.h"
#include "mascot/MascotWindowController.h"
#include "mascot/MascotWindows.h"
#include "mascot/WidgetSnapshot.h"
#include "panels/MenuPanelView.h"
#include "persona/MascotCharacter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimeZone>
#include <QTimer>

#include <cstdio>

namespace kiroa {

namespace {

// The user's request, placed first in the agent's log ahead of the sample entries.
const QString menuRequest =
    QStringLiteral("カフェの新メニュー企画書を作って。春向けのドリンクとスイーツを中心に");

// Name and contents of one file written into the sample workspace, both taken as UTF-8.
struct SampleFile {
    const char* name;
    const char* text;
};

// What the agent "made" in its workspace.
const SampleFile sampleFiles[] = {
    {"カフェメニュー企画書.md",
     "# 春の新メニュー企画書\n\n## コンセプト\n桜と柑橘で、軽やかな春を。\n"},
    {"メニュー案一覧.csv",
     "品名,区分,価格\n桜ラテ,ドリンク,580\n柚子ソーダ,ドリンク,520\n苺のタルト,スイーツ,650\n"},
    {"原価試算.md", "# 原価試算\n\n| 品名 | 原価率 |\n|---|---|\n| 桜ラテ | 28% |\n"},
};

struct SampleEntry {
    AgentLogEntry::Kind kind;
    const char* text;
};

// Agent log entries, appended in this order after the request.
const SampleEntry sampleLog[] = {
    {AgentLogEntry::Kind::plan,
     "1. 春の素材とトレンドを整理する\n2. ドリンクとスイーツの候補を決める\n3. "
     "企画書・メニュー一覧・原価試算を書く"},
    {AgentLogEntry::Kind::thought, "まずは春らしい素材を洗い出して、コンセプトを決めるね。"},
    {AgentLogEntry::Kind::tool, "write_file: カフェメニュー企画書.md"},
    {AgentLogEntry::Kind::tool, "write_file: メニュー案一覧.csv"},
    {AgentLogEntry::Kind::tool, "write_file: 原価試算.md"},
    {AgentLogEntry::Kind::final,
     "春の新メニュー企画書を作ったよ。ドリンク4品・スイーツ3品の案と、一覧表、原価の試算も入れてあ"
     "るよ。"},
};

struct SampleMessage {
    ChatMessage::Role role;
    const char* text;
};

// Messages appended to the live conversation before the reply is said.
const SampleMessage sampleConversation[] = {
    {ChatMessage::Role::user, "カフェの春メニュー、何かいい案ある？"},
    {ChatMessage::Role::assistant,
     "桜ラテと柚子ソーダはどうかな？ スイーツなら苺のタルトが春っぽくてかわいいよ。"},
    {ChatMessage::Role::user, "いいね！ 企画書にまとめてほしいな"},
};

const char* const sampleReply = "まかせて！ 企画書とメニュー一覧、原価の試算まで作っておいたよ。";

// Activity lines shown as thinking when KIROA_BUBBLE_THINKING is set.
const char* const sampleActivity[] = {
    "ワークスペースを確認中…",
    "メニュー案を考え中…",
    "企画書を書いています…",
};

// A past conversation, dated daysAgo days before the moment of seeding.
struct SampleSession {
    int daysAgo;
    QList<SampleMessage> messages;
};

// A function-local static, built once on first use.
const QList<SampleSession>& sampleSessions() {
    static const QList<SampleSession> sessions{
        {1,
         {{ChatMessage::Role::user, "明日の会議の資料、どこから手をつければいい？"},
          {ChatMessage::Role::assistant,
           "まずは結論を一枚にまとめよう。そこから肉付けすると早いよ。"}}},
        {3,
         {{ChatMessage::Role::user, "週末のおすすめの過ごし方は？"},
          {ChatMessage::Role::assistant, "近くの公園で散歩して、帰りにカフェでひと休みはどう？"},
          {ChatMessage::Role::user, "いいね、そうする！"}}},
        {8,
         {{ChatMessage::Role::user, "英語のメールの書き出しを考えて"},
          {ChatMessage::Role::assistant,
           "\"I hope this email finds you well.\" が無難でおすすめだよ。"}}},
    };
    return sessions;
}

}  // namespace

ScreenshotMode::ScreenshotMode(AppShell& shell, QString folder, QObject* parent)
    : QObject(parent), shell(shell), folder(std::move(folder)) {
    // Nothing is staged before the shell has started, because staging reaches into the shell's
    // windows, agent and conversation.
    connect(&shell, &AppShell::started, this, &ScreenshotMode::stage);
}

void ScreenshotMode::stage() {
    // Seeding comes before the bubble and the island are shown, so they already hold the sample
    // content when they first appear.
    seedAgent();
    seedConversation();
    if (environmentHas("KIROA_SEED_HISTORY"))
        seedHistory();

    MascotWindowController& windows = *shell.windows();
    windows.bubbleState().setExpanded(environmentHas("KIROA_BUBBLE_EXPANDED"));
    if (environmentHas("KIROA_BUBBLE_THINKING")) {
        QStringList lines;
        for (const char* line : sampleActivity)
            lines.append(QString::fromUtf8(line));
        shell.conversation()->showThinking(lines);
    }
    windows.bubbleState().setVisible(true);
    shell.islandWindows()->show();

    // Capture runs delayMilliseconds (1500 ms) after staging; the exit status is 0 only when
    // capture reports every image written, otherwise 1 with a message on stderr.
    QTimer::singleShot(delayMilliseconds, this, [this] {
        const bool written = capture();
        if (!written)
            std::fputs("kiroa: not every window image could be written\n", stderr);
        QCoreApplication::exit(written ? 0 : 1);
    });
}

void ScreenshotMode::seedAgent() {
    const QString workspace =
        QDir(shell.appPaths().home).filePath(QStringLiteral("カフェメニュー企画"));
    // mkpath creates the workspace and any missing parents; a file that cannot be opened is
    // skipped without any error.
    QDir().mkpath(workspace);
    for (const SampleFile& sample : sampleFiles) {
        QFile file(QDir(workspace).filePath(QString::fromUtf8(sample.name)));
        if (file.open(QIODevice::WriteOnly))
            file.write(sample.text);
    }
    WorkspaceAgent& agent = *shell.workspaceAgent();
    agent.setWorkspace(workspace);
    agent.appendLog(AgentLogEntry::Kind::user, menuRequest);
    for (const SampleEntry& entry : sampleLog)
        agent.appendLog(entry.kind, QString::fromUtf8(entry.text));
}

void ScreenshotMode::seedConversation() {
    Conversation& conversation = *shell.conversation();
    for (const SampleMessage& message : sampleConversation)
        conversation.appendMessage(message.role, QString::fromUtf8(message.text));
    conversation.say(QString::fromUtf8(sampleReply));
}

void ScreenshotMode::seedHistory() {
    ChatLogStore& store = shell.mascotCore()->logStore();
    const QDateTime now = QDateTime::currentDateTime();
    for (const SampleSession& sample : sampleSessions()) {
        // Each session starts daysAgo days back and was last updated 600 s, ten minutes, later:
        // with daysAgo 3 it started three days ago and was updated ten minutes after that. Every
        // message carries the start time.
        ChatSession session{.id = QUuid::createUuid(),
                            .startedAt = now.addDays(-sample.daysAgo),
                            .updatedAt = now.addDays(-sample.daysAgo).addSecs(600)};
        for (const SampleMessage& message : sample.messages)
            session.messages.append(ChatMessage{.id = QUuid::createUuid(),
                                                .role = message.role,
                                                .text = QString::fromUtf8(message.text),
                                                .date = session.startedAt});
        store.save(session);
    }
    // flush runs once, after all sessions are saved.
    store.flush();
}

bool ScreenshotMode::capture() {
    const QDir into(folder);
    // mkpath of "." creates the folder itself and its parents; a failure ends capture with false
    // before anything is written.
    if (!into.mkpath(QStringLiteral(".")))
        return false;
    MascotWindowController& windows = *shell.windows();
    bool written = writeWidgetSnapshot(windows.mascotWindow(), windows.mascotWindow().size(),
                                       into.filePath(QStringLiteral("mascot.png")));
    // Each write comes before && written, so every image is still attempted after an earlier
    // failure, and the result is false if any one failed.
    written = writeWidgetSnapshot(windows.bubbleWindow(), windows.bubbleWindow().size(),
                                  into.filePath(QStringLiteral("bubble.png"))) &&
              written;
    // The menu model is refreshed first so the standalone panel built from it shows the seeded
    // state; the panel is a local widget that is never shown, so it is drawn at its size hint.
    shell.menu()->refresh();
    MenuPanelView menu(shell.menu()->model(), shell.mascotCore()->character().accent);
    written = writeWidgetSnapshot(menu, menu.sizeHint(),
                                  into.filePath(QStringLiteral("menupanel.png"))) &&
              written;
    WorkroomWindows& workroom = *shell.workroomWindows();
    // The agent, history and island snapshots write into folder themselves and report their own
    // success.
    written = workroom.renderAgentSnapshot(folder) && written;
    written = workroom.renderHistorySnapshot(folder) && written;
    written = shell.islandWindows()->renderSnapshot(folder) && written;
    return written;
}

}  // namespace kiroa
