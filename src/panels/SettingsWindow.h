#pragma once

#include "panels/SettingsForm.h"
#include "persona/PersonaData.h"
#include "support/AppPaths.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;
class QStackedWidget;
class QTabBar;

namespace kiroa {

class DialogService;
class LoginStart;
class PersonaStore;

// The tabs of the settings window, in order.
enum class SettingsTab { general, persona, voice, agent, connections };

// What the settings window says about listening for the push-to-talk key.
struct HotkeyListening {
    // The label of the key listened for now; absent while the hotkey is off.
    std::optional<QString> label;
    // Whether keys typed into other applications are heard (X11), or only while one of this
    // application's windows has the focus (Wayland).
    bool global = true;
};

// The settings window: the name and size, the facts about the user with the memory notes and
// the dream log (read only), the push-to-talk key and recognition hints, the output folder, and
// the connections page as a fifth tab. Edits stay in the window until 保存, which writes them
// all at once; キャンセル and closing the window drop them. A save that fails keeps the window
// open with the reason.
class SettingsWindow final : public QWidget {
    Q_OBJECT

public:
    struct Sources {
        const AppPaths& paths;
        PersonaStore& persona;
        DialogService& dialogs;
        HotkeyListening listening;
        // Shown as the 接続 tab when given; the window takes it over.
        QWidget* connectionsPage = nullptr;
        // The "ログイン時に起動" checkbox of the general tab, when given; it shows whether the
        // entry exists when the window opens and writes or removes it on 保存.
        const LoginStart* loginStart = nullptr;
    };

    SettingsWindow(const AppConfig& config, Sources sources, SettingsTab tab,
                   QWidget* parent = nullptr);

    SettingsTab currentTab() const;
    void setCurrentTab(SettingsTab tab);
    const SettingsForm& form() const { return edits; }

    static QString tabTitle(SettingsTab tab);
    // "マスコットの大きさ: 200 px".
    static QString heightText(int height);
    // The line of the voice tab about the key listened for.
    static QString listeningText(const HotkeyListening& listening);

signals:
    // After a successful save, with the name stored.
    void saved(const QString& name);
    void cancelled();
    // "今すぐ再起動して反映…": start again now, without saving.
    void restartRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    // Return saves and Escape cancels, as the two buttons do.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* buildGeneral();
    QWidget* buildPersona(const PersonaData& persona);
    QWidget* buildVoice();
    QWidget* buildAgent();
    QWidget* addPage(QWidget* page);
    QLineEdit* personaField(QLayout& layout, const QString& label, const QString& placeholder,
                            QString SettingsForm::*member, const QString& objectName);
    void chooseFolder();
    void save();

    const AppPaths paths;
    PersonaStore& persona;
    DialogService& dialogs;
    HotkeyListening listening;
    SettingsForm edits;
    QTabBar* tabs;
    QStackedWidget* pages;
    QLabel* errorLine;
    QWidget* buttonRow = nullptr;
    QLabel* outputDirLabel = nullptr;
    const LoginStart* loginStart;
    // Whether the login entry existed when the window opened, and whether it should after 保存.
    bool startsAtLogin = false;
    bool startAtLogin = false;
    bool finished = false;
};

}  // namespace kiroa
