#pragma once

#include "panels/DialogService.h"

#include <QList>
#include <QMetaObject>

#include <gtest/gtest.h>

#include <optional>

namespace kiroa::test {

// Answers alerts and folder choosers from answers given in advance, a moment later as the real
// ones do, and keeps what was asked. An alert nobody scripted an answer for fails the test.
class ScriptedDialogService final : public DialogService {
public:
    QList<int> alertAnswers;
    QList<std::optional<QString>> folderAnswers;
    QList<Alert> asked;
    QStringList folderTitles;
    QStringList folderAcceptLabels;

    void ask(QWidget*, const Alert& alert, QObject* context,
             std::function<void(int)> answered) override {
        asked.append(alert);
        int choice = -1;
        if (alertAnswers.isEmpty())
            ADD_FAILURE() << "unexpected alert: " << alert.text.toStdString();
        else
            choice = alertAnswers.takeFirst();
        QMetaObject::invokeMethod(
            context, [choice, answered = std::move(answered)] { answered(choice); },
            Qt::QueuedConnection);
    }

    void chooseFolder(QWidget*, const QString& title, const QString& acceptLabel, const QString&,
                      QObject* context,
                      std::function<void(std::optional<QString>)> chosen) override {
        folderTitles.append(title);
        folderAcceptLabels.append(acceptLabel);
        std::optional<QString> folder;
        if (folderAnswers.isEmpty())
            ADD_FAILURE() << "unexpected folder chooser: " << title.toStdString();
        else
            folder = folderAnswers.takeFirst();
        QMetaObject::invokeMethod(
            context, [folder, chosen = std::move(chosen)] { chosen(folder); },
            Qt::QueuedConnection);
    }
};

}  // namespace kiroa::test
