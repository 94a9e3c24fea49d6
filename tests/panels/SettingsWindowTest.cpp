/*
 * Tests the settings window and its form against real files in a temporary home. Edits across the
 * general, persona, voice and agent tabs reach config.json and persona.json only on save, while
 * cancel, close and restart leave both files byte for byte. The fixture writes both files, builds
 * a PersonaStore over them with a fake clock and randomness, and opens windows whose folder
 * chooser answers from a scripted dialog service. Further tests cover failed writes, height
 * snapping, hotkey spellings, the read-only persona lists and the start-at-login entry.
 */
#include "panels/SettingsForm.h"
#include "panels/SettingsWindow.h"

#include "config/AppConfig.h"
#include "persona/PersonaStore.h"
#include "platform/LoginStart.h"
#include "voice/VoiceHotkey.h"

#include "support/FakeClock.h"
#include "support/FakeRandom.h"
#include "support/FileSizeLimit.h"
#include "support/ScriptedDialogService.h"
#include "support/TempHome.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

using namespace Qt::Literals::StringLiterals;

// Paths relative to the temporary home, used both to seed and to read back the files.
const QString configFile = u".config/kiroa/config.json"_s;
const QString personaFile = u".config/kiroa/persona.json"_s;

// Input that does not parse gives an empty object, so a comparison fails rather than throwing.
QJsonObject jsonOf(const QByteArray& bytes) {
    return QJsonDocument::fromJson(bytes).object();
}

// A home with a configuration that holds more than the window edits, and a persona with facts,
// memory notes and two dreams.
class SettingsWindowTest : public ::testing::Test {
protected:
    SettingsWindowTest() {
        // Holds keys the window never edits, such as character and gateway_base_url, so the save
        // test can check that they survive.
        home.write(configFile, R"({
  "character" : "kiro",
  "gateway_base_url" : "https://gateway.example\/v1",
  "mascot_height" : 200,
  "persona_name" : "キロア",
  "voice_hotkey" : "rcmd"
})");
        // Memory notes and dreams are not form fields; later tests check that saves keep them.
        home.write(personaFile, R"({
  "userName" : "さくら",
  "interests" : "音楽",
  "memoryNotes" : ["夜更かしが多い", "猫が好き"],
  "dreamLog" : [
    {"date" : "2026-12-13T05:30:00Z", "dream" : "海辺のカフェで本を読んだ夢"},
    {"date" : "2026-12-12T19:05:00Z", "dream" : "図書館で星を数えた"}
  ]
})");
        // Built after both writes, so the store loads the seeded persona.
        persona = std::make_unique<PersonaStore>(home.paths(), clock, random);
    }

    // Each call loads the configuration fresh from disk, so a window opened after a save shows
    // what was written; loginStart may be null.
    std::unique_ptr<SettingsWindow> open(SettingsTab tab = SettingsTab::general,
                                         const LoginStart* loginStart = nullptr) {
        auto window = std::make_unique<SettingsWindow>(
            AppConfig::load(home.paths()),
            SettingsWindow::Sources{.paths = home.paths(),
                                    .persona = *persona,
                                    .dialogs = dialogs,
                                    .listening = {.label = u"右⌘"_s, .global = true},
                                    .loginStart = loginStart},
            tab);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window;
    }

    template <typename T>
    static T* find(const QWidget& window, const QString& name) {
        // Records a failure naming the missing widget but still returns null to the caller.
        T* found = window.findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }

    // Selects everything, then inserts, so the new text replaces the field's whole contents.
    static void type(const QWidget& window, const QString& field, const QString& text) {
        auto* edit = find<QLineEdit>(window, field);
        edit->selectAll();
        edit->insert(text);
    }

    // Edits on every tab: name, size, a persona fact, the hotkey, the hints and the folder.
    void editEverything(SettingsWindow& window) {
        type(window, u"settingsName"_s, u"ミミ"_s);
        find<QSlider>(window, u"settingsHeight"_s)->setValue(280);
        window.setCurrentTab(SettingsTab::persona);
        type(window, u"personaFavoritePlace"_s, u"海辺のカフェ"_s);
        window.setCurrentTab(SettingsTab::voice);
        auto* hotkey = find<QComboBox>(window, u"settingsHotkey"_s);
        // Picks the item by its data value f6, not by its shown label.
        hotkey->setCurrentIndex(hotkey->findData(u"f6"_s));
        // The surrounding spaces and tab are trimmed on save, leaving "キロア, Kiroa", as the save
        // test expects.
        type(window, u"settingsHints"_s, u"  キロア, Kiroa \t"_s);
        window.setCurrentTab(SettingsTab::agent);
        // Queued before the click, so the scripted chooser answers with this folder; processEvents
        // then delivers it.
        dialogs.folderAnswers = {home.path(u"Documents/out"_s)};
        QTest::mouseClick(find<QPushButton>(window, u"settingsChooseFolder"_s), Qt::LeftButton);
        QCoreApplication::processEvents();
    }

    // Events are processed after switching tabs, so the grab shows the new page laid out.
    void shoot(SettingsWindow& window, SettingsTab tab, const QString& file) {
        window.setCurrentTab(tab);
        QCoreApplication::processEvents();
        const QString folder = QStringLiteral(KIROA_SCREENSHOT_DIR);
        QDir().mkpath(folder);
        EXPECT_TRUE(window.grab().save(folder + u'/' + file)) << file.toStdString();
    }

    test::TempHome home;
    test::FakeClock clock;
    test::FakeRandom random;
    test::ScriptedDialogService dialogs;
    std::unique_ptr<PersonaStore> persona;
};

// The expected object is the original plus exactly five keys, so any other changed, added or
// removed key breaks equality.
TEST_F(SettingsWindowTest, SaveWritesExactlyTheFiveKeysAndThePersonaFacts) {
    const QJsonObject before = jsonOf(home.read(configFile));
    auto window = open();
    QSignalSpy saved(window.get(), &SettingsWindow::saved);
    editEverything(*window);
    EXPECT_EQ(find<QLabel>(*window, u"settingsOutputDir"_s)->text(), home.path(u"Documents/out"_s));
    QTest::mouseClick(find<QPushButton>(*window, u"settingsSave"_s), Qt::LeftButton);

    ASSERT_EQ(saved.size(), 1);
    // The saved signal carries the new persona name.
    EXPECT_EQ(saved[0][0].toString(), u"ミミ"_s);
    EXPECT_FALSE(window->isVisible());
    QJsonObject expected = before;
    expected.insert(u"persona_name"_s, u"ミミ"_s);
    expected.insert(u"mascot_height"_s, 280);
    expected.insert(u"voice_hotkey"_s, u"f6"_s);
    expected.insert(u"voice_hints"_s, u"キロア, Kiroa"_s);
    expected.insert(u"output_dir"_s, home.path(u"Documents/out"_s));
    EXPECT_EQ(jsonOf(home.read(configFile)), expected);

    // A fresh store reads from disk: the edited fact is there, and untouched fields, notes and
    // dreams are kept.
    PersonaStore reread(home.paths(), clock, random);
    EXPECT_EQ(reread.data().favoritePlace, u"海辺のカフェ"_s);
    EXPECT_EQ(reread.data().userName, u"さくら"_s);
    EXPECT_EQ(reread.data().memoryNotes, (QStringList{u"夜更かしが多い"_s, u"猫が好き"_s}));
    EXPECT_EQ(reread.data().dreamLog.size(), 2);
}

TEST_F(SettingsWindowTest, CancelAfterEditsOnEveryTabChangesNoByte) {
    const QByteArray configBefore = home.read(configFile);
    const QByteArray personaBefore = home.read(personaFile);
    // Two passes: the キャンセル button and the window's close both have to emit cancelled once and
    // write nothing.
    for (const bool byButton : {true, false}) {
        SCOPED_TRACE(byButton ? "キャンセル" : "the window's close button");
        auto window = open();
        QSignalSpy cancelled(window.get(), &SettingsWindow::cancelled);
        editEverything(*window);
        if (byButton)
            QTest::mouseClick(find<QPushButton>(*window, u"settingsCancel"_s), Qt::LeftButton);
        else
            window->close();
        EXPECT_EQ(cancelled.size(), 1);
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(home.read(configFile), configBefore);
        EXPECT_EQ(home.read(personaFile), personaBefore);
        // The in-memory persona is left unchanged too, not just the files.
        EXPECT_EQ(persona->data().favoritePlace, QString());
    }
}

// Restart emits restartRequested with unsaved edits, and neither file changes.
TEST_F(SettingsWindowTest, RestartingNowSavesNothing) {
    const QByteArray configBefore = home.read(configFile);
    const QByteArray personaBefore = home.read(personaFile);
    auto window = open();
    QSignalSpy restart(window.get(), &SettingsWindow::restartRequested);
    editEverything(*window);
    window->setCurrentTab(SettingsTab::general);
    QTest::mouseClick(find<QPushButton>(*window, u"settingsRestart"_s), Qt::LeftButton);
    EXPECT_EQ(restart.size(), 1);
    EXPECT_EQ(home.read(configFile), configBefore);
    EXPECT_EQ(home.read(personaFile), personaBefore);
}

// The injected page is the fifth tab, index 4, and the window shows it at once when opened on that
// tab.
TEST_F(SettingsWindowTest, TheConnectionsPageIsTheFifthTabAndSavesOnItsOwn) {
    const QByteArray configBefore = home.read(configFile);
    auto* connections = new QWidget;
    connections->setObjectName(u"connectionsPage"_s);
    SettingsWindow window(AppConfig::load(home.paths()),
                          {.paths = home.paths(),
                           .persona = *persona,
                           .dialogs = dialogs,
                           .listening = {},
                           .connectionsPage = connections},
                          SettingsTab::connections);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.currentTab(), SettingsTab::connections);
    EXPECT_TRUE(connections->isVisible());
    EXPECT_EQ(find<QTabBar>(window, u"settingsTabs"_s)->tabText(4), u"接続"_s);
    // Save is hidden on this page and Return neither saves nor closes, since the page saves on its
    // own.
    EXPECT_FALSE(find<QPushButton>(window, u"settingsSave"_s)->isVisible());
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(home.read(configFile), configBefore);

    // On the other tabs Return saves, as 保存 does.
    window.setCurrentTab(SettingsTab::general);
    EXPECT_TRUE(find<QPushButton>(window, u"settingsSave"_s)->isVisible());
    QTest::keyClick(find<QLineEdit>(window, u"settingsName"_s), Qt::Key_Return);
    EXPECT_FALSE(window.isVisible());
    EXPECT_NE(home.read(configFile), configBefore);
}

TEST_F(SettingsWindowTest, ABlankNameIsSavedAsKiroa) {
    // Empty, ASCII spaces, and a tab with a full-width space all count as blank, so キロア is saved.
    for (const QString& typed : {QString(), u"   "_s, u"\t　 "_s}) {
        auto window = open();
        find<QLineEdit>(*window, u"settingsName"_s)->setText(typed);
        QTest::mouseClick(find<QPushButton>(*window, u"settingsSave"_s), Qt::LeftButton);
        EXPECT_EQ(jsonOf(home.read(configFile)).value(u"persona_name"_s).toString(), u"キロア"_s);
    }
    SettingsForm form;
    // savedName trims both ends, including the newline.
    form.personaName = u"  ミミ \n"_s;
    EXPECT_EQ(form.savedName(), u"ミミ"_s);
}

TEST_F(SettingsWindowTest, TheSizeSliderStaysWithin120And360InStepsOf10) {
    auto window = open();
    auto* slider = find<QSlider>(*window, u"settingsHeight"_s);
    auto* label = find<QLabel>(*window, u"settingsHeightLabel"_s);
    EXPECT_EQ(label->text(), u"マスコットの大きさ: 200 px"_s);
    struct Case {
        int set;
        int shown;
    };
    // Traced: 5 goes to the minimum 120, 1000 to the maximum 360, 237 rounds to 240, and 233 to
    // 230; the label and form follow.
    for (const Case& c : {Case{5, 120}, Case{1000, 360}, Case{237, 240}, Case{233, 230}}) {
        slider->setValue(c.set);
        EXPECT_EQ(slider->value(), c.shown) << c.set;
        EXPECT_EQ(label->text(), SettingsWindow::heightText(c.shown));
        EXPECT_EQ(window->form().mascotHeight, c.shown);
    }
    slider->setValue(300);
    slider->setFocus();
    // One arrow press moves a whole step of 10, and at the end of the range Right stays at 360.
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_EQ(slider->value(), 310);
    QTest::keyClick(slider, Qt::Key_End);
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_EQ(slider->value(), 360);

    struct Stored {
        double height;
        int form;
    };
    // Stored values snap the same way: 64 → 120, 1e9 → 360, 245.2 → 250, and NaN falls back to
    // 200.
    for (const Stored& s : {Stored{200, 200}, Stored{64, 120}, Stored{1e9, 360}, Stored{245.2, 250},
                            Stored{std::nan(""), 200}})
        EXPECT_EQ(SettingsForm::snapHeight(s.height), s.form) << s.height;
}

TEST_F(SettingsWindowTest, AnUnwritableConfigurationKeepsTheWindowOpenAndBothFilesIntact) {
    const QByteArray configBefore = home.read(configFile);
    const QByteArray personaBefore = home.read(personaFile);
    auto window = open();
    QSignalSpy saved(window.get(), &SettingsWindow::saved);
    editEverything(*window);
    {
        // While the guard lives the save fails: no saved signal, the window stays open, the error
        // names config.json, and persona.json is untouched.
        const test::FileSizeLimit diskFull(16);
        QTest::mouseClick(find<QPushButton>(*window, u"settingsSave"_s), Qt::LeftButton);
    }
    EXPECT_TRUE(saved.isEmpty());
    EXPECT_TRUE(window->isVisible());
    auto* error = find<QLabel>(*window, u"settingsError"_s);
    EXPECT_TRUE(error->isVisible());
    EXPECT_TRUE(error->text().contains(u"config.json"_s)) << error->text().toStdString();
    EXPECT_EQ(home.read(configFile), configBefore);
    EXPECT_EQ(home.read(personaFile), personaBefore);

    // The same edits go through once the disk has room again.
    QTest::mouseClick(find<QPushButton>(*window, u"settingsSave"_s), Qt::LeftButton);
    EXPECT_EQ(saved.size(), 1);
    EXPECT_EQ(jsonOf(home.read(configFile)).value(u"persona_name"_s).toString(), u"ミミ"_s);
}

TEST_F(SettingsWindowTest, NothingTypedIntoAPersonaFieldBreaksThePersonaFile) {
    // Quotes, a backslash and a JSON fragment, line breaks, multi-code-point emoji, 10000
    // characters, and control characters including NUL.
    const QString hostile[] = {
        uR"(彼女は "キロア" と呼ぶ \ "}, {"dreamLog": null)"_s,
        u"一行目\n二行目\r\n\t三行目"_s,
        u"🌸👩‍💻🇯🇵 絵文字"_s,
        QString(10000, u'長'),
        u"</script>\u0000\u001f"_s,
    };
    for (const QString& text : hostile) {
        SCOPED_TRACE(text.left(20).toStdString());
        // The form is saved directly, without a window; nullopt means the save succeeded.
        SettingsForm form = SettingsForm::from(AppConfig::load(home.paths()), persona->data());
        form.userName = text;
        form.currentWorry = text;
        ASSERT_EQ(form.save(home.paths(), *persona), std::nullopt);
        PersonaStore reread(home.paths(), clock, random);
        // Each text round-trips exactly, and the dreams and interests that were not edited are
        // kept.
        EXPECT_EQ(reread.data().userName, text);
        EXPECT_EQ(reread.data().currentWorry, text);
        EXPECT_EQ(reread.data().dreamLog.size(), 2);
        EXPECT_EQ(reread.data().interests, u"音楽"_s);
    }
}

TEST_F(SettingsWindowTest, EveryHotkeyChoiceIsAKeyTheHotkeyKnows) {
    // Of the 11 choices, the first is the off choice, whose value does not parse; every other
    // value parses, and its label begins with the key's label.
    ASSERT_EQ(hotkeyChoices().size(), 11);
    EXPECT_EQ(VoiceHotkey::parse(hotkeyChoices().first().value), std::nullopt);
    for (const HotkeyChoice& choice : hotkeyChoices().mid(1)) {
        const std::optional<VoiceHotkey> key = VoiceHotkey::parse(choice.value);
        ASSERT_TRUE(key) << choice.value.toStdString();
        EXPECT_TRUE(choice.label.startsWith(key->label)) << choice.label.toStdString();
    }
    // The picker starts on the stored key, whichever spelling the file uses.
    struct Case {
        QString stored;
        QString choice;
    };
    // Stored spellings map to choices: rcmd to rightCommand, F7 to f7 regardless of case, and none
    // or an unknown hyper to off.
    for (const Case& c : {Case{u"rcmd"_s, u"rightCommand"_s}, Case{u"F7"_s, u"f7"_s},
                          Case{u"none"_s, u"off"_s}, Case{u"hyper"_s, u"off"_s}})
        EXPECT_EQ(SettingsForm::hotkeyChoiceFor(c.stored), c.choice) << c.stored.toStdString();
    // The seeded config stores rcmd, so the voice tab's picker starts on rightCommand.
    auto window = open(SettingsTab::voice);
    EXPECT_EQ(find<QComboBox>(*window, u"settingsHotkey"_s)->currentData().toString(),
              u"rightCommand"_s);
}

TEST_F(SettingsWindowTest, ThePersonaTabShowsNotesAndDreamsReadOnlyAndEachTabIsPictured) {
    const LoginStart loginStart(home.paths(), u"/usr/bin/kiroa"_s);
    auto window = open(SettingsTab::persona, &loginStart);
    EXPECT_EQ(window->currentTab(), SettingsTab::persona);
    // Notes are shown with a ・ prefix, indexed from 0, so note 1 is the second one.
    EXPECT_EQ(find<QLabel>(*window, u"memoryNote_1"_s)->text(), u"・猫が好き"_s);
    EXPECT_EQ(window->findChild<QLabel*>(u"memoryEmpty"_s), nullptr);
    EXPECT_NE(window->findChild<QWidget*>(u"dreamsHeader"_s), nullptr);
    EXPECT_EQ(find<QLabel>(*window, u"dreamText_0"_s)->text(), u"海辺のカフェで本を読んだ夢"_s);
    // Seven line edits across the tabs: the name, five persona facts and the hints.
    EXPECT_EQ(window->findChildren<QLineEdit*>().size(), 7) << "name, five facts and the hints";
    EXPECT_EQ(find<QLabel>(*window, u"settingsListening"_s)->text(),
              SettingsWindow::listeningText({.label = u"右⌘"_s, .global = true}));
    shoot(*window, SettingsTab::general, u"settings_general.png"_s);
    shoot(*window, SettingsTab::persona, u"settings_persona.png"_s);
    shoot(*window, SettingsTab::voice, u"settings_voice.png"_s);
    shoot(*window, SettingsTab::agent, u"settings_agent.png"_s);

    // With the persona cleared, the notes list shows its empty message and no dreams header.
    persona->setData({});
    auto empty = open(SettingsTab::persona);
    EXPECT_EQ(find<QLabel>(*empty, u"memoryEmpty"_s)->text(),
              u"まだ記録がないよ。もっと話してね🌸"_s);
    EXPECT_EQ(empty->findChild<QWidget*>(u"dreamsHeader"_s), nullptr);

    // A non-global listener mentions Wayland, and a missing label drops the いま聞いている phrase.
    EXPECT_TRUE(
        SettingsWindow::listeningText({.label = u"F6"_s, .global = false}).contains(u"Wayland"_s));
    EXPECT_FALSE(
        SettingsWindow::listeningText({.label = std::nullopt}).contains(u"いま聞いている"_s));
}

TEST_F(SettingsWindowTest, StartAtLoginShowsTheEntryAndChangesItOnlyOnSave) {
    const LoginStart loginStart(home.paths(), u"/usr/bin/kiroa"_s);
    const QString entry = loginStart.entryPath();

    // Ticked and cancelled: nothing written.
    auto window = open(SettingsTab::general, &loginStart);
    auto* box = find<QCheckBox>(*window, u"settingsStartAtLogin"_s);
    EXPECT_FALSE(box->isChecked());
    box->setChecked(true);
    // Closing counts as cancel, so the ticked box writes no entry.
    window->close();
    EXPECT_FALSE(QFile::exists(entry));

    // Ticked and saved: the entry is there, and the next window shows it ticked.
    window = open(SettingsTab::general, &loginStart);
    find<QCheckBox>(*window, u"settingsStartAtLogin"_s)->setChecked(true);
    find<QPushButton>(*window, u"settingsSave"_s)->click();
    EXPECT_TRUE(loginStart.enabled());
    // Assigning a new window destroys the previous one; the checkbox starts from the entry on
    // disk.
    window = open(SettingsTab::general, &loginStart);
    EXPECT_TRUE(find<QCheckBox>(*window, u"settingsStartAtLogin"_s)->isChecked());
    window->close();

    // Removed by hand: unticked; unticking and saving a ticked one removes it.
    ASSERT_TRUE(QFile::remove(entry));
    window = open(SettingsTab::general, &loginStart);
    EXPECT_FALSE(find<QCheckBox>(*window, u"settingsStartAtLogin"_s)->isChecked());
    window->close();
    ASSERT_TRUE(loginStart.setEnabled(true));
    window = open(SettingsTab::general, &loginStart);
    find<QCheckBox>(*window, u"settingsStartAtLogin"_s)->setChecked(false);
    find<QPushButton>(*window, u"settingsSave"_s)->click();
    EXPECT_FALSE(QFile::exists(entry));
}

TEST_F(SettingsWindowTest, AnAutostartFolderThatCannotBeWrittenKeepsTheWindowOpenAndSaysSo) {
    const LoginStart loginStart(home.paths(), u"/usr/bin/kiroa"_s);
    // A file where the autostart folder belongs.
    home.write(u".config/autostart"_s, "not a folder");
    auto window = open(SettingsTab::general, &loginStart);
    find<QCheckBox>(*window, u"settingsStartAtLogin"_s)->setChecked(true);
    find<QPushButton>(*window, u"settingsSave"_s)->click();
    EXPECT_TRUE(window->isVisible());
    auto* error = find<QLabel>(*window, u"settingsError"_s);
    // The error is checked relative to the window; its text names ログイン時の起動 and the entry stays
    // disabled.
    EXPECT_TRUE(error->isVisibleTo(window.get()));
    EXPECT_TRUE(error->text().contains(u"ログイン時の起動"));
    EXPECT_FALSE(loginStart.enabled());
}

}  // namespace
}  // namespace kiroa
