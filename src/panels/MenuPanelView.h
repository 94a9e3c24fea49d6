#pragma once

#include <QColor>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

class QVBoxLayout;

namespace kiroa {

class MenuChip;
class MenuRow;
class MenuPanelModel;

// The commands of the menu panel that take no argument.
enum class MenuCommand {
    toggleChat,
    openAgent,
    openHistory,
    toggleIsland,
    sleep,
    wake,
    openSettings,
    openPersonaSettings,
    openInputMonitoring,
    openConfigFolder,
    resetChat,
    toggleMascot,
    openUpdate,
    quit,
};

// The expandable sections of the menu panel; at most one is open.
enum class MenuSection { none, characters, more };

// The menu panel: a borderless, translucent pop-up on the bubble's dark plate with the header,
// the update notice, the main rows, the character list and the "その他" section, and the
// footer. It draws the model and reports what the user chose; it redraws whenever the model
// changes. A pop-up holds the pointer and the keyboard while it is open, so a click anywhere
// outside it (other applications and the desktop too) closes it, and that click goes nowhere
// else.
class MenuPanelView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int minimumContentWidth = 272;
    static constexpr int maximumContentWidth = 460;
    // The transparent border around the plate that holds its shadow.
    static constexpr int shadowPadding = 8;
    static constexpr int expandMilliseconds = 120;

    MenuPanelView(const MenuPanelModel& model, QColor accent, QWidget* parent = nullptr);

    MenuSection expandedSection() const { return expanded; }
    // Opens `section`, or closes it when it is the open one, in a short ease-out animation.
    void toggleSection(MenuSection section);

signals:
    void commandChosen(kiroa::MenuCommand command);
    void characterChosen(const QString& id);
    void dreamChosen(const QString& fullText);
    // The panel's fitting size changed (a section opens or closes, the model changed).
    void contentSizeChanged(QSize size);
    // Escape.
    void dismissRequested();
    // A press outside the panel, which closes it; the press goes no further.
    void pressedOutside(QPoint globalPosition, Qt::MouseButton button);
    // The panel was closed, by the application or by a click outside it.
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    // Escape closes; the arrow keys and Tab move between the rows; Return or Space runs one.
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void mousePressEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuild();
    QWidget* buildHeader(QWidget* parent);
    QWidget* buildCharacterList(QWidget* parent);
    QWidget* buildMoreSection(QWidget* parent);
    QWidget* buildFooter(QWidget* parent);
    QWidget* sectionWidget(MenuSection section) const;
    void showSectionsAsTheyAre();
    void reveal(double progress, MenuSection opening, MenuSection closing);
    void reportSize();
    void moveFocus(int step);
    void addCommandRow(QVBoxLayout& layout, QWidget* parent, const QString& title,
                       MenuCommand command, const QString& objectName);

    const MenuPanelModel& model;
    QColor accent;
    MenuSection expanded = MenuSection::none;
    QVBoxLayout* outer;
    QPointer<QWidget> content;
    QPointer<MenuRow> charactersRow;
    QPointer<QWidget> characterList;
    QPointer<QWidget> moreSection;
    QPointer<MenuChip> moreToggle;
    QVariantAnimation animation;
};

}  // namespace kiroa
