#pragma once

#include "llm/ModelRole.h"

#include <QWidget>

#include <array>

class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kiroa {

class ConnectionsEditor;

// The 接続 page: the user's connections (preset, address, masked credential, model list) and
// where each role goes, with the connection test and Save. It only draws the editor's state and
// calls it; built to sit in its own small window now and as a tab of the settings window later.
class ConnectionsPage final : public QWidget {
    Q_OBJECT

public:
    explicit ConnectionsPage(ConnectionsEditor& editor, QWidget* parent = nullptr);

    static QString roleLabel(ModelRole role);

private:
    struct RoleRow {
        QComboBox* target = nullptr;
        QComboBox* model = nullptr;
        QLabel* result = nullptr;
    };

    void rebuildConnections();
    QWidget* connectionCard(int index);
    void refreshRoles();
    void refreshModels();
    void refreshResults();
    void roleEdited(ModelRole role);

    ConnectionsEditor& editor;
    QVBoxLayout* cards = nullptr;
    std::array<RoleRow, allModelRoles.size()> roleRows{};
    QPushButton* testButton = nullptr;
    QLabel* statusLabel = nullptr;
    bool refreshing = false;
};

}  // namespace kiroa
