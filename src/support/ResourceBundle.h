#pragma once

#include <QString>

namespace kiroa {

// The folder "share/kiroa" that holds the sprites of every character, located relative to the
// running executable: beside an installed "bin" folder, or at the top of the build tree. Empty
// when none is found. Parts that read the bundle also take a root folder explicitly, so tests can
// give a fixture instead.
QString resourceBundleRoot();

}  // namespace kiroa
