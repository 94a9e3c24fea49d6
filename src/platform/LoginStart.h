#pragma once

#include "support/AppPaths.h"

#include <QString>

namespace kiroa {

// Starting Kiroa when the user logs in: the desktop entry "kiroa.desktop" in the user's XDG
// autostart folder (~/.config/autostart). The file is the only record, so whatever the user or
// the desktop does to it by hand shows in `enabled()`.
class LoginStart final {
public:
    // `program` is the command the entry starts: the absolute path of the running executable, so
    // that a copy outside PATH starts too.
    LoginStart(AppPaths paths, QString program);

    QString entryPath() const;
    // The entry exists and is not switched off inside (Hidden=true, as desktops write to
    // disable an entry, or X-GNOME-Autostart-enabled=false).
    bool enabled() const;
    // Writes the entry or removes it. Returns false when that failed; the file is then as before.
    bool setEnabled(bool on) const;

private:
    AppPaths paths;
    QString program;
};

}  // namespace kiroa
