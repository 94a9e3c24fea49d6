#pragma once

#include <QString>

namespace kiroa {

// Where the system keeps its files. Everything that touches the home folder takes one of these,
// so tests can point it at a temporary folder.
struct AppPaths {
    QString home;

    // The home folder of the current user as the platform reports it.
    static AppPaths forCurrentUser();

    QString configDir() const;   // ~/.config/kiroa
    QString configFile() const;  // ~/.config/kiroa/config.json
    QString inConfigDir(const QString& name) const;
    // Expands a leading "~" to the home folder.
    QString expandTilde(const QString& path) const;
};

}  // namespace kiroa
