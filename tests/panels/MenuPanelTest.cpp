/*
 * Tests the tray menu panel at three layers. The pure helpers turn the dream log into rows and fit
 * a panel rectangle onto screens. The view builds named child widgets from a model's Contents. The
 * controller opens the view, reports choices through signals and closes it. Screens come from
 * FakeScreenInfo, so all geometry is fixed numbers, and the controller fixture counts onWillShow
 * calls to check that each opening refreshes first. Some tests also save screenshots into
 * KIROA_SCREENSHOT_DIR.
 */
#include "panels/MenuPanelController.h"
#include "panels/MenuPanelModel.h"
#include "panels/MenuPanelPlacement.h"
#include "panels/MenuPanelView.h"

#include "support/FakePlatform.h"
#include "support/RunTask.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

using namespace Qt::Literals::StringLiterals;
using test::waitUntil;

// Traced cases: 24 characters pass through unchanged, 25 become 24 plus an ellipsis, and both \n
// and \r\n fold into a single space.
TEST(DreamRows, PreviewIsOneLineOfAtMost24CharactersAndAnEllipsis) {
    const QString emoji = u"🌙"_s;
    struct Case {
        QString dream;
        QString preview;
    };
    for (const Case& c : {
             Case{u"短い夢"_s, u"短い夢"_s},
             Case{QString(24, u'あ'), QString(24, u'あ')},
             Case{QString(25, u'あ'), QString(24, u'あ') + u"…"_s},
             Case{u"海辺で\n本を\r\n読んだ"_s, u"海辺で 本を 読んだ"_s},
             // Characters, not UTF-16 units: an emoji is never cut in half.
             Case{emoji.repeated(30), emoji.repeated(24) + u"…"_s},
         }) {
        // Tags any failure with the input dream, so a failing case can be identified.
        SCOPED_TRACE(c.dream.toStdString());
        EXPECT_EQ(dreamPreview(c.dream), c.preview);
    }
}

// Worked times: 05:30 UTC plus Tokyo's nine hours gives 14:30 on the 13th, and 19:05 UTC on the
// 12th gives 4:05 on the 13th, with the hour not zero-padded. Rows keep the log's order rather
// than sorting by date.
TEST(DreamRows, DatesUseTheJapaneseShortStyleInTheLocalZoneAndKeepTheirOrder) {
    const QList<DreamEntry> log{
        {QDateTime(QDate(2026, 12, 13), QTime(5, 30), QTimeZone::utc()), u"新しい夢\nつづき"_s},
        {QDateTime(QDate(2026, 12, 12), QTime(19, 5), QTimeZone::utc()), u"古い夢"_s},
    };
    const QList<DreamRow> rows = dreamRows(log, QTimeZone("Asia/Tokyo"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].dateText, u"2026/12/13 14:30"_s);
    EXPECT_EQ(rows[1].dateText, u"2026/12/13 4:05"_s);
    EXPECT_EQ(rows[0].preview, u"新しい夢 つづき"_s);
    EXPECT_EQ(rows[0].full, u"新しい夢\nつづき"_s);
    // Every row gets its own id, even when two dates fall on the same day.
    EXPECT_NE(rows[0].id, rows[1].id);
}

// One 1280 × 800 screen whose top 28 points are a panel bar, and one to its right.
test::FakeScreenInfo twoScreens() {
    // The first screen's available area begins at y 28, below the bar; the second begins at x 1280
    // and is 1024 × 768.
    test::FakeScreenInfo screens;
    screens.screens = {{.available = QRectF(0, 28, 1280, 772)},
                       {.available = QRectF(1280, 0, 1024, 768)}};
    return screens;
}

// Worked numbers: right edge 1280 − 4 − 300 = 976; under the bar 28 + 4 = 32; bottom 800 − 4 − 400
// = 396; second screen 2304 − 4 − 300 = 2000 and 768 − 4 − 400 = 364; off every screen it falls
// into the first screen's bottom-right corner; an over-tall panel keeps its 900 height with its
// top at 32.
TEST(MenuPlacement, KeepsThePanelFourPointsInsideTheVisibleAreaOfItsScreen) {
    const test::FakeScreenInfo screens = twoScreens();
    struct Case {
        const char* name;
        QRectF requested;
        QPointF anchor;
        QRectF placed;
    };
    for (const Case& c : {
             Case{"room everywhere",
                  QRectF(500, 300, 300, 400),
                  {500, 700},
                  QRectF(500, 300, 300, 400)},
             Case{"left edge", QRectF(-50, 300, 300, 400), {-50, 700}, QRectF(4, 300, 300, 400)},
             Case{"right edge",
                  QRectF(1100, 300, 300, 400),
                  {1100, 700},
                  QRectF(976, 300, 300, 400)},
             Case{"under the top bar",
                  QRectF(500, 0, 300, 400),
                  {500, 400},
                  QRectF(500, 32, 300, 400)},
             Case{
                 "bottom edge", QRectF(500, 600, 300, 400), {500, 600}, QRectF(500, 396, 300, 400)},
             Case{"second screen",
                  QRectF(2200, 500, 300, 400),
                  {2200, 500},
                  QRectF(2000, 364, 300, 400)},
             Case{"off every screen: the primary",
                  QRectF(5000, 5000, 300, 400),
                  {5000, 5000},
                  QRectF(976, 396, 300, 400)},
             Case{"taller than the screen: the top wins",
                  QRectF(500, 100, 300, 900),
                  {500, 100},
                  QRectF(500, 32, 300, 900)},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(menuPlacement::insideScreen(c.requested, c.anchor, screens), c.placed);
    }
    // With no screens at all, the requested rectangle comes back unchanged, even at negative
    // coordinates.
    EXPECT_EQ(
        menuPlacement::insideScreen(QRectF(-9, -9, 300, 400), {-9, -9}, test::FakeScreenInfo()),
        QRectF(-9, -9, 300, 400));
}

// There is a six-point gap either way: under the top icon, its bottom 24 + 6 gives 30; over the
// bottom icon, its top 776 − 6 = 770 gives 770 − 400 = 370. At the pointer, the panel's
// bottom-left sits on the pointer, so 500 − 400 = 100.
TEST(MenuPlacement, OpensUnderATopTrayIconOverABottomOneAndUpRightFromThePointer) {
    const test::FakeScreenInfo screens = twoScreens();
    const QSizeF size(300, 400);
    EXPECT_EQ(menuPlacement::belowIcon(QRectF(1200, 4, 20, 20), size, screens),
              QRectF(1200, 30, 300, 400));
    EXPECT_EQ(menuPlacement::belowIcon(QRectF(1200, 776, 20, 20), size, screens),
              QRectF(1200, 370, 300, 400));
    EXPECT_EQ(menuPlacement::atPointer(QPointF(600, 500), size), QRectF(600, 100, 300, 400));
}

// Sample model with a hotkey label, two characters and two dreams; each view case below starts
// from it and changes a few fields.
MenuPanelModel::Contents sampleContents() {
    return {
        .personaName = u"キロア"_s,
        .statusText = u"ごきげん"_s,
        .characters = {{u"kiro"_s, u"キロア"_s, true}, {u"mint"_s, u"ミント"_s, false}},
        .mascotVisible = true,
        .voiceHotkeyLabel = u"右⌘"_s,
        .dreams =
            dreamRows({{QDateTime(QDate(2026, 12, 13), QTime(5, 30), QTimeZone::utc()),
                        u"海辺のカフェでプログラミングの本を読んでいたら、\n波が文字になった夢"_s},
                       {QDateTime(QDate(2026, 12, 12), QTime(19, 5), QTimeZone::utc()),
                        u"図書館で猫と一緒に星を数えた"_s}},
                      QTimeZone("Asia/Tokyo")),
    };
}

// Returns "(none)" for a missing row, so a failed comparison shows the absence instead of
// dereferencing null.
QString rowText(const QWidget& panel, const QString& name) {
    const auto* row = panel.findChild<QAbstractButton*>(name);
    return row ? row->text() : u"(none)"_s;
}

// The first half checks which named rows exist for each model; the second half checks row texts
// and that changing the model relabels an existing view.
TEST(MenuPanelView, RowsFollowTheModel) {
    struct Case {
        const char* name;
        std::function<void(MenuPanelModel::Contents&)> change;
        QStringList present;
        QStringList absent;
    };
    const QList<Case> cases{
        {"hotkey on, dreams, desktop mode",
         [](MenuPanelModel::Contents&) {},
         {u"menuInputMonitoring"_s, u"menuToggleMascot"_s, u"menuDream_0"_s, u"menuDream_1"_s,
          u"menuCharacter_kiro"_s, u"menuCharacter_mint"_s},
         {u"menuUpdate"_s, u"menuAgent"_s, u"menuHistory"_s, u"menuIsland"_s}},
        {"hotkey off, no dreams",
         [](MenuPanelModel::Contents& c) {
             // Without a hotkey label the input-monitoring row goes, and with no dreams the dreams
             // header and dream rows go.
             c.voiceHotkeyLabel.reset();
             c.dreams.clear();
         },
         {u"menuToggleMascot"_s, u"menuPersonaSettings"_s},
         {u"menuInputMonitoring"_s, u"menuDreamsHeader"_s, u"menuDream_0"_s}},
        {"island mode with every window wired",
         [](MenuPanelModel::Contents& c) {
             c.islandMode = true;
             // Chained assignment sets all three availability flags to true.
             c.agentAvailable = c.historyAvailable = c.islandAvailable = true;
             c.updateVersion = u"1.2.0"_s;
         },
         {u"menuIsland"_s, u"menuAgent"_s, u"menuHistory"_s, u"menuUpdate"_s},
         {u"menuToggleMascot"_s}},
    };
    // Each case builds a fresh model and view, so rows left from one case cannot satisfy the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuPanelModel model;
        MenuPanelModel::Contents contents = sampleContents();
        c.change(contents);
        model.setContents(contents);
        MenuPanelView view(model, QColor(255, 120, 170));
        for (const QString& name : c.present)
            EXPECT_NE(view.findChild<QWidget*>(name), nullptr) << name.toStdString();
        for (const QString& name : c.absent)
            EXPECT_EQ(view.findChild<QWidget*>(name), nullptr) << name.toStdString();
    }

    MenuPanelModel model;
    MenuPanelModel::Contents contents = sampleContents();
    contents.islandMode = contents.islandAvailable = true;
    contents.updateVersion = u"1.2.0"_s;
    model.setContents(contents);
    MenuPanelView view(model, QColor(255, 120, 170));
    EXPECT_EQ(rowText(view, u"menuInputMonitoring"_s), u"音声ホットキー（右⌘を長押し）の権限…"_s);
    EXPECT_EQ(rowText(view, u"menuIsland"_s), u"デスクトップ表示に戻す"_s);
    EXPECT_EQ(rowText(view, u"menuUpdate"_s), u"新しいバージョン v1.2.0 をダウンロード"_s);
    // A dream row is the bracketed date followed by the preview; index 1 is the older dream, at
    // 4:05 on the 13th in Tokyo time.
    EXPECT_EQ(rowText(view, u"menuDream_1"_s), u"[2026/12/13 4:05] 図書館で猫と一緒に星を数えた"_s);

    // The same view is kept through setContents, so these changed labels show that it follows
    // model updates without being rebuilt.
    contents.islandMode = false;
    contents.mascotVisible = false;
    contents.isSleeping = true;
    model.setContents(contents);
    EXPECT_EQ(rowText(view, u"menuIsland"_s), u"島モードに切替"_s);
    EXPECT_EQ(rowText(view, u"menuToggleMascot"_s), u"マスコットを表示する"_s);
    EXPECT_EQ(rowText(view, u"menuSleepButton"_s), u"おこす"_s);
}

// A controller over one 1280 × 800 screen, with the model of sampleContents().
class MenuPanelControllerTest : public ::testing::Test {
protected:
    // One screen with no bar, so the available area is the whole 1280 × 800; onWillShow counts
    // each opening.
    MenuPanelControllerTest() {
        screens.screens = {{.available = QRectF(0, 0, 1280, 800)}};
        model.setContents(sampleContents());
        controller.onWillShow = [this] { ++refreshes; };
    }

    // Waits for the window to be exposed, so later geometry and click checks see a shown panel; it
    // returns null, after recording a failure, when no panel was made.
    MenuPanelView* openAt(QPoint pointer) {
        controller.showAtPointer(pointer);
        MenuPanelView* panel = controller.panel();
        EXPECT_NE(panel, nullptr);
        if (panel) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(panel));
        }
        return panel;
    }

    // ASSERT in a void helper returns only from the helper; the visibility check keeps clicks off
    // rows inside a collapsed section.
    void click(const QString& name) {
        auto* row = controller.panel()->findChild<QAbstractButton*>(name);
        ASSERT_NE(row, nullptr) << name.toStdString();
        ASSERT_TRUE(row->isVisible()) << name.toStdString();
        QTest::mouseClick(row, Qt::LeftButton);
    }

    // KIROA_SCREENSHOT_DIR comes from the build; the folder is created first because saving an
    // image does not create it.
    void shoot(const QString& file) {
        const QString folder = QStringLiteral(KIROA_SCREENSHOT_DIR);
        QDir().mkpath(folder);
        EXPECT_TRUE(controller.panel()->grab().save(folder + u'/' + file)) << file.toStdString();
    }

    test::FakeScreenInfo screens;
    MenuPanelModel model;
    // Declared after screens and model, so both are constructed before the controller, which is
    // given them.
    MenuPanelController controller{model, screens, QColor(255, 120, 170)};
    int refreshes = 0;
};

TEST_F(MenuPanelControllerTest, ACommandRunsAndClosesThePanel) {
    QSignalSpy commands(&controller, &MenuPanelController::commandChosen);
    const MenuPanelView* panel = openAt({600, 500});
    EXPECT_EQ(refreshes, 1);
    // atPointer puts the bottom edge at y 500, and QRect's bottom is top + height − 1, so 499.
    EXPECT_EQ(panel->geometry().bottomLeft(), QPoint(600, 499));
    shoot(u"menu_panel.png"_s);

    click(u"menuToggleChat"_s);
    ASSERT_EQ(commands.size(), 1);
    // Signal arguments arrive as QVariant, so the command is read back with value<MenuCommand>.
    EXPECT_EQ(commands[0][0].value<MenuCommand>(), MenuCommand::toggleChat);
    EXPECT_FALSE(controller.isOpen());

    // The panel is reopened each pass, because the previous click closed it.
    for (const auto& [row, command] : {std::pair{u"menuSettings"_s, MenuCommand::openSettings},
                                       std::pair{u"menuSleepButton"_s, MenuCommand::sleep}}) {
        openAt({600, 500});
        click(row);
        EXPECT_EQ(commands.last()[0].value<MenuCommand>(), command);
        EXPECT_FALSE(controller.isOpen()) << row.toStdString();
    }
}

TEST_F(MenuPanelControllerTest, SectionsOpenInPlaceAndADreamShowsItsWholeText) {
    QSignalSpy dreams(&controller, &MenuPanelController::dreamChosen);
    QSignalSpy characters(&controller, &MenuPanelController::characterChosen);
    // Near the bottom-right corner: the grown panel must still fit inside the screen.
    MenuPanelView* panel = openAt({1200, 796});
    // The height is recorded with every section closed, so growth can be measured after expanding.
    const int closedHeight = panel->height();
    EXPECT_EQ(panel->expandedSection(), MenuSection::none);
    EXPECT_FALSE(panel->findChild<QWidget*>(u"menuMore"_s)->isVisible());

    click(u"menuMoreToggle"_s);
    ASSERT_TRUE(controller.isOpen());
    EXPECT_EQ(panel->expandedSection(), MenuSection::more);
    ASSERT_TRUE(
        waitUntil([&] { return panel->findChild<QWidget*>(u"menuDream_1"_s)->isVisible(); }));
    // Waits for the expand animation plus 60 ms of slack, so the height has reached its final
    // value.
    QTest::qWait(MenuPanelView::expandMilliseconds + 60);
    EXPECT_GT(panel->height(), closedHeight + 150);
    // The four-point margin from placement: a panel opened at y 796 has to have moved up as it
    // grew by more than 150.
    const QRect inside = QRect(0, 0, 1280, 800).adjusted(4, 4, -4, -4);
    EXPECT_TRUE(inside.contains(panel->geometry()))
        << panel->geometry().y() << " " << panel->height();
    shoot(u"menu_panel_more.png"_s);

    // At most one section is open: the character list replaces the more section.
    click(u"menuCharacters"_s);
    EXPECT_EQ(panel->expandedSection(), MenuSection::characters);
    QTest::qWait(MenuPanelView::expandMilliseconds + 60);
    EXPECT_FALSE(panel->findChild<QWidget*>(u"menuMore"_s)->isVisible());
    // Choosing a character emits its id but leaves the panel open, unlike commands and dreams,
    // which close it.
    click(u"menuCharacter_mint"_s);
    EXPECT_EQ(characters.size(), 1);
    EXPECT_EQ(characters[0][0].toString(), u"mint"_s);
    EXPECT_TRUE(controller.isOpen());

    // Reopening more closes the character list, making the dream rows visible for click().
    click(u"menuMoreToggle"_s);
    QTest::qWait(MenuPanelView::expandMilliseconds + 60);
    click(u"menuDream_0"_s);
    ASSERT_EQ(dreams.size(), 1);
    // The signal carries the full dream text, newline included, not its one-line preview.
    EXPECT_EQ(dreams[0][0].toString(),
              u"海辺のカフェでプログラミングの本を読んでいたら、\n波が文字になった夢"_s);
    EXPECT_FALSE(controller.isOpen());
}

TEST_F(MenuPanelControllerTest, EscapeAClickOutsideAndASecondTrayClickCloseIt) {
    MenuPanelView* panel = openAt({600, 500});
    QTest::keyClick(panel, Qt::Key_Escape);
    EXPECT_FALSE(controller.isOpen());

    QWidget elsewhere;
    elsewhere.setGeometry(20, 20, 200, 200);
    elsewhere.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&elsewhere));
    panel = openAt({600, 500});
    // (100, 30) is in panel coordinates, so this click lands inside the panel.
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(100, 30));
    EXPECT_TRUE(controller.isOpen()) << "a click inside the panel keeps it";
    // The click goes to another window; the panel may close after an event round, hence waitUntil.
    QTest::mouseClick(elsewhere.windowHandle(), Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_TRUE(waitUntil([&] { return !controller.isOpen(); }));

    // Icon near the top right: its bottom 24 + 6 gives y 30, and the panel is pushed left until
    // its right edge is 4 points inside 1280.
    const QRect icon(1200, 2, 22, 22);
    controller.toggleAtIcon(icon);
    ASSERT_TRUE(controller.isOpen());
    EXPECT_EQ(controller.panel()->geometry().topLeft(),
              QPoint(1280 - 4 - controller.panel()->width(), 30));
    controller.toggleAtIcon(icon);
    EXPECT_FALSE(controller.isOpen());
    // Three openings refresh: the two openAt calls and the first toggle; the closing toggle does
    // not.
    EXPECT_EQ(refreshes, 3);
}

}  // namespace
}  // namespace kiroa
