// The autostart entry "~/.config/autostart/kiroa.desktop", which the user and the desktop edit by
// hand, read to show whether Kiroa starts at login. After "\n====\n" the input may carry the path
// of the program, for an entry written and read back.
#include "FuzzInput.h"

#include "platform/LoginStart.h"
#include "support/TempHome.h"

using namespace kiroa;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [entry, program] = fuzz::splitInTwo(fuzz::bytesOf(data, size));
    const test::TempHome home;
    const QString entryFile = QStringLiteral(".config/autostart/kiroa.desktop");
    home.write(entryFile, entry);
    const LoginStart login(home.paths(), QString::fromUtf8(program));
    const bool enabled = login.enabled();
    if (!entry.contains("Hidden") && !entry.contains("X-GNOME-Autostart-enabled"))
        fuzz::check(enabled, "an entry that switches nothing off reads as off");

    // Groups after the entry's own say nothing about it.
    home.write(entryFile, entry + "\n[Desktop Action quit]\nHidden=true\n");
    fuzz::check(login.enabled() == enabled, "another group's keys change the entry");

    if (!program.isEmpty()) {
        fuzz::check(login.setEnabled(true), "the entry could not be written");
        fuzz::check(login.enabled(), "an entry just written reads as off",
                    QString::fromUtf8(home.read(entryFile)));
    }
    return 0;
}
