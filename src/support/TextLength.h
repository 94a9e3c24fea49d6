#pragma once

#include <QString>
#include <QStringView>

namespace kiroa {

// Lengths and cuts of texts shown to the model count Unicode characters (code points), so a cut
// never splits a surrogate pair.
qsizetype characterCount(QStringView text);

// The first `count` characters of `text` (all of it when it is shorter).
QString leftCharacters(const QString& text, qsizetype count);

}  // namespace kiroa
