/*
 * Puts the two dialog calls on QMessageBox and QFileDialog. Each builds a dialog on the heap that
 * deletes itself when closed, opens it with open() so the call returns at once, and reports the
 * outcome through a callback connected with `context` as receiver, so Qt drops the callback once
 * `context` is destroyed.
 */
#include "panels/DialogService.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace kiroa {

void QtDialogService::ask(QWidget* parent, const Alert& alert, QObject* context,
                          std::function<void(int)> answered) {
    auto* box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("alert"));
    // With a parent the dialog blocks only that window; without one it blocks the whole
    // application.
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    box->setText(alert.text);
    box->setInformativeText(alert.informativeText);
    QList<QAbstractButton*> buttons;
    for (const QString& label : alert.buttons)
        buttons.append(box->addButton(label, QMessageBox::AcceptRole));
    if (!buttons.isEmpty())
        box->setDefaultButton(static_cast<QPushButton*>(buttons.first()));
    // An index outside the list, such as -1 or 3 with two buttons, sets no escape button.
    if (alert.cancelButton >= 0 && alert.cancelButton < buttons.size())
        box->setEscapeButton(buttons.at(alert.cancelButton));
    QObject::connect(box, &QMessageBox::finished, context,
                     [box, buttons, answered = std::move(answered)] {
                         answered(buttons.indexOf(box->clickedButton()));
                     });
    box->open();
}

void QtDialogService::chooseFolder(QWidget* parent, const QString& title,
                                   const QString& acceptLabel, const QString& startFolder,
                                   QObject* context,
                                   std::function<void(std::optional<QString>)> chosen) {
    auto* dialog = new QFileDialog(parent, title, startFolder);
    if (!acceptLabel.isEmpty())
        dialog->setLabelText(QFileDialog::Accept, acceptLabel);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("folderChooser"));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    QObject::connect(dialog, &QFileDialog::finished, context,
                     [dialog, chosen = std::move(chosen)](int result) {
                         const QStringList folders = dialog->selectedFiles();
                         // An accepted dialog with no selected folder also reports nothing.
                         if (result == QDialog::Accepted && !folders.isEmpty())
                             chosen(folders.first());
                         else
                             chosen(std::nullopt);
                     });
    dialog->open();
}

}  // namespace kiroa
