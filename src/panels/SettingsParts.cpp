/*
 * Small builders shared by the settings pages: a bold section title, a wrapped caption in the
 * palette's placeholder-text colour, and PersonaField, a label stacked over a clearable line edit.
 * A widget built without a parent is reparented when it is added to a layout.
 */
#include "panels/SettingsParts.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace kiroa {

QLabel* sectionHeader(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QLabel* caption(const QString& text, const QString& objectName, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    // palette(placeholder-text) reads the widget's palette, so the caption follows the current
    // colour scheme.
    label->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
    return label;
}

PersonaField::PersonaField(const QString& label, const QString& placeholder, const QString& text,
                           const QString& objectName, QWidget* parent)
    : QWidget(parent), edit(new QLineEdit(text, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    layout->addWidget(new QLabel(label, this));
    edit->setObjectName(objectName);
    edit->setPlaceholderText(placeholder);
    edit->setClearButtonEnabled(true);
    layout->addWidget(edit);
}

}  // namespace kiroa
