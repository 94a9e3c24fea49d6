/*
 * Tests of MenuActions over the engine and windows of the MascotViewTest fixture. Dialogs are
 * scripted, folder reveals are recorded, and the config and hotkey label are read through the
 * fixture. choose opens the panel at a fixed point and clicks a named row, unfolding その他 when the
 * row is hidden in it. The tests check what the panel shows when it opens, rows that appear only
 * after setAvailable and setUpdateVersion, effects on the engine, the emitted signals, and the
 * settings window.
 */
#include "app/MenuActions.h"

#include "mascot/MascotViewFixture.h"
#include "panels/MenuPanelController.h"
#include "persona/PersonaStore.h"
#include "support/ScriptedDialogService.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

using namespace Qt::Literals::StringLiterals;

// The menu over the engine and the mascot's windows of MascotViewTest.
class MenuActionsTest : public test::MascotViewTest {
protected:
    MenuActions& menu() {
        // Built on first use, so a test can set state before the menu exists. The config and
        // hotkey lambdas read the current members each time they are called, so later changes to
        // them still take effect.
        if (!actions) {
            actions = std::make_unique<MenuActions>(MenuTargets{
                .core = core(),
                .windows = windows(),
                .persona = personaStore(),
                .dialogs = dialogs,
                .revealer = revealer,
                .screens = screens,
                .paths = home.paths(),
                .character = core().character(),
                .config = [this]() -> const AppConfig& { return config; },
                .hotkeyLabel = [this] { return hotkeyLabel; },
                .globalHotkey = true,
                .connectionsPage = nullptr,
            });
        }
        return *actions;
    }

    // Opens the panel at the pointer and clicks the row named `name`, opening その他 first
    // when the row is in it.
    void choose(const QString& name) {
        // Every test opens the panel at the same point, (600, 500).
        menu().panel().showAtPointer({600, 500});
        MenuPanelView* panel = menu().panel().panel();
        ASSERT_NE(panel, nullptr);
        auto* row = panel->findChild<QAbstractButton*>(name);
        ASSERT_NE(row, nullptr) << name.toStdString();
        // A row inside the collapsed その他 is hidden. The section is unfolded, then the test waits
        // out the expand animation plus a 60 ms margin.
        if (!row->isVisibleTo(panel)) {
            panel->toggleSection(MenuSection::more);
            QTest::qWait(MenuPanelView::expandMilliseconds + 60);
        }
        QTest::mouseClick(row, Qt::LeftButton);
        settle();
    }

    test::ScriptedDialogService dialogs;
    // Left empty unless a test sets it; the first test sets F6 and then checks the panel shows it.
    std::optional<QString> hotkeyLabel;
    std::unique_ptr<MenuActions> actions;
};

TEST_F(MenuActionsTest, EachOpeningShowsTheStateOfTheMomentAndHidesRowsOfWindowsNotWiredYet) {
    windows().showMascot();
    personaStore().addDream(u"星の海を泳いだ夢"_s);
    hotkeyLabel = u"F6"_s;
    menu().panel().showAtPointer({600, 500});
    const MenuPanelModel::Contents& shown = menu().model().contents();
    EXPECT_EQ(shown.statusText, u"ごきげん"_s);
    EXPECT_EQ(shown.voiceHotkeyLabel, u"F6"_s);
    ASSERT_EQ(shown.dreams.size(), 1);
    EXPECT_EQ(shown.dreams[0].full, u"星の海を泳いだ夢"_s);
    EXPECT_TRUE(shown.mascotVisible);
    EXPECT_TRUE(shown.avatar.has_value());
    ASSERT_FALSE(shown.characters.isEmpty());
    EXPECT_TRUE(shown.characters[0].selected);
    MenuPanelView* panel = menu().panel().panel();
    // These four rows do not exist until their windows are made available.
    for (const QString& name : {u"menuAgent"_s, u"menuHistory"_s, u"menuIsland"_s, u"menuUpdate"_s})
        EXPECT_EQ(panel->findChild<QWidget*>(name), nullptr) << name.toStdString();

    // Enabling all three kinds of window and naming an update version makes all four rows exist.
    menu().setAvailable(true, true, true);
    menu().setUpdateVersion(u"2.0"_s);
    for (const QString& name : {u"menuAgent"_s, u"menuHistory"_s, u"menuIsland"_s, u"menuUpdate"_s})
        EXPECT_NE(panel->findChild<QWidget*>(name), nullptr) << name.toStdString();
    QSignalSpy island(&menu(), &MenuActions::toggleIslandRequested);
    choose(u"menuIsland"_s);
    EXPECT_EQ(island.size(), 1);
}

TEST_F(MenuActionsTest, SleepWakeAndChatRunOnTheEngine) {
    windows().showMascot();
    choose(u"menuSleepButton"_s);
    EXPECT_TRUE(idleLife().isSleeping());
    // Choosing a row closes the panel.
    EXPECT_FALSE(menu().panel().isOpen());
    menu().panel().showAtPointer({600, 500});
    EXPECT_EQ(menu().model().contents().statusText, u"すやすや"_s);
    choose(u"menuSleepButton"_s);
    EXPECT_FALSE(idleLife().isSleeping());

    // Asking for the chat while she is hidden must show her again.
    windows().setMascotHidden(true);
    choose(u"menuToggleChat"_s);
    EXPECT_TRUE(windows().mascotVisible()) << "the chat brings her back";
    EXPECT_TRUE(windows().bubbleState().visible());
}

TEST_F(MenuActionsTest, TheMoreSectionsCommandsReachTheirTargets) {
    personaStore().addDream(u"長い長い\n夢のおはなし"_s);
    QSignalSpy reset(&menu(), &MenuActions::resetChatRequested);
    QSignalSpy mascot(&menu(), &MenuActions::toggleMascotRequested);
    choose(u"menuResetChat"_s);
    choose(u"menuToggleMascot"_s);
    EXPECT_EQ(reset.size(), 1);
    EXPECT_EQ(mascot.size(), 1);

    choose(u"menuConfigFolder"_s);
    EXPECT_EQ(revealer.opened, QList<QUrl>{QUrl::fromLocalFile(home.paths().configDir())});

    // One scripted answer, button 0, for the dream dialog below.
    dialogs.alertAnswers = {0};
    choose(u"menuDream_0"_s);
    ASSERT_EQ(dialogs.asked.size(), 1);
    EXPECT_EQ(dialogs.asked[0].text, u"🌙 キロアの夢"_s);
    EXPECT_EQ(dialogs.asked[0].informativeText, u"長い長い\n夢のおはなし"_s);
    EXPECT_EQ(dialogs.asked[0].buttons, QStringList{u"閉じる"_s});

    hotkeyLabel = u"右⌘"_s;
    choose(u"menuInputMonitoring"_s);
    ASSERT_NE(menu().settingsWindow(), nullptr);
    SettingsWindow* settings = menu().settingsWindow();
    EXPECT_EQ(settings->currentTab(), SettingsTab::voice);
    // Centred on the screen (give or take the window frame the platform adds).
    EXPECT_NEAR(settings->geometry().center().x(), 640, 4);
    EXPECT_NEAR(settings->geometry().center().y(), 385, 4);
    EXPECT_TRUE(settings->findChild<QLabel*>(u"settingsListening"_s)->text().contains(u"右⌘"_s));
    // An open window comes forward on the tab asked for; there is only ever one.
    choose(u"menuPersonaSettings"_s);
    // The same window object is reused, and only its tab changes.
    EXPECT_EQ(menu().settingsWindow(), settings);
    EXPECT_EQ(settings->currentTab(), SettingsTab::persona);

    QSignalSpy saved(&menu(), &MenuActions::settingsSaved);
    QTest::mouseClick(settings->findChild<QAbstractButton*>(u"settingsSave"_s), Qt::LeftButton);
    EXPECT_EQ(saved.size(), 1);
    // Polls until the window closes after saving.
    QTRY_COMPARE(menu().settingsWindow(), nullptr);
}

}  // namespace
}  // namespace kiroa
