#pragma once

#include <QString>

namespace kiroa {

// The folder "share/kiroa" that holds the application's data (sprite folders with their
// catalogues), found relative to the running executable: beside an installed program
// (<prefix>/bin/kiroa → <prefix>/share/kiroa) or in the build tree (build/src/app/kiroa or a
// test in build/tests/<area> → build/share/kiroa). The first candidate that exists wins; when
// none does, the first candidate is returned, so every lookup below it simply finds nothing.
QString resourceBundleRoot();

}  // namespace kiroa
