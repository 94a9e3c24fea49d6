/*
 * Drives the real application under Xvfb with xdotool keys and clicks, against a scripted gateway.
 * It also saves whole-screen pictures into KIROA_SCREENSHOT_DIR with the `import` tool. The first
 * test seeds three past sessions and opens the oldest from the history window. It then continues
 * that chat in the bubble, and checks that the request carries the old messages and that the same
 * session file grows. The second test puts a small xdg-open script first on PATH to record what it
 * is asked to open, picks a folder in the file dialog and sends a request to the agent. The
 * gateway's scripted write_file call must create the file, and clicking its row must open it. The
 * Workroom helpers reach the windows through her menu panel by counting Down presses.
 */
#include "DesktopFixture.h"
#include "history/ChatLogStore.h"
#include "history/ChatSessionFile.h"

#include <QDir>
#include <QThread>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

using test::chatPath;
using test::contentReply;
using test::Desktop;
using test::json;
using test::toolCallReply;
using test::waitUntil;

const QString shots = QStringLiteral(KIROA_SCREENSHOT_DIR);

ChatSession pastSession(int day, const QString& question, const QString& answer) {
    // Each session is two messages at 10:00 UTC on the given day, so a lower day sorts as older.
    const QDateTime at(QDate(2025, 3, day), QTime(10, 0), QTimeZone::utc());
    return ChatSession{.id = QUuid::createUuid(),
                       .startedAt = at,
                       .updatedAt = at,
                       .messages = {{.id = QUuid::createUuid(),
                                     .role = ChatMessage::Role::user,
                                     .text = question,
                                     .date = at},
                                    {.id = QUuid::createUuid(),
                                     .role = ChatMessage::Role::assistant,
                                     .text = answer,
                                     .date = at}}};
}

// The history window and the agent panel of the running application, reached from her menu.
class Workroom : public Desktop {
protected:
    // Opens her menu panel and chooses the button `downs` Down presses reach.
    void chooseFromHerMenu(const QString& mascot, int downs) {
        const QRect frame = geometry(mascot);
        xdotool({QStringLiteral("mousemove"), QString::number(frame.center().x()),
                 QString::number(frame.bottom() - 60), QStringLiteral("click"),
                 QStringLiteral("3")});
        // Asserts inside a void helper, so a failure ends only this helper; the calling test goes
        // on.
        ASSERT_FALSE(visibleMenuPanel().isEmpty());
        // The 60 ms delay between keys gives the panel time to move its focus on each press.
        QStringList keys{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60")};
        for (int i = 0; i < downs; ++i)
            keys.append(QStringLiteral("Down"));
        keys.append(QStringLiteral("Return"));
        xdotool(keys);
    }

    // Polls until a window with this title exists and is mapped; callers then check only that the
    // returned id is not empty.
    QString waitForWindow(const QString& title) {
        QString id;
        waitUntil([&] {
            id = windowNamed(title);
            return !id.isEmpty() && mapped(id);
        });
        return id;
    }

    void click(QPoint at, const QString& button = QStringLiteral("1")) {
        xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                 QStringLiteral("click"), button});
        // Gives the application a moment to react before the next step.
        QThread::msleep(250);
    }

    void shoot(const QString& name) {
        // Makes the folder on every call, so the first picture needs no setup; `-window root`
        // captures the whole screen.
        QDir().mkpath(shots);
        test::run(QStringLiteral("import"),
                  {QStringLiteral("-window"), QStringLiteral("root"), shots + u'/' + name},
                  environment);
    }

    // Commands of her menu panel, as Down presses: the first reaches the header's sleep button,
    // then キャラクター, チャットを開く/閉じる, 資料作成エージェント, チャット履歴.
    static constexpr int agentRow = 4;
    static constexpr int historyRow = 5;
};

TEST_F(Workroom, AnOlderConversationOpenedFromTheHistoryContinuesInTheBubble) {
    ASSERT_FALSE(xvfb.display().isEmpty()) << "Xvfb did not start";
    const ChatSession oldest =
        pastSession(1, QStringLiteral("猫の名前を考えて"), QStringLiteral("「こむぎ」はどう？"));
    {
        // The store lives in its own scope and is flushed, so the files are on disk before the
        // application starts.
        ChatLogStore seed(home.paths());
        seed.save(oldest);
        seed.save(pastSession(2, QStringLiteral("明日の天気は？"), QStringLiteral("晴れだよ")));
        seed.save(pastSession(3, QStringLiteral("おはよう"), QStringLiteral("おはよう！")));
        seed.flush();
    }
    // One spoken reply is queued for the single chat request the test sends.
    startGateway(
        QJsonObject{{chatPath, QJsonArray{test::spokenReply(QStringLiteral("こむぎちゃん、元気？"),
                                                            QStringLiteral("happy"), 0)}}});
    const QString mascot = startKiroa();
    ASSERT_FALSE(mascot.isEmpty()) << kiroa->errorOutput().toStdString();

    chooseFromHerMenu(mascot, historyRow);
    const QString history = waitForWindow(QStringLiteral("Kiroa — チャット履歴"));
    ASSERT_FALSE(history.isEmpty()) << "the history window opens from her menu";
    const QRect frame = geometry(history);
    EXPECT_EQ(frame.size(), QSize(680, 460));
    // The window's centre must lie within 2 px (Manhattan distance) of the centre of the 1024×768
    // screen.
    EXPECT_LE((frame.center() - QRect(0, 0, 1024, 768).center()).manhattanLength(), 2) << "centred";

    // The first row, then the last (oldest) one; its own button opens it.
    click(frame.topLeft() + QPoint(100, 70));
    xdotool({QStringLiteral("key"), QStringLiteral("End")});
    QThread::msleep(300);
    shoot(QStringLiteral("desktop_history_selected.png"));
    // The open button sits near the top right of the history window.
    click(QPoint(frame.right() - 100, frame.top() + 27));

    QString bubble;
    ASSERT_TRUE(waitUntil([&] {
        bubble = windowNamed(QStringLiteral("Kiroa Bubble"));
        return !bubble.isEmpty() && mapped(bubble);
    })) << "she comes forward with the chat open";
    EXPECT_TRUE(mapped(history)) << "the history window stays open";
    QThread::msleep(400);
    shoot(QStringLiteral("desktop_history_opened.png"));

    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
             QStringLiteral("mada genki?")});
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(waitUntil([&] { return !chatRequests().isEmpty(); }));
    // Only the first chat request is inspected. The old question and answer must be in it, and the
    // typed text must come last.
    const QJsonArray sent =
        chatRequests()[0].value(u"json").toObject().value(u"messages").toArray();
    QStringList contents;
    for (const QJsonValue& message : sent)
        contents.append(message.toObject().value(u"content").toString());
    EXPECT_TRUE(contents.contains(QStringLiteral("猫の名前を考えて")));
    EXPECT_TRUE(contents.contains(QStringLiteral("「こむぎ」はどう？")));
    EXPECT_EQ(contents.last(), QStringLiteral("mada genki?"));

    // The same file grows; no new session appears.
    const QString file = QStringLiteral(".config/kiroa/chatlogs/") + sessionFileName(oldest.id);
    // Waits up to 15 s for the reply to be written to the same file the oldest session came from.
    ASSERT_TRUE(waitUntil([&] { return home.read(file).contains("こむぎちゃん、元気？"); },
                          std::chrono::seconds(15)));
    const QByteArray stored = home.read(file);
    EXPECT_TRUE(stored.contains("猫の名前を考えて"));
    EXPECT_TRUE(stored.contains("mada genki?"));
    // Still three files: continuing the old session did not start a new one.
    EXPECT_EQ(QDir(home.path(QStringLiteral(".config/kiroa/chatlogs")))
                  .entryList({QStringLiteral("*.json")})
                  .size(),
              3);
    QThread::msleep(300);
    shoot(QStringLiteral("desktop_history_continued.png"));
}

TEST_F(Workroom, TheAgentPanelWorksInAFolderChosenInTheFileDialogAndOpensWhatItWrote) {
    ASSERT_FALSE(xvfb.display().isEmpty()) << "Xvfb did not start";
    // Files are opened by the desktop's xdg-open; this one notes what it was given.
    home.write(QStringLiteral("bin/xdg-open"), "#!/bin/sh\necho \"$1\" >> \"$HOME/opened.txt\"\n");
    QFile::setPermissions(home.path(QStringLiteral("bin/xdg-open")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment.insert(QStringLiteral("PATH"), home.path(QStringLiteral("bin")) + u':' +
                                                   environment.value(QStringLiteral("PATH")));
    const QString workspace = home.path(QStringLiteral("work"));
    QDir().mkpath(workspace);
    // Five replies are served in order: a task list, a write_file tool call that creates menu.md
    // with a heading, and three closing texts.
    startGateway(QJsonObject{
        {chatPath,
         QJsonArray{contentReply(QStringLiteral("[\"メニュー案を書く\"]")),
                    toolCallReply(QStringLiteral("write_file"),
                                  {{QStringLiteral("path"), QStringLiteral("menu.md")},
                                   {QStringLiteral("content"), QStringLiteral("# 春のメニュー")}}),
                    contentReply(QStringLiteral("menu.md を作りました")),
                    contentReply(QStringLiteral("確認しました。menu.md を作りました")),
                    contentReply(QStringLiteral("menu.md を作りました"))}}});
    const QString mascot = startKiroa();
    ASSERT_FALSE(mascot.isEmpty()) << kiroa->errorOutput().toStdString();

    chooseFromHerMenu(mascot, agentRow);
    const QString panel = waitForWindow(QStringLiteral("Kiroa — 資料作成エージェント"));
    ASSERT_FALSE(panel.isEmpty()) << "the agent panel opens from her menu";
    const QRect frame = geometry(panel);
    EXPECT_EQ(frame.size(), QSize(660, 460));
    shoot(QStringLiteral("desktop_agent_empty.png"));

    // The folder chooser: the path typed into its name field.
    click(QPoint(frame.right() - 90, frame.top() + 22));
    const QString chooser = waitForWindow(QStringLiteral(
        "エージェントが資料を作成するフォルダを選んでください（新規フォルダも作成できます）"));
    ASSERT_FALSE(chooser.isEmpty()) << "the desktop's folder chooser opens";
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"), workspace});
    QThread::msleep(300);
    // Presses Return at most three times, as long as the chooser stays mapped, until the typed
    // path is accepted.
    for (int attempt = 0; attempt < 3 && mapped(chooser); ++attempt) {
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        QThread::msleep(400);
    }
    ASSERT_FALSE(mapped(chooser));

    // The request, typed into the field at the bottom and sent with Return.
    click(QPoint(frame.left() + 200, frame.bottom() - 18));
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
             QStringLiteral("write a spring menu")});
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(workspace + QStringLiteral("/menu.md")); },
                          std::chrono::seconds(20)))
        << kiroa->errorOutput().toStdString();
    // The first chat request must contain the request exactly as typed.
    EXPECT_TRUE(QString::fromUtf8(json(chatRequests().value(0).value(u"json").toObject()))
                    .contains(u"write a spring menu"))
        << "the agent got the request as typed";
    QThread::msleep(1500);
    shoot(QStringLiteral("desktop_agent_done.png"));

    // The file list's first row opens the file.
    click(QPoint(frame.right() - 100, frame.top() + 86));
    ASSERT_TRUE(
        waitUntil([&] { return home.read(QStringLiteral("opened.txt")).contains("menu.md"); }));
    // trimmed drops the newline from the script's echo; the script must have been given the file's
    // local URL.
    EXPECT_EQ(QString::fromUtf8(home.read(QStringLiteral("opened.txt"))).trimmed(),
              QUrl::fromLocalFile(workspace + QStringLiteral("/menu.md")).toString());
}

}  // namespace
}  // namespace kiroa
