#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;

namespace kiroa {

// A section title of a settings page, in bold.
QLabel* sectionHeader(const QString& text, QWidget* parent = nullptr);

// A wrapped line of secondary text under a setting.
QLabel* caption(const QString& text, const QString& objectName = {}, QWidget* parent = nullptr);

// A labelled text field: the label above a field that shows `placeholder` while empty.
class PersonaField final : public QWidget {
    Q_OBJECT

public:
    PersonaField(const QString& label, const QString& placeholder, const QString& text,
                 const QString& objectName, QWidget* parent = nullptr);

    QLineEdit* field() const { return edit; }

private:
    QLineEdit* edit;
};

}  // namespace kiroa
