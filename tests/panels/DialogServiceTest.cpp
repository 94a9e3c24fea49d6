/*
 * Tests the dialog service in two forms. The Qt one shows a message box or folder chooser and
 * returns at once, then calls back with the user's choice. The scripted one, used by other tests,
 * replays queued answers once the event loop runs. Each Qt test asks through the service, finds
 * the visible top-level dialog, drives it by a click, a key or a reject, and checks the callback's
 * value. The context object passed with each request gates delivery: once that object is
 * destroyed, the callback is not run.
 */
#include "panels/DialogService.h"

#include "support/ScriptedDialogService.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace kiroa {
namespace {

using namespace Qt::Literals::StringLiterals;

// Returns the first visible message box among all top-level widgets, or null when none is shown,
// so callers check it with ASSERT_NE before using it.
QMessageBox* openAlert() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box;
    return nullptr;
}

// Buttons are found by their exact displayed text, because the tests name buttons by label rather
// than by role; returns null when no button carries that label.
QAbstractButton* buttonLabelled(QMessageBox& box, const QString& label) {
    for (QAbstractButton* button : box.buttons())
        if (button->text() == label)
            return button;
    return nullptr;
}

// Shared two-button alert: both the click test and the Escape test expect answer 1, the index of
// the second button, キャンセル.
const Alert deleteAll{
    u"すべて削除しますか？"_s, u"元に戻せません。"_s, {u"削除"_s, u"キャンセル"_s}, 1};

TEST(QtDialogService, AnswersWithTheIndexOfTheClickedButtonWithoutWaiting) {
    QtDialogService dialogs;
    QObject context;
    std::optional<int> answer;
    // The callback writes through a captured reference, so answer stays empty until a choice is
    // delivered.
    dialogs.ask(nullptr, deleteAll, &context, [&](int choice) { answer = choice; });
    EXPECT_FALSE(answer) << "ask returns before the user chooses";

    QMessageBox* box = openAlert();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), deleteAll.text);
    EXPECT_EQ(box->informativeText(), deleteAll.informativeText);
    QAbstractButton* cancel = buttonLabelled(*box, u"キャンセル"_s);
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    // The answer is the clicked button's position in the alert's list: キャンセル is second, so 1.
    EXPECT_EQ(answer, 1);
}

TEST(QtDialogService, EscapeChoosesTheCancelButton) {
    QtDialogService dialogs;
    QObject context;
    std::optional<int> answer;
    dialogs.ask(nullptr, deleteAll, &context, [&](int choice) { answer = choice; });
    QMessageBox* box = openAlert();
    ASSERT_NE(box, nullptr);
    // Escape yields the same index as clicking キャンセル, the 1 given in deleteAll.
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_EQ(answer, 1);
}

TEST(QtDialogService, NoAnswerReachesAContextThatIsGone) {
    QtDialogService dialogs;
    auto context = std::make_unique<QObject>();
    bool answered = false;
    dialogs.ask(nullptr, deleteAll, context.get(), [&](int) { answered = true; });
    // The context dies before any click, so the later click on 削除 must not reach the lambda.
    context.reset();
    QMessageBox* box = openAlert();
    ASSERT_NE(box, nullptr);
    buttonLabelled(*box, u"削除"_s)->click();
    EXPECT_FALSE(answered);
}

TEST(QtDialogService, TheFolderChooserPicksFoldersUnderItsOwnConfirmLabel) {
    QtDialogService dialogs;
    QObject context;
    // Nested optional: the outer layer records whether the callback ran at all, and the inner one
    // whether a folder was chosen, so a cancel can be told apart from no answer.
    std::optional<std::optional<QString>> answer;
    dialogs.chooseFolder(nullptr, u"作業フォルダを選んでください"_s, u"このフォルダで作業"_s,
                         QDir::tempPath(), &context,
                         [&](std::optional<QString> folder) { answer = folder; });
    EXPECT_FALSE(answer) << "the chooser returns before the user chooses";
    QFileDialog* chooser = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
            chooser = dialog;
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->windowTitle(), u"作業フォルダを選んでください"_s);
    EXPECT_EQ(chooser->labelText(QFileDialog::Accept), u"このフォルダで作業"_s);
    EXPECT_EQ(chooser->fileMode(), QFileDialog::Directory);

    // Rejecting acts as cancel; the callback has already run by the next line and carries nullopt.
    chooser->reject();
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, std::nullopt) << "cancelling chooses nothing";
}

TEST(ScriptedDialogService, AnswersLaterInTheOrderScripted) {
    test::ScriptedDialogService dialogs;
    // Each request takes the next queued answer of its own kind: ask reads alertAnswers, and
    // chooseFolder reads folderAnswers.
    dialogs.alertAnswers = {0};
    dialogs.folderAnswers = {std::nullopt};
    QObject context;
    std::optional<int> answer;
    bool chooserAnswered = false;
    dialogs.ask(nullptr, deleteAll, &context, [&](int choice) { answer = choice; });
    dialogs.chooseFolder(nullptr, u"作業フォルダ"_s, {}, {}, &context,
                         [&](std::optional<QString> folder) {
                             chooserAnswered = true;
                             EXPECT_FALSE(folder);
                         });
    EXPECT_FALSE(answer);
    // Scripted answers arrive only when events are processed, which is why answer is still empty
    // just after ask; both callbacks fire here.
    QCoreApplication::processEvents();
    EXPECT_EQ(answer, 0);
    EXPECT_TRUE(chooserAnswered);
    // Only the ask call is recorded in asked; the folder request made alongside it adds nothing.
    ASSERT_EQ(dialogs.asked.size(), 1);
    EXPECT_EQ(dialogs.asked.first().text, deleteAll.text);
}

}  // namespace
}  // namespace kiroa
