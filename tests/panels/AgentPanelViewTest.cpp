/*
 * Exercises the agent panel end to end, driving it through its named child widgets the way a user
 * would. Each fixture builds a WorkspaceAgent that talks to a scripted gateway, then wraps that
 * agent in the panel. The shared ModelRouter is configured from the gateway's address and token
 * before the agent is built from the same config. The view is created last because it takes the
 * agent by reference. Folder choices come from a scripted dialog, chat replies are queued per path
 * on the gateway, and opened files are recorded by a fake revealer. Screenshot tests render fresh
 * views in both themes.
 */
#include "PanelShots.h"
#include "agent/WorkspaceAgent.h"
#include "agent/WorkspaceFolder.h"
#include "llm/ModelRouter.h"
#include "panels/AgentPanelView.h"
#include "panels/PanelIcons.h"
#include "support/FakePlatform.h"
#include "support/RunTask.h"
#include "support/ScriptedDialogService.h"
#include "support/ScriptedGateway.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

using namespace Qt::Literals::StringLiterals;
using test::ScriptedReply;
using test::waitUntil;

// Every queued reply and every recorded request in these tests is keyed on this chat endpoint
// path.
const QString chatPath = u"/v1/chat/completions"_s;
// Screenshots go to a folder fixed at build time by a compile definition.
const QString shots = QStringLiteral(KIROA_SCREENSHOT_DIR);
const QColor accent(0xff, 0x7e, 0xb3);

// The panel over an agent that talks to a scripted gateway; the folder chooser answers from a
// script.
class AgentPanelViewTest : public ::testing::Test {
protected:
    // The order matters: the gateway's URL and token go into config, the shared router is
    // configured from that config, and only then is the agent built over the temporary workspace
    // home. The view is shown at 660×460 so that visibility checks and pixel grabs see a laid-out
    // widget.
    AgentPanelViewTest() {
        config.gatewayBaseURL = gateway.baseURL();
        config.gatewayToken = gateway.token();
        ModelRouter::shared().configure(config);
        agent = std::make_unique<WorkspaceAgent>(
            config, WorkspaceAgentOptions{.paths = workspace.home().paths()});
        view = makeView();
        view->resize(660, 460);
        view->show();
    }

    // Shared by the fixture and the screenshot helper, so each shot gets a fresh view over the
    // same agent, dialogs and revealer.
    std::unique_ptr<AgentPanelView> makeView() {
        return std::make_unique<AgentPanelView>(*agent, dialogs, revealer, accent);
    }

    // A missing child records a failure naming it but still returns nullptr, so a caller that
    // dereferences the result crashes right after the report.
    template <typename T>
    T* find(const QString& name) {
        T* found = view->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }

    QPlainTextEdit* input() { return find<QPlainTextEdit>(u"taskInput"_s); }
    QListWidget* fileList() { return find<QListWidget>(u"fileList"_s); }
    // QTest types ASCII only; Japanese arrives as an input method commits it.
    void type(const QString& text) {
        input()->setFocus();
        input()->insertPlainText(text);
    }
    // Queues the workspace root as the dialog's answer before the click, then pumps events so the
    // panel handles the choice.
    void chooseWorkspace() {
        dialogs.folderAnswers = {workspace.root()};
        find<QPushButton>(u"chooseFolderButton"_s)->click();
        QCoreApplication::processEvents();
    }
    // Collects each log row's "kind" property in findChildren order. Tests compare the length of
    // this list with agent->log().size().
    QStringList rowKinds() {
        QStringList kinds;
        for (QFrame* row : view->findChildren<QFrame*>(u"logRow"_s))
            kinds.append(row->property("kind").toString());
        return kinds;
    }
    // A plan, one file written, the report, and the answer to the review.
    void scriptRunThatWrites() {
        // The first reply is the plan, a JSON array with one step. The second is a write_file tool
        // call. Every later request falls back to the report text that names the written file.
        gateway.enqueue(chatPath, ScriptedReply::chatContent(u"[\"メニュー案を書く\"]"_s));
        gateway.enqueue(chatPath, ScriptedReply::toolCall(u"w"_s, u"write_file"_s,
                                                          {{u"path"_s, u"menu/spring.md"_s},
                                                           {u"content"_s, u"# 春の新メニュー"_s}}));
        gateway.setFallback(chatPath, ScriptedReply::chatContent(u"menu/spring.md を作りました"_s));
    }

    test::ScriptedGateway gateway;
    test::WorkspaceFolder workspace;
    AppConfig config;
    std::unique_ptr<WorkspaceAgent> agent;
    test::ScriptedDialogService dialogs;
    test::FakeFileRevealer revealer;
    std::unique_ptr<AgentPanelView> view;
};

// Without a workspace, Return with text typed keeps the text, adds nothing to the log and sends no
// request.
TEST_F(AgentPanelViewTest, WithoutAWorkspaceNothingRunsEvenWithTextTyped) {
    type(u"企画書のたたき台を作って"_s);
    EXPECT_FALSE(find<QPushButton>(u"runButton"_s)->isEnabled());
    EXPECT_TRUE(find<QWidget>(u"workspaceHint"_s)->isVisible());
    EXPECT_EQ(find<QLabel>(u"workspaceName"_s)->text(), u"ワークスペース未選択"_s);
    EXPECT_FALSE(find<QToolButton>(u"openWorkspaceButton"_s)->isEnabled());
    EXPECT_TRUE(find<QLabel>(u"emptyLog"_s)->isVisible());
    EXPECT_TRUE(find<QLabel>(u"noFiles"_s)->isVisible());

    QTest::keyClick(input(), Qt::Key_Return);
    EXPECT_EQ(input()->toPlainText(), u"企画書のたたき台を作って"_s);
    EXPECT_TRUE(agent->log().isEmpty());
    EXPECT_TRUE(gateway.requests(chatPath).isEmpty());
}

// A field holding only spaces counts as empty: Run stays disabled, and Return neither clears the
// field nor adds a log entry.
TEST_F(AgentPanelViewTest, ReturnInAFieldOfSpacesDoesNothingAndKeepsThem) {
    chooseWorkspace();
    const qsizetype logBefore = agent->log().size();
    type(u"   "_s);
    EXPECT_FALSE(find<QPushButton>(u"runButton"_s)->isEnabled());
    QTest::keyClick(input(), Qt::Key_Return);
    EXPECT_EQ(input()->toPlainText(), u"   "_s);
    EXPECT_EQ(agent->log().size(), logBefore);
    EXPECT_FALSE(agent->isRunning());
}

TEST_F(AgentPanelViewTest, TheFieldGrowsFromOneToFourLines) {
    const int one = input()->height();
    // The fixture's view is shown, so height changes are observable without choosing a workspace.
    QTest::keyClick(input(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_GT(input()->height(), one) << "Shift+Return starts a second line";
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(input(), Qt::Key_Return, Qt::ShiftModifier);
    const int four = input()->height();
    // One press plus six more gives seven newlines, or eight lines, which is already past the
    // four-line cap. That is why the next press leaves the height unchanged.
    EXPECT_EQ(input()->toPlainText().count(u'\n'), 7);
    QTest::keyClick(input(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(input()->height(), four);
    // Growing from one line to four adds three line spacings, allowed to be off by up to 2 px.
    EXPECT_NEAR(four - one, 3 * input()->fontMetrics().lineSpacing(), 2);
}

TEST_F(AgentPanelViewTest, AChosenWorkspaceOfTwoHundredFiftyFilesListsTwoHundredSorted) {
    // Names are zero-padded to three digits, notes/000.md through notes/249.md, so the string sort
    // matches the numeric order.
    for (int i = 0; i < 250; ++i)
        workspace.write(u"notes/%1.md"_s.arg(i, 3, 10, QChar(u'0')), "x");
    // A nullopt answer acts as a cancelled dialog: the workspace stays unset, but the dialog's
    // title is still recorded.
    dialogs.folderAnswers = {std::nullopt};
    find<QPushButton>(u"chooseFolderButton"_s)->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(agent->workspace());
    EXPECT_EQ(
        dialogs.folderTitles.value(0),
        u"エージェントが資料を作成するフォルダを選んでください（新規フォルダも作成できます）"_s);

    chooseWorkspace();

    EXPECT_EQ(agent->workspace(), workspace.root());
    EXPECT_EQ(find<QLabel>(u"workspaceName"_s)->text(), u"ws"_s);
    EXPECT_FALSE(find<QWidget>(u"workspaceHint"_s)->isVisible());
    ASSERT_EQ(fileList()->count(), 200);
    QStringList listed;
    for (int row = 0; row < fileList()->count(); ++row)
        listed.append(fileList()->item(row)->text());
    // The displayed order must equal its own copy sorted with QStringList::sort, which is
    // case-sensitive by default.
    QStringList sorted = listed;
    sorted.sort();
    EXPECT_EQ(listed, sorted);

    find<QToolButton>(u"openWorkspaceButton"_s)->click();
    EXPECT_EQ(revealer.opened.value(0), QUrl::fromLocalFile(workspace.root()));
}

TEST_F(AgentPanelViewTest, ARunShowsItsLogAndTheFileItWroteWhichOpens) {
    chooseWorkspace();
    scriptRunThatWrites();
    // The padding spaces are typed on purpose; the second log entry must later hold the trimmed
    // text.
    type(u"  カフェの春メニューの企画書を作って "_s);
    QTest::keyClick(input(), Qt::Key_Return);

    // These checks run right after Return, while the run is still in progress: the field is
    // already cleared and Stop has replaced Run.
    EXPECT_TRUE(input()->toPlainText().isEmpty());
    EXPECT_TRUE(find<QPushButton>(u"stopButton"_s)->isVisible());
    EXPECT_FALSE(find<QPushButton>(u"runButton"_s)->isVisible());
    EXPECT_TRUE(find<QWidget>(u"progressRow"_s)->isVisible());
    // Waits up to 20 seconds for the background run to end before reading the log.
    ASSERT_TRUE(waitUntil([&] { return !agent->isRunning(); }, std::chrono::seconds(20)));

    EXPECT_EQ(agent->log().at(1).text, u"カフェの春メニューの企画書を作って"_s);
    const QStringList kinds = rowKinds();
    // Exactly one row is shown per log entry.
    EXPECT_EQ(kinds.size(), agent->log().size());
    EXPECT_TRUE(kinds.contains(u"plan"_s));
    EXPECT_TRUE(kinds.contains(u"tool"_s));
    EXPECT_EQ(kinds.last(), u"final"_s);
    EXPECT_FALSE(find<QWidget>(u"progressRow"_s)->isVisible());
    // The plan sits on a faint purple card.
    for (QFrame* row : view->findChildren<QFrame*>(u"logRow"_s)) {
        if (row->property("kind") != u"plan"_s)
            continue;
        // Samples a pixel 3 px in from the left edge at mid-height, inside the card's background.
        // It must differ from the window colour and have more blue than green.
        const QColor card = row->grab().toImage().pixelColor(3, row->height() / 2);
        const QColor window = view->palette().color(QPalette::Window);
        EXPECT_NE(card, window);
        EXPECT_GT(card.blue(), card.green());
    }
    ASSERT_EQ(fileList()->count(), 1);
    EXPECT_EQ(fileList()->item(0)->text(), u"menu/spring.md"_s);
    // Emits the list's signal directly, so the row's on-screen geometry does not matter.
    emit fileList()->itemClicked(fileList()->item(0));
    EXPECT_EQ(revealer.opened.value(0), QUrl::fromLocalFile(workspace.path(u"menu/spring.md"_s)));

    test::shootInBothThemes(shots, u"agent_panel_filled"_s, QSize(660, 460),
                            [this] { return std::unique_ptr<QWidget>(makeView()); });
}

TEST_F(AgentPanelViewTest, StoppingARunShowsTheStopLineAsAWarningRow) {
    chooseWorkspace();
    ScriptedReply slowPlan = ScriptedReply::chatContent(u"[\"書く\"]"_s);
    // The 10-second delay is longer than the 5-second wait below, so the run can only end in time
    // if Stop actually cancels it.
    slowPlan.delay = std::chrono::seconds(10);
    gateway.enqueue(chatPath, slowPlan);
    type(u"長い資料を作って"_s);
    find<QPushButton>(u"runButton"_s)->click();
    // The click starts the run synchronously, so the agent already reports running.
    ASSERT_TRUE(agent->isRunning());

    find<QPushButton>(u"stopButton"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return !agent->isRunning(); }, std::chrono::seconds(5)));

    const QList<QFrame*> rows = view->findChildren<QFrame*>(u"logRow"_s);
    ASSERT_FALSE(rows.isEmpty());
    // The stop line is the last row: it has the error kind, the warning symbol on its icon, and
    // text equal to the last log entry.
    EXPECT_EQ(rows.last()->property("kind").toString(), u"error"_s);
    EXPECT_EQ(agent->log().last().kind, AgentLogEntry::Kind::error);
    auto* text = rows.last()->findChild<QLabel*>(u"logText"_s);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), agent->log().last().text);
    EXPECT_EQ(rows.last()->findChild<QLabel*>(u"logIcon"_s)->property("symbol").toInt(),
              static_cast<int>(PanelSymbol::warning));
    EXPECT_TRUE(find<QPushButton>(u"runButton"_s)->isVisible());
}

TEST_F(AgentPanelViewTest, AHundredThousandCharacterReportScrollsAndStaysResponsive) {
    chooseWorkspace();
    gateway.enqueue(chatPath, ScriptedReply::chatContent(u"[\"書く\"]"_s));
    // Every request after the plan gets a 100000-character report.
    gateway.setFallback(chatPath, ScriptedReply::chatContent(QString(100000, u'あ')));
    type(u"長い報告を書いて"_s);
    QTest::keyClick(input(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !agent->isRunning(); }, std::chrono::seconds(20)));
    // Bounds are loose: a busy test machine is slow, a layout that stalls is far slower.
    QElapsedTimer shown;
    shown.start();
    auto* area = find<QScrollArea>(u"logArea"_s);
    // Requires a scroll range over 1000 px with the bar pinned at its maximum, which shows that
    // the panel scrolled itself down to the newest row.
    ASSERT_TRUE(waitUntil([&] {
        return area->verticalScrollBar()->maximum() > 1000 &&
               area->verticalScrollBar()->value() == area->verticalScrollBar()->maximum();
    })) << area->verticalScrollBar()->value()
        << " of " << area->verticalScrollBar()->maximum() << " after " << shown.elapsed() << " ms";
    const qint64 elapsed = shown.elapsed();
    std::printf("a 100000-character log row laid out and scrolled to in %lld ms\n",
                static_cast<long long>(elapsed));
    EXPECT_LT(elapsed, 5000);
    // A second resize lays the row out again without a stall.
    QElapsedTimer relayout;
    relayout.start();
    // A wider size forces the long row to re-wrap.
    view->resize(900, 600);
    QCoreApplication::processEvents();
    std::printf("relaid out at a new width in %lld ms\n",
                static_cast<long long>(relayout.elapsed()));
    EXPECT_LT(relayout.elapsed(), 2000);
}

TEST(AgentPanelShots, EmptyInLightAndDark) {
    test::TempHome home;
    // A default AppConfig with no gateway is enough here, because only the empty panel is
    // rendered.
    WorkspaceAgent agent{AppConfig{}, WorkspaceAgentOptions{.paths = home.paths()}};
    test::ScriptedDialogService dialogs;
    test::FakeFileRevealer revealer;
    test::shootInBothThemes(shots, u"agent_panel_empty"_s, QSize(660, 460), [&] {
        return std::make_unique<AgentPanelView>(agent, dialogs, revealer, accent);
    });
}

}  // namespace
}  // namespace kiroa
