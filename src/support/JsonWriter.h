#pragma once

#include <QByteArray>
#include <QJsonValue>

namespace kiroa {

enum class JsonStyle {
    // One key per line, two-space indentation, " : " between key and value.
    Pretty,
    // No whitespace at all.
    Compact,
};

// Writes JSON in the one form every stored file uses: object keys sorted by their UTF-16 code
// units, "/" escaped as "\/", non-ASCII characters written as UTF-8 (half a surrogate pair, which
// has no UTF-8 form, as a "\u" escape), whole numbers without a fraction and other numbers in
// their shortest round-trip form.
QByteArray writeJson(const QJsonValue& value, JsonStyle style);

}  // namespace kiroa
